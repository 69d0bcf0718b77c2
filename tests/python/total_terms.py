"""The family "rows on subproblem totals with large coefficients", for the property test
(test_total_terms.py) and for measuring how often such models meet a refusal of pricing:

one or two small graphs with a Binary or Integer subproblem each (bounds [0, 1] to [1, 2]), an
integer or binary master variable or two of cost 0.1 to 3, and a row with a coefficient K of 1e5 to
1e7 on a subproblem's total, now and then on a vertex or an edge of a graph with a resource, beside a
coefficient c of 0.02 to 1 on a variable: `K*total + c*x >= K*u + c*k`, tight where the subproblem
uses u paths and x reaches k (or the same turned round as `<=`, or `==`), lazy or not. The duals of
such a row reach K / c, 1e10 and more, on the subproblem's total or its flow.

Only integral values take part (Integer and Binary variables and subproblems), so the answer hangs on
the large term as written, not on how a bound of a continuous column is held. Each model is the plain
description of bruteforce.py; the oracle is bruteforce.optimum (property_models.answers)."""

import random

FAMILY = "rows on subproblem totals with large coefficients"


def _graph(rng, resources):
    """A small graph 0 -> ... -> n - 1: a chain and a few more forward edges, costs 0 to 3."""
    n = rng.randint(3, 5)
    edges = [[u, u + 1] for u in range(n - 1)]
    edges += [[u, v] for u in range(n) for v in range(u + 2, n) if rng.random() < 0.4]
    costs = [float(rng.randint(0, 3)) for _ in edges]
    graph = {"n": n, "edges": edges, "costs": costs, "resources": []}
    if resources:
        graph["resources"] = [["E", [1] * len(edges), "G", n]]
    return graph


def _settings(rng):
    import property_models
    return property_models.draw_settings(rng)


def draw_model(rng):
    """A model of the family (see the module's text)."""
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": _settings(rng)}
    for g in range(rng.choice([1, 2, 2])):
        model["graphs"].append(_graph(rng, resources=rng.random() < 0.6))
        graph = model["graphs"][-1]
        lb = float(rng.choice([0, 1, 1]))
        ub = float(max(lb, rng.choice([1, 1, 2])))
        model["subproblems"].append({"graph": g, "source": 0, "target": graph["n"] - 1,
                                     "obj": float(rng.choice([0, 0, 1, -1])), "lb": lb, "ub": ub,
                                     "domain": rng.choice("BBI")})
    for _ in range(rng.choice([1, 1, 2])):
        domain = rng.choice("BI")
        model["variables"].append({"obj": float(rng.choice([0.1, 0.5, 1, 1, 3])), "lb": 0.0,
                                   "ub": 1.0 if domain == "B" else float(rng.choice([1, 3, 5])), "domain": domain})
    k = rng.randrange(len(model["subproblems"]))
    sub = model["subproblems"][k]
    graph = model["graphs"][sub["graph"]]
    big = float("%.4g" % 10 ** rng.uniform(5, 7))
    small = float("%.6g" % 10 ** rng.uniform(-1.7, 0))
    x = rng.randrange(len(model["variables"]))
    # Where the subproblem's paths must all go through the item, its count is the total's: the chain
    # 0 -> 1 is on every path only where no other edge leaves 0, so a term on a flow is on the source
    # vertex (every path leaves it once) or on an edge, which a path may avoid.
    if graph["resources"] and rng.random() < 0.35:
        if rng.random() < 0.5:
            item = ["v", sub["graph"], 0]
        else:
            item = ["e", sub["graph"], rng.randrange(len(graph["edges"]))]
    else:
        item = ["s", k]
    paths = sub["ub"] if rng.random() < 0.7 else sub["lb"]
    reach = rng.choice([1, 1, 2]) if model["variables"][x]["ub"] > 1 else 1
    rhs = big * paths + small * reach
    sense = rng.choice([">=", ">=", "<=", "=="])
    terms = [item + [big], ["x", x, small]]
    if sense == "<=":
        # The same row turned round: -K*total - c*x <= -(K*u + c*k).
        terms = [item + [-big], ["x", x, -small]]
        rhs = -rhs
    if rng.random() < 0.3:
        rhs += rng.choice([-1, 1]) * small * rng.random() * 0.9  # off the lattice of the terms
    model["rows"].append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": rng.random() < 0.6})
    if rng.random() < 0.3:
        # A second subproblem's total in a row of ordinary numbers.
        other = rng.randrange(len(model["subproblems"]))
        model["rows"].append({"terms": [["s", other, 1.0], ["x", x, 1.0]], "sense": ">=", "rhs": 1.0,
                              "lazy": rng.random() < 0.5})
    return model


def draw(seed):
    """A model of the family, deterministic per seed."""
    rng = random.Random("%s %d" % (FAMILY, seed))
    model = draw_model(rng)
    model["family"] = FAMILY
    model["traits"] = [FAMILY]
    model["seed"] = seed
    return model
