"""Random small models for the property test: drawing, building with zerbin, checking a solve against
the brute-force oracle and printing a model as a Python snippet (shrinking: model_shrinking.py).

A model is the plain description of bruteforce.py plus "settings" (parameter name -> value); it is
JSON-serialisable so that a failing model can be stored, re-run and shrunk in another process. A
master variable may carry "scale": k, its column handed to the solver multiplied by 10^k (its cost
too, its bounds divided), so that the solver's model is the same as the oracle's (see user_model).

Beside the plain drawing, the families of model_families.py, each a share of the models that are not
routing models."""

import functools
import json
import math
import random
import re
import time
from fractions import Fraction

import bruteforce
import documented_refusals
import model_families
import unbounded_walks
import walk_rules
from model_families import graph_terms, two_way_edges
from model_shrinking import copy_model, rewrite_rows

TOLERANCE = 1e-6
# What the README promises for every row of a stored solution, on the row's scale (row_scale), and
# for every bound.
FEASIBILITY = 1e-6
# Shares of resource-free graphs drawn with negative costs and of row terms on them drawn with either
# sign: such graphs are refused.
NEGATIVE_COSTS_SHARE = 0.1
EITHER_SIGN_SHARE = 0.05
DAG_TEXT = ("Graph not supported yet. Detected DAG with possible negative cost edges in graph. "
            "Please provide a resource contraint.")
CYCLE_TEXT = "Graph not supported yet. Possible negative cost-cycles in graph. Please provide a resource contraint."
SENSES = ("<=", ">=", "==")
INTEGRALITY = 1e-6
LISTED_FROM = 1e-6  # a solution lists a master variable from this magnitude on, in its LP column's terms
COLUMN_SCALE_FROM = 1e-2  # a continuous variable with bounds of at most this magnitude enters the LP rescaled
DEFAULT_SETTINGS = {
    "Master_MinColInactity": 2147483647,
    "Master_MinRowInactity": 5,
    "Master_SepFreqency": 1,
    "Branch_NumStrongBranchCandidates": 128,
    "Pricer_MaxNumVars": 20000,
    "Pricer_MaxNumPricings": 20480,
    "NumThreads": 2,
}
# Fixed for every solve of the property test: exact optima (no gap tolerance), a guard against hangs,
# and no status lines.
TIME_LIMIT = 10
FIXED_SETTINGS = {"MIPGap": 1e-9, "MIPGapAbs": 1e-7, "TimeLimit": TIME_LIMIT, "Master_PrintFreqency": 0,
                  "TreeManager_PrintFreqency": 0, "PrimalHeu_DivePrintFreqency": 0}


# ----------------------------------------------------------------------------------------------------
# Drawing


def draw_settings(rng):
    return {
        "Master_MinColInactity": rng.randint(0, 3),
        "Master_MinRowInactity": rng.randint(0, 3),
        "Master_SepFreqency": rng.randint(1, 3),
        "Branch_NumStrongBranchCandidates": rng.choice([1, 1, 2, 3, 5, 128]),
        "Pricer_MaxNumVars": rng.choice([1, 1, 2, 3, 5, 20000]),
        "Pricer_MaxNumPricings": rng.choice([1, 1, 2, 3, 20480]),
        "NumThreads": rng.randint(1, 4),
    }


def _draw_resource(rng, n, edges):
    consumption_kind = rng.choice("VE")
    consumption = [rng.randint(1, 3) for _ in (range(n) if consumption_kind == "V" else edges)]
    if rng.random() < 0.5:
        return [consumption_kind, consumption, "G", rng.randint(2, 6)]
    lower = [rng.randint(0, 3) for _ in range(n)]
    upper = [low + rng.randint(1, 5) for low in lower]
    return [consumption_kind, consumption, "V", lower, upper]


def _draw_graph(rng):
    n = rng.randint(3, 6)
    resource_free = rng.random() < 0.25
    edges = []
    if resource_free and rng.random() < 0.5:
        edges = two_way_edges(rng, n)
    elif resource_free:
        for u in range(n):
            for v in range(u + 1, n):
                if v == u + 1 or rng.random() < 0.45:
                    edges.append((u, v))
    else:
        density = rng.uniform(0.2, 0.45)
        for u in range(n):
            for v in range(n):
                if u != v and (v == u + 1 or rng.random() < density):
                    edges.append((u, v))
    rng.shuffle(edges)
    if resource_free:
        # Mostly costs of at least 0; now and then negative ones, which get the graph refused.
        low = -3 if rng.random() < NEGATIVE_COSTS_SHARE else 0
        costs = [float(rng.randint(low, 9)) for _ in edges]
        resources = []
    else:
        costs = [float(rng.randint(-3, 9)) for _ in edges]
        count = rng.choice([1, 1, 1, 2, 2, 3])
        resources = [_draw_resource(rng, n, edges) for _ in range(count)]
    return {"n": n, "edges": [list(e) for e in edges], "costs": costs, "resources": resources}


def draw_model(seed, families=False):
    """A random small model; deterministic per seed. Draws again (with derived seeds) until the
    oracle can enumerate it. One model in three is a small routing model that covers customers; the
    others are general models, with `families` some of them of the families of model_families.py
    (drawn with a generator of their own, so that the rest of a model stays as drawn without
    them)."""
    for attempt in range(50):
        rng = random.Random(seed * 1000 + attempt)
        covering = rng.random() < 0.35
        # Unusual variable bounds come from a generator of their own, for the same reason.
        bounds_rng = random.Random("variable bounds %d" % (seed * 1000 + attempt))
        family_rng = random.Random("families %d" % (seed * 1000 + attempt))
        binary_walks = families and not covering and family_rng.random() < model_families.BINARY_WALKS_SHARE
        if covering:
            model = _draw_covering(rng)
        else:
            model = (model_families.draw_binary_walks(rng, draw_settings(rng)) if binary_walks
                     else _draw_model(rng, bounds_rng))
        try:
            walks = {k: bruteforce.subproblem_walks(model, k) for k in range(len(model["subproblems"]))}
        except bruteforce.OracleLimit:
            continue
        if sum(len(w) for w in walks.values()) > (300 if covering else 120):
            continue
        model["traits"] = []
        if not covering:
            _draw_rows(rng, model, walks)
            if families:
                model["traits"] = ((["binary walks"] if binary_walks else [])
                                   + model_families.draw_transforms(family_rng, model))
        model["seed"] = seed
        model["family"] = "covering" if covering else "general"
        return model
    raise RuntimeError("no model drawn for seed %d" % seed)


def _draw_covering(rng):
    """Vehicles leave depot 0 and end at depot n - 1; every customer 1..n-2 is visited once (or
    skipped at a penalty), under a load capacity and/or time windows; vehicle types are subproblems
    on one graph."""
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": draw_settings(rng)}
    n = rng.randint(4, 7)
    customers = range(1, n - 1)
    edges = [(0, c) for c in customers] + [(c, n - 1) for c in customers]
    edges += [(c, d) for c in customers for d in customers if c != d and rng.random() < 0.55]
    if rng.random() < 0.3:
        edges.append((0, n - 1))
    rng.shuffle(edges)
    costs = [float(rng.randint(1, 12)) for _ in edges]
    resources = []
    kinds = rng.choice(["load", "time", "both", "both"])
    if kinds in ("load", "both"):
        demand = [1] + [rng.randint(1, 3) for _ in customers] + [1]
        resources.append(["V", demand, "G", rng.randint(4, 8)])
    if kinds in ("time", "both"):
        travel = [rng.randint(1, 3) for _ in edges]
        lower = [0] + [rng.randint(0, 6) for _ in customers] + [0]
        upper = [0] + [low + rng.randint(2, 8) for low in lower[1:-1]] + [16]
        resources.append(["E", travel, "V", lower, upper])
    if rng.random() < 0.5:
        resources.reverse()
    model["graphs"].append({"n": n, "edges": [list(e) for e in edges], "costs": costs, "resources": resources})
    for _ in range(rng.choice([1, 1, 2])):
        ub = rng.choice([1, 2, 2, 3, math.inf])
        model["subproblems"].append({"graph": 0, "source": 0, "target": n - 1, "obj": float(rng.randint(0, 10)),
                                     "lb": 0.0, "ub": float(ub), "domain": rng.choice("IIB") if ub == 1 else "I"})
    if rng.random() < 0.2:
        model["subproblems"].append({"graph": 0, "source": rng.randint(1, n - 2), "target": n - 1, "obj": 0.0,
                                     "lb": 0.0, "ub": 0.0, "domain": "I"})
    for k, sub in enumerate(model["subproblems"]):
        if sub["ub"] == math.inf:
            model["rows"].append({"terms": [["s", k, 1.0]], "sense": "<=", "rhs": 3.0, "lazy": rng.random() < 0.5})
    penalties = rng.random() < 0.5
    for c in customers:
        terms = [["v", 0, c, 1.0]]
        if penalties:
            model["variables"].append({"obj": float(rng.randint(5, 30)), "lb": 0.0, "ub": 1.0, "domain": "B"})
            terms.append(["x", len(model["variables"]) - 1, 1.0])
        model["rows"].append({"terms": terms, "sense": rng.choice(["==", "==", ">="]), "rhs": 1.0,
                              "lazy": rng.random() < 0.3})
    return model


def _draw_model(rng, bounds_rng):
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": draw_settings(rng)}
    for _ in range(rng.choice([1, 1, 1, 2])):
        model["graphs"].append(_draw_graph(rng))
    for _ in range(rng.choice([1, 1, 2, 2, 3])):
        g = rng.randrange(len(model["graphs"]))
        n = model["graphs"][g]["n"]
        if rng.random() < 0.6:
            source, target = 0, n - 1
        else:
            source, target = rng.sample(range(n), 2)
        domain = rng.choice("IIIBBC")
        lb = rng.choice([0, 0, 0, 1])
        ub = 1 if domain == "B" else rng.choice([1, 1, 2, 2, 3, math.inf])
        model["subproblems"].append({"graph": g, "source": source, "target": target,
                                     "obj": float(rng.randint(-3, 5)), "lb": float(lb), "ub": float(ub),
                                     "domain": domain})
    if rng.random() < 0.25:
        # A subproblem that can never be used, on a graph that another subproblem uses.
        g = model["subproblems"][0]["graph"]
        n = model["graphs"][g]["n"]
        source, target = rng.sample(range(n), 2)
        model["subproblems"].append({"graph": g, "source": source, "target": target, "obj": 0.0,
                                     "lb": 0.0, "ub": 0.0, "domain": rng.choice("BIC")})
    for _ in range(rng.choice([0, 0, 1, 2, 3])):
        domain = rng.choice("BIIC")
        lb = rng.choice([0, 0, 0, 1])
        ub = 1 if domain == "B" else rng.choice([1, 2, 3, 4, math.inf])
        lb, ub = _widen_variable_bounds(bounds_rng, domain, lb, ub)
        model["variables"].append({"obj": float(rng.randint(-4, 6)), "lb": float(lb), "ub": float(ub),
                                   "domain": domain})
    return model


def _widen_variable_bounds(rng, domain, lb, ub):
    """Bounds beyond the usual ones: binary variables with bounds wider than [0, 1] (now and then none
    of 0 and 1 left), other variables shifted to negative values."""
    if rng.random() >= 0.35:
        return lb, ub
    if domain == "B":
        if rng.random() < 0.1:
            return rng.choice([(2, 5), (-3, -1)])
        return rng.choice([-2, -1, 0, 0, 1]), rng.choice([1, 2, 5, math.inf])
    shift = rng.randint(1, 4)
    return lb - shift, ub - shift


def _draw_rows(rng, model, walks):
    """Rows built around a planted solution (so most models are feasible), a few with a shifted
    right-hand side (often infeasible), and rows that bound the items without an upper bound."""
    planted = {}
    for k, sub in enumerate(model["subproblems"]):
        cap = sub["ub"] if sub["ub"] != math.inf else 3
        count = int(rng.randint(int(sub["lb"]), int(max(sub["lb"], cap)))) if walks[k] else 0
        if sub["domain"] == "B" and count > 1:
            planted[k] = rng.sample(walks[k], min(count, len(walks[k])))
        else:
            planted[k] = [rng.choice(walks[k]) for _ in range(count)]
    values = {}
    for i, var in enumerate(model["variables"]):
        lower, upper = bruteforce.variable_bounds(var)
        cap = upper if upper != math.inf else max(lower, 4)
        value = rng.randint(int(lower), max(int(lower), int(cap)))
        if var["domain"] == "C" and rng.random() < 0.5:
            value = min(cap, value + 0.5)
        values[i] = float(value)
    resource_free = {g for g, graph in enumerate(model["graphs"]) if not graph["resources"]}

    def activity(terms):
        total = 0.0
        for term in terms:
            if term[0] == "x":
                total += term[2] * values[term[1]]
            else:
                for k, chosen in planted.items():
                    for walk in chosen:
                        total += bruteforce.term_activity(model, k, walk, term)
        return total

    items = [("x", i) for i in range(len(model["variables"]))]
    items += [("s", k) for k in range(len(model["subproblems"]))]
    for g in range(len(model["graphs"])):
        items += graph_terms(model, g)
    for _ in range(rng.randint(1, 4)):
        sense = rng.choice(SENSES)
        chosen = rng.sample(items, min(len(items), rng.randint(1, 4)))
        terms = []
        for item in chosen:
            coef = float(rng.choice([-3, -2, -1, -1, 1, 1, 1, 2, 3]))
            if item[0] in "ve" and item[1] in resource_free and rng.random() >= EITHER_SIGN_SHARE:
                # Rows mostly only make the flow of a resource-free graph more expensive; the others
                # may reward it, which gets the graph refused.
                if sense == "==":
                    continue
                coef = abs(coef) if sense == "<=" else -abs(coef)
            terms.append(list(item) + [coef])
        if not terms:
            continue
        rhs = activity(terms)
        slack = rng.choice([0, 0, 1, 2])
        rhs += slack if sense == "<=" else -slack if sense == ">=" else 0
        if rng.random() < 0.05:
            rhs += rng.choice([-3, -2, 2, 3])
        model["rows"].append({"terms": terms, "sense": sense, "rhs": float(rhs), "lazy": rng.random() < 0.35})
    for i, var in enumerate(model["variables"]):
        if var["ub"] == math.inf and rng.random() < 0.8:
            model["rows"].append({"terms": [["x", i, 1.0]], "sense": "<=", "rhs": float(max(values[i], 3)),
                                  "lazy": rng.random() < 0.5})
    for k, sub in enumerate(model["subproblems"]):
        if sub["ub"] == math.inf and rng.random() < 0.8:
            model["rows"].append({"terms": [["s", k, 1.0]], "sense": "<=",
                                  "rhs": float(max(len(planted[k]), 2)), "lazy": rng.random() < 0.5})


def scale_rows(model, k):
    """The same model with every row (its terms and right-hand side) multiplied by 10^k."""
    factor = 10.0 ** k
    new = copy_model(model)
    for row in new["rows"]:
        for term in row["terms"]:
            term[-1] *= factor
        row["rhs"] *= factor
    return new


def draw_unbounded_binary_walks(seed):
    """A model of the family of unbounded_walks.py, under settings drawn as for every model."""
    return unbounded_walks.draw_unbounded_binary_walks(seed, draw_settings)


def run_unbounded_binary_walks(zerbin, model):
    """run_one for a model of draw_unbounded_binary_walks or draw_paid_binary_walks."""
    return run_one(zerbin, model)


def draw_paid_binary_walks(seed):
    """A model of the family of unbounded_walks.py whose walks master variables may pay for."""
    return unbounded_walks.draw_paid_binary_walks(seed, draw_settings)


# ----------------------------------------------------------------------------------------------------
# Building and solving


def user_model(model):
    """The description as handed to the solver: the column of a variable with "scale" k multiplied by
    10^k (its coefficients and cost), its bounds divided by 10^k."""
    if not any("scale" in var for var in model["variables"]):
        return model
    new = copy_model(model)
    factors = [10.0 ** var.pop("scale", 0) for var in new["variables"]]
    for var, factor in zip(new["variables"], factors):
        var["obj"] *= factor
        var["lb"] /= factor
        var["ub"] /= factor
    for row in new["rows"]:
        for term in row["terms"]:
            if term[0] == "x":
                term[2] *= factors[term[1]]
    return new


def build(zerbin, model, settings=None):
    """The zerbin.Model of a description, with the drawn settings (or the given ones) and the fixed
    ones."""
    settings = model["settings"] if settings is None else settings
    model = user_model(model)
    S = zerbin.Constraint.Sense
    senses = {"<=": S.LessEqual, ">=": S.GreaterEqual, "==": S.Equal}
    m = zerbin.Model()
    graphs = [m.addGraph(list(g["costs"]), [tuple(e) for e in g["edges"]], [tuple(r) for r in g["resources"]])
              for g in model["graphs"]]
    subs = [m.addSubproblem(graphs[s["graph"]], s["source"], s["target"], s["obj"], s["lb"], s["ub"], s["domain"])
            for s in model["subproblems"]]
    xs = [m.addVariable(v["obj"], v["lb"], v["ub"], v["domain"]) for v in model["variables"]]
    for row in model["rows"]:
        terms = []
        for term in row["terms"]:
            if term[0] == "x":
                terms.append((term[2], xs[term[1]]))
            elif term[0] == "s":
                terms.append((term[2], subs[term[1]]))
            elif term[0] == "v":
                terms.append((term[3], graphs[term[1]].vertices[term[2]]))
            else:
                terms.append((term[3], graphs[term[1]].edges[term[2]]))
        m.addConstraint(terms, senses[row["sense"]], row["rhs"], bool(row["lazy"]))
    for name, value in dict(dict(settings, **FIXED_SETTINGS), TimeLimit=time_limit(model)).items():
        m.setParam(name, value)
    return m


def time_limit(model):
    """The TimeLimit of a model's solves: TIME_LIMIT, or less where a family says so (a model that
    runs into it is stuck)."""
    return model.get("time_limit", TIME_LIMIT)


def solve(zerbin, model):
    """Solves the model; returns a plain record of what the solver answered."""
    m = build(zerbin, model)
    started = time.time()
    try:
        found = m.solve()
    except Exception as error:  # every exception of a solve is a finding
        return {"exception": "%s: %s" % (type(error).__name__, error), "num_solutions": m.getNumSolutions()}
    result = {"found": bool(found), "num_solutions": m.getNumSolutions(), "seconds": time.time() - started}
    solution = m.getSolution()
    if solution is not None:
        result.update(_solution_record(solution))
    result["stored"] = [_solution_record(stored) for stored in m.getSolutions()]
    return result


def _solution_record(solution):
    return {"cost": solution.cost,
            "paths": [{"sub": p.subproblem.id, "x": p.x, "edges": [e.id for e in p.edges]} for p in solution.paths],
            "variables": {vx.variable.id: vx.x for vx in solution.variables}}


# ----------------------------------------------------------------------------------------------------
# Checking


def _close(a, b):
    return abs(a - b) <= TOLERANCE * max(1.0, abs(a), abs(b))


def _has_cycle(n, edges):
    """Whether the directed graph has a cycle (a loop counts): depth-first search for a back edge."""
    successors = {}
    for tail, head in edges:
        successors.setdefault(tail, []).append(head)
    state = {}  # 1 on the search path, 2 done
    for root in range(n):
        if root in state:
            continue
        state[root] = 1
        stack = [(root, iter(successors.get(root, [])))]
        while stack:
            vertex, heads = stack[-1]
            head = next(heads, None)
            if head is None:
                state[vertex] = 2
                stack.pop()
            elif state.get(head) == 1:
                return True
            elif head not in state:
                state[head] = 1
                stack.append((head, iter(successors.get(head, []))))
    return False


def refusal_texts(model):
    """The texts a solve may raise for the model's refused graphs (empty when none is refused). A
    graph without resources is refused when a reduced cost could turn negative: an edge cost below 0
    or a vertex or edge term that lowers a reduced cost (bruteforce.rewards_flow: a positive one in
    an at-least row, a negative one in an at-most row, any in an equality row), whatever its
    magnitude; a coefficient of 0 counts in an at-most row. A row names an item with the sum of its
    terms on it. The text says whether it has a cycle."""
    texts = set()
    for g, graph in enumerate(model["graphs"]):
        if graph["resources"]:
            continue
        zero_at_most = any(coefficient == 0 and row["sense"] == "<="
                           for row in model["rows"] for coefficient in bruteforce.graph_coefficients(row, g).values())
        if bruteforce.rewards_flow(model, g) or zero_at_most:
            n = max((max(edge) for edge in graph["edges"]), default=-1) + 1
            texts.add(CYCLE_TEXT if _has_cycle(n, graph["edges"]) else DAG_TEXT)
    return texts


def answers(model):
    """The oracle's answers for the model, the first the exact one: ("refused",) for a model that the
    solver refuses (a refused graph, or a refusal of the model check, which comes first); where the
    model meets their conditions, the edge endings of docs/numerics.md
    (documented_refusals.edge_answers). The answer within the rows' tolerance is added by
    check_answers where the others fail."""
    if refusal_texts(model) or model_check_refusals(model):
        return [("refused",)]
    if model.get("family") == unbounded_walks.UNBOUNDED_BINARY_WALKS:
        return [unbounded_walks.unbounded_binary_walks_optimum(model)]
    if model.get("family") == unbounded_walks.PAID_BINARY_WALKS:
        return [unbounded_walks.paid_binary_walks_optimum(model)]
    # Tiny terms count as written: the README's tolerance on a row is relative to the row's own
    # scale, and what it lets a solution keep is the answer of check_answers within that tolerance,
    # never "no solution" for a feasible model.
    found = [bruteforce.optimum(model)]
    if found[0][0] in ("optimal", "infeasible"):
        found += documented_refusals.edge_answers(user_model(model))
    return found


def documented_ending(model, expected, result):
    """The edge ending of docs/numerics.md that a solve took (one of the answers of answers(model)
    that is neither the first nor an optimum and that holds), or None: the long run counts them
    apart from faults."""
    if not check(model, expected[0], result):
        return None
    for answer in expected[1:]:
        if answer[0] not in ("optimal", "infeasible", "unbounded") and not check(model, answer, result):
            return answer[0]
    return None


def model_check_refusals(model):
    """The markers of the model check's refusals that the model as handed to the solver triggers
    (see documented_refusals.model_check_refusals)."""
    return documented_refusals.model_check_refusals(user_model(model))


def without_tiny_terms(model):
    """The model without its row terms of magnitude below model_families.TINY_COEFFICIENT (the same object when it
    has none). No answer of answers(): the README reads a row on its own scale, however small its
    terms."""
    if not any(0 < abs(term[-1]) < model_families.TINY_COEFFICIENT for row in model["rows"] for term in row["terms"]):
        return model
    return rewrite_rows(copy_model(model), lambda t: not 0 < abs(t[-1]) < model_families.TINY_COEFFICIENT, lambda t: t)


def within_row_tolerance(model):
    """The model with every row loosened by what the README lets a stored solution keep of it,
    FEASIBILITY on the row's scale (row_scale): an equality row becomes a range."""
    new = copy_model(model)
    rows = []
    # The scale is that of the row as handed to the solver (a rescaled column's coefficient counted as
    # the user writes it), the slack the same in either terms.
    for row, written in zip(new["rows"], user_model(model)["rows"]):
        slack = FEASIBILITY * row_scale(written)
        if row["sense"] in ("<=", "=="):
            rows.append(dict(row, sense="<=", rhs=row["rhs"] + slack))
        if row["sense"] in (">=", "=="):
            rows.append(dict(row, sense=">=", rhs=row["rhs"] - slack))
    new["rows"] = rows
    return new


def tolerance_answer(model, exact):
    """The answer a solver that keeps every row within its tolerance may give beside the exact one:
    ("within", lowest, highest), a cost between the optimum of the loosened model (computed in exact
    arithmetic) and the exact optimum (infinite where the model as written is infeasible); None where
    the loosened model has no optimum either."""
    if exact[0] not in ("optimal", "infeasible"):
        return None
    loose = _loosened_optimum(describe(model))
    if loose is None:
        return None
    return ("within", loose, exact[1] if exact[0] == "optimal" else math.inf)


@functools.lru_cache(maxsize=16)
def _loosened_optimum(described):
    """The optimum of within_row_tolerance of the model (given as describe gives it) in exact
    arithmetic, or None; kept for the model's next solves (exact branch and bound takes seconds)."""
    loose = bruteforce.optimum(within_row_tolerance(json.loads(described)), exact=True)
    return loose[1] if loose[0] == "optimal" else None


def check_answers(model, expected, result):
    """check against every answer of answers(model): no failure when one of them holds, else the
    failures against the first. Where none holds, a solution that keeps every row within the
    README's tolerance at a cost between the optimum of the rows so loosened and the exact optimum
    holds too."""
    found = [check(model, answer, result) for answer in expected]
    if any(not failures for failures in found):
        return []
    if result.get("found") and "cost" in result:
        try:
            loose = tolerance_answer(model, expected[0])
        except bruteforce.OracleLimit:
            loose = None
        if loose is not None and not check(model, loose, result):
            return []
    return found[0]


def check(model, expected, result):
    """Failures of one solve as a list of (kind, detail); empty when the answer is right. expected is
    one answer of answers(model) (bruteforce.optimum(model) or an edge answer), unused for a refused
    model; ("within", lowest, highest) asks for a solution that keeps its rows within their tolerance
    at a cost in that range."""
    graph_refusals = refusal_texts(model)
    checks = model_check_refusals(model)
    if graph_refusals or checks:
        if result.get("exception") in {"ValueError: " + text for text in graph_refusals}:
            return []
        if documented_refusals.refused_by_model_check(checks, result.get("exception")):
            return []
        kind = "refused graph not refused" if graph_refusals else "refused model not refused"
        return [(kind, "%s; expected one of %s" % (result.get("exception", "solved"),
                                                   sorted(graph_refusals) + sorted(checks)))]
    if "exception" in result:
        text = result["exception"]
        if documented_refusals.edge_ending_holds(expected[0], text):
            return []
        # The kind keeps the start of the message with its numbers blotted out, so that one fault is
        # one kind whatever the numbers of a model.
        message = re.sub(r"[-+]?\d+(\.\d*)?(e[-+]?\d+)?", "#", text.split(":", 1)[1].strip())
        return [("exception " + text.split(":")[0] + ": " + message[:60], text)]
    failures = []
    if result["seconds"] >= 0.9 * time_limit(model):
        # These models take milliseconds; a solve that runs into the time limit is stuck in a loop.
        failures.append(("time limit reached", "%.1f s" % result["seconds"]))
    status = expected[0]
    if status in documented_refusals.EDGE_TEXTS:
        return failures + [("not the edge ending", "solve() %s" % result["found"])]
    lowest, highest = (expected[1], expected[2]) if status == "within" else (None, None)
    if status == "within":
        status, expected = "optimal", ("optimal", lowest)
    best = None
    if status != "optimal":
        if result["found"] or result["num_solutions"]:
            # No solution may be stored at all: checking each of them would add nothing.
            return failures + [("solved an %s model" % status,
                                "solve() %s, %d solutions, cost %s" % (result["found"], result["num_solutions"],
                                                                        result.get("cost")))]
    elif not result["found"] or "cost" not in result:
        failures.append(("no solution for a feasible model", "optimum %g; solve() %s, %d solutions"
                         % (expected[1], result["found"], result["num_solutions"])))
    else:
        if lowest is not None:
            if result["cost"] < lowest - TOLERANCE * max(1.0, abs(lowest)) or \
                    result["cost"] > highest + TOLERANCE * max(1.0, abs(highest)):
                failures.append(("cost beyond the rows' tolerance", "cost %.9g, between %.9g and %.9g"
                                 % (result["cost"], lowest, highest)))
        elif not _close(result["cost"], expected[1]):
            kind = "wrong optimum (too high)" if result["cost"] > expected[1] else "wrong optimum (too low)"
            failures.append((kind, "cost %.9g, optimum %.9g" % (result["cost"], expected[1])))
        failures += check_solution(model, result)
        best = {key: result[key] for key in ("cost", "paths", "variables")}
    for i, stored in enumerate(result.get("stored", [])):
        if stored == best:
            continue
        if status == "optimal" and stored["cost"] < expected[1] - TOLERANCE * max(1.0, abs(expected[1])):
            failures.append(("stored solution below the optimum", "solution %d: cost %.9g" % (i, stored["cost"])))
        failures += [("stored solution: " + kind, "solution %d: %s" % (i, detail))
                     for kind, detail in check_solution(model, stored)]
    return failures


def check_solution(model, solution):
    """The paths and variables of a solution (a record of solve) form a feasible solution of the
    model as handed to the solver, in its own terms, whose cost is the reported cost: integer and
    binary values and the path totals of integer and binary subproblems integral, every bound kept,
    the walks of a binary subproblem distinct, each path a walk under the rules, and every row held
    with the integer values rounded (so that no binary variable carries a flow through a rounding
    error)."""
    model = user_model(model)
    failures = []
    totals = [0.0] * len(model["subproblems"])
    counts = [0] * len(model["subproblems"])
    cost = 0.0
    used = []
    for path in solution["paths"]:
        k = path["sub"]
        sub = model["subproblems"][k]
        graph = model["graphs"][sub["graph"]]
        if any(not 0 <= e < len(graph["edges"]) for e in path["edges"]):
            failures.append(("path with unknown edges", "subproblem %d: edges %s" % (k, path["edges"])))
            continue
        if not bruteforce.walk_is_feasible(graph, sub["source"], sub["target"], path["edges"]):
            failures.append(("infeasible path", "subproblem %d: edges %s" % (k, path["edges"])))
        x = path["x"]
        if sub["domain"] != "C":
            if abs(x - round(x)) > INTEGRALITY:
                failures.append(("fractional path", "subproblem %d: x %.9g" % (k, x)))
            x = round(x)
            counts[k] += x
        if sub["domain"] == "B" and (x > 1 or any(k == other and path["edges"] == edges for other, _, edges in used)):
            failures.append(("binary walk used twice", "subproblem %d: edges %s" % (k, path["edges"])))
        totals[k] += path["x"]
        cost += path["x"] * (bruteforce.walk_cost(graph, path["edges"]) + sub["obj"])
        used.append((k, x, path["edges"]))
    for k, sub in enumerate(model["subproblems"]):
        if totals[k] < sub["lb"] - FEASIBILITY or totals[k] > sub["ub"] + FEASIBILITY:
            failures.append(("subproblem bounds violated", "subproblem %d: %g paths" % (k, totals[k])))
        if sub["domain"] != "C" and abs(totals[k] - counts[k]) > INTEGRALITY:
            failures.append(("fractional subproblem total", "subproblem %d: %.9g paths" % (k, totals[k])))
    reported = {int(i): x for i, x in solution["variables"].items()}
    # A continuous variable left out of the listing may hold a value below the listing's threshold,
    # which the cost still counts (no row needs it: the rows are read as listed).
    unlisted = {i: unlisted_magnitude(var) for i, var in enumerate(model["variables"])
                if i not in reported and var["domain"] == "C"}
    values = {}
    for i, var in enumerate(model["variables"]):
        x = reported.get(i, 0.0)  # a variable left out of the solution is read as 0
        lower, upper = bruteforce.variable_bounds(var)
        if x < lower - FEASIBILITY or x > upper + FEASIBILITY:
            failures.append(("variable bounds violated", "variable %d: %.9g" % (i, x)))
        if var["domain"] != "C" and abs(x - round(x)) > INTEGRALITY:
            failures.append(("fractional variable", "variable %d: %.9g" % (i, x)))
        values[i] = x if var["domain"] == "C" else round(x)
        cost += var["obj"] * x
    for r, row in enumerate(model["rows"]):
        # Read as listed: a value that a row needs is listed, however small.
        violation, lhs = row_violation(model, row, values, used)
        if violation > FEASIBILITY * row_scale(row):
            failures.append(("row violated" + (" (lazy)" if row["lazy"] else ""),
                             "row %d: %.9g %s %.9g" % (r, lhs, row["sense"], row["rhs"])))
    hidden = sum(abs(model["variables"][i]["obj"]) * magnitude for i, magnitude in unlisted.items())
    if not _close(cost, solution["cost"]) and abs(cost - solution["cost"]) > hidden:
        failures.append(("cost does not match the solution", "reported %.9g, paths and variables %.9g"
                         % (solution["cost"], cost)))
    return failures


def unlisted_magnitude(var):
    """The largest magnitude of a continuous variable that a solution leaves out of its listing: the
    listing's threshold of 1e-6 in the LP column's terms, times the power of two at or just above the
    largest finite bound magnitude where that is at most 1e-2 (the column's rescaling)."""
    bound = max([abs(b) for b in (var["lb"], var["ub"]) if math.isfinite(b)], default=0.0)
    scale = 2.0 ** math.ceil(math.log2(bound)) if 0.0 < bound <= COLUMN_SCALE_FROM else 1.0
    return LISTED_FROM * scale


def row_scale(row):
    """The scale on which the solver promises a row within its tolerance: the geometric mean of the
    row's smallest and largest coefficient magnitudes, an item named twice counted once with the sum
    of its coefficients (zero where they cancel up to rounding), as the README says: a row of tiny
    coefficients is read on its own small scale (1 where every term cancels)."""
    magnitudes = [abs(c) for c in documented_refusals.row_items(row).values()]
    if not magnitudes:
        return 1.0
    return math.sqrt(min(magnitudes)) * math.sqrt(max(magnitudes))


def row_violation(model, row, values, used):
    """(violation, activity) of a row at these values: variables by index, paths as (subproblem,
    value, edges). Where floating point cannot tell the violation from the row's slack (coefficients
    far apart), it is computed again in exact fractions."""
    products = []
    for term in row["terms"]:
        if term[0] == "x":
            products.append((term[2], values[term[1]]))
        else:
            for k, x, edges in used:
                products.append((x, bruteforce.term_activity(model, k, edges, term)))
    lhs = sum(a * b for a, b in products)
    violation = _violation(row, lhs, row["rhs"])
    error = 1e-15 * (len(products) + 2) * (sum(abs(a * b) for a, b in products) + abs(row["rhs"]))
    if abs(violation - FEASIBILITY * row_scale(row)) <= error:
        exact = sum(Fraction(a) * Fraction(b) for a, b in products)
        violation = float(_violation(row, exact, Fraction(row["rhs"])))
    return violation, lhs


def _violation(row, lhs, rhs):
    if row["sense"] == "<=":
        return max(lhs - rhs, 0)
    if row["sense"] == ">=":
        return max(rhs - lhs, 0)
    return abs(lhs - rhs)


def run_one(zerbin, model):
    """(expected, result, failures) of one model; expected is the first of answers(model)."""
    expected = answers(model)
    result = solve(zerbin, model)
    return expected[0], result, check_answers(model, expected, result)


# ----------------------------------------------------------------------------------------------------
# Reporting and shrinking


def describe(model):
    return json.dumps(model, sort_keys=True)


def snippet(model, settings=None):
    """A standalone Python snippet that builds and solves the model."""
    settings = settings if settings is not None else model["settings"]
    model = user_model(model)
    lines = ["import math, zerbin", "S = zerbin.Constraint.Sense", "inf = math.inf", "m = zerbin.Model()"]
    for g, graph in enumerate(model["graphs"]):
        resources = [tuple(r) for r in graph["resources"]]
        lines.append("g%d = m.addGraph(%r, %r%s)" % (g, graph["costs"], [tuple(e) for e in graph["edges"]],
                                                    ", %r" % resources if resources else ""))
    for k, s in enumerate(model["subproblems"]):
        lines.append("s%d = m.addSubproblem(g%d, %d, %d, %r, %r, %r, %r)"
                     % (k, s["graph"], s["source"], s["target"], s["obj"], s["lb"], s["ub"], s["domain"]))
    for i, v in enumerate(model["variables"]):
        lines.append("x%d = m.addVariable(%r, %r, %r, %r)" % (i, v["obj"], v["lb"], v["ub"], v["domain"]))
    names = {"<=": "S.LessEqual", ">=": "S.GreaterEqual", "==": "S.Equal"}
    for row in model["rows"]:
        terms = []
        for t in row["terms"]:
            if t[0] == "x":
                terms.append("(%r, x%d)" % (t[2], t[1]))
            elif t[0] == "s":
                terms.append("(%r, s%d)" % (t[2], t[1]))
            elif t[0] == "v":
                terms.append("(%r, g%d.vertices[%d])" % (t[3], t[1], t[2]))
            else:
                terms.append("(%r, g%d.edges[%d])" % (t[3], t[1], t[2]))
        lines.append("m.addConstraint([%s], %s, %r%s)" % (", ".join(terms), names[row["sense"]], row["rhs"],
                                                         ", True" if row["lazy"] else ""))
    for name, value in settings.items():
        if DEFAULT_SETTINGS.get(name) != value:
            lines.append("m.setParam(%r, %r)" % (name, value))
    lines.append("print(m.solve(), m.getNumSolutions(), m.getSolution() and m.getSolution().cost)")
    return "\n".join(lines)
