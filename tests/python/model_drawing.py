"""The random small models of the property test, drawn per seed: settings, graphs, subproblems,
variables and rows, drawn again until the brute-force oracle can enumerate the model (a model is the
plain description of property_models.py; building it with zerbin: model_building.py).

One model in three is a small routing model that covers customers; the others are general models,
with `families` some of them of the families of model_families.py. Their rows are built around a
planted solution, so that most models are feasible. Beside them, the families of unbounded_walks.py
under settings drawn as for every model, and scale_rows, the same model on another row scale."""

import math
import random

import bruteforce
import model_families
import unbounded_walks
from model_families import graph_terms, two_way_edges
from model_shrinking import copy_model

# Shares of resource-free graphs drawn with negative costs and of row terms on them drawn with either
# sign: such graphs are refused.
NEGATIVE_COSTS_SHARE = 0.1
EITHER_SIGN_SHARE = 0.05
SENSES = ("<=", ">=", "==")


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


def draw_paid_binary_walks(seed):
    """A model of the family of unbounded_walks.py whose walks master variables may pay for."""
    return unbounded_walks.draw_paid_binary_walks(seed, draw_settings)
