"""A drawn family of the models around seed 2001662 of the long run, whose LP solution held a walk
that repeats a vertex at 6e-5 beside its complement at 1 - 6e-5: a Binary subproblem that must use
several distinct walks of a resource-free graph with cycles, an Integer subproblem beside it, rows
around a planted solution, and rows with a term of 1e-9 to 1e-5 beside coefficients of 10 to 1e8
(model_families.add_small_beside_big). The branching rows count such a path on every item it uses;
the branching candidates must measure it too, or the tree branches again on a decision its LP
already meets. Strong branching's sides on these rows are where HiGHS leaves LPs undecided.

Each drawn model comes in neighbours of the same optimum (neighbours): every row lazy, none lazy,
and the subproblems on one graph or each on a copy of it (every row term on the graph written on
every copy, so the rows read the same flows); judge_neighbours solves each and asks the long run's
judge about it, against the brute-force oracle."""

import copy
import random

import bruteforce
import model_drawing
import model_families
import property_models
import solver_refusals

# What a drawn model is turned into; each is the same model for the oracle.
VARIANTS = ("as drawn", "every row lazy", "no row lazy", "graph per subproblem")


def draw(seed):
    """The model of a seed (deterministic), drawn again with derived seeds until the oracle can
    enumerate its walks."""
    for attempt in range(50):
        rng = random.Random("small paths %d" % (seed * 1000 + attempt))
        model = model_families.draw_binary_walks(rng, model_drawing.draw_settings(rng))
        graph = model["graphs"][0]
        if len(model["subproblems"]) == 1:
            source, target = rng.sample(range(graph["n"]), 2)
            model["subproblems"].append({"graph": 0, "source": source, "target": target,
                                         "obj": float(rng.randint(0, 3)), "lb": 1.0, "ub": 2.0, "domain": "I"})
        try:
            walks = {k: bruteforce.subproblem_walks(model, k) for k in range(len(model["subproblems"]))}
        except bruteforce.OracleLimit:
            continue
        # Enough walks for the Binary subproblem's distinct ones (up to 4), few enough for the oracle.
        if len(walks[0]) < 4 or sum(len(w) for w in walks.values()) > 120:
            continue
        model_drawing._draw_rows(rng, model, walks)
        items = model_families.graph_terms(model, 0)
        for _ in range(rng.randint(1, 2)):
            model_families.add_small_beside_big(rng, model, list(rng.choice(items)), list(rng.choice(items)))
        if solver_refusals.refusal_texts(model):
            continue  # a row that rewards flow on the resource-free graph: refused before any work
        model["seed"] = seed
        model["family"] = "general"
        model["traits"] = ["binary walks", "small beside big"]
        return model
    raise RuntimeError("no model drawn for seed %d" % seed)


def neighbours(model):
    """The names of VARIANTS that make a model of their own of this one: "graph per subproblem" only
    where two subproblems share a graph."""
    graphs = [sub["graph"] for sub in model["subproblems"]]
    shared = len(set(graphs)) < len(graphs)
    return [name for name in VARIANTS if name != "graph per subproblem" or shared]


def variant(model, name):
    """The model turned into one of VARIANTS."""
    model = copy.deepcopy(model)
    if name == "every row lazy":
        for row in model["rows"]:
            row["lazy"] = True
    elif name == "no row lazy":
        for row in model["rows"]:
            row["lazy"] = False
    elif name == "graph per subproblem":
        # Every subproblem after the first on a graph moves to a copy of it; a vertex or edge term
        # on the graph is written on the copy too, so that the row still counts that subproblem's
        # flow.
        seen = set()
        for sub in model["subproblems"]:
            graph = sub["graph"]
            if graph not in seen:
                seen.add(graph)
                continue
            model["graphs"].append(copy.deepcopy(model["graphs"][graph]))
            sub["graph"] = len(model["graphs"]) - 1
            for row in model["rows"]:
                row["terms"] += [[term[0], sub["graph"]] + term[2:] for term in row["terms"]
                                 if term[0] in "ve" and term[1] == graph]
    elif name != "as drawn":
        raise ValueError(name)
    return model


def judge_neighbours(zerbin, drawn, drawn_too=True):
    """[(name, oracle answer, failures)] of the neighbours of a drawn model (the model as drawn among
    them where drawn_too), each solved and judged (property_models.judge) against the brute-force
    oracle."""
    found = []
    for name in neighbours(drawn):
        if name == "as drawn" and not drawn_too:
            continue
        model = variant(drawn, name)
        expected = property_models.answers(model)
        failures, _ = property_models.judge(model, expected, property_models.solve(zerbin, model))
        found.append((name, expected[0][:2], failures))
    return found
