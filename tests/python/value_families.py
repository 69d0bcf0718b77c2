"""Families of random models in which a value counted as zero in one place is not zero in another,
for the property test (test_value_families.py) and the long run (bench/property_run.py --value-family):

- "small values a row needs": a continuous variable of about 1e-8 to 1e-6 forced by a row with a
  small coefficient on a flow against a large one on the variable; a solution must list it, since
  the solution check reads the values as listed;
- "like terms that cancel": an item named several times in a row with coefficients whose sum is zero
  as written (0.1 + 0.2 - 0.3) but only up to rounding in floating point: the item leaves the row;
- "tiny integer flows": an integer subproblem whose every path forces a continuous variable up to
  K - 1 (K of 1.1e4 to 1e5) through `flow - x <= 0` and `K*flow - x <= 1`, so that the LP's
  cheapest point puts a flow of 1/(K - 1), below the integrality tolerance, on a path;
- "rays through other paths": a binary subproblem without an upper bound whose walks go round a
  zero-cost cycle, each walk in a row that one path of an integer subproblem on another graph pays
  for; unbounded where the paths are uncapped and a walk with its path costs less than nothing.

Each model is the plain description of bruteforce.py (property_models.py solves and checks it); the
oracle is bruteforce.optimum, in exact arithmetic where the numbers call for it, and for the rays
bruteforce.optimum over the walks with few enough rounds of the cycle (see ray_answer)."""

import math
import random

import bruteforce

SMALL_VALUES = "small values a row needs"
LIKE_TERMS = "like terms that cancel"
TINY_FLOWS = "tiny integer flows"
RAYS = "rays through other paths"
FAMILIES = (SMALL_VALUES, LIKE_TERMS, TINY_FLOWS, RAYS)
# Groups of coefficients that sum to zero as written but not in floating point, summed in any order
# (the solver sums like terms in its own order).
CANCELLING = ([0.1, 0.2, -0.3], [0.1] * 10 + [-1.0], [0.7, 0.1, -0.8], [0.3, 0.6, -0.9], [1.1, 2.2, -3.3],
              [0.1, 0.7, -0.8], [-0.1, -0.2, 0.3])
# An unbounded model makes a faulty solver run to its TimeLimit; this one keeps the family quick on a
# faulty solver and is far from the milliseconds a sound one needs, even on a busy machine.
RAY_TIME_LIMIT = 10


def _settings(rng):
    import property_models
    return property_models.draw_settings(rng)


def _chain_graph(rng, resources):
    """A small graph 0 -> ... -> n - 1 with a chain and a few more forward edges, costs 0 to 3."""
    n = rng.randint(3, 5)
    edges = [[u, u + 1] for u in range(n - 1)]
    edges += [[u, v] for u in range(n) for v in range(u + 2, n) if rng.random() < 0.3]
    costs = [float(rng.randint(0, 3)) for _ in edges]
    graph = {"n": n, "edges": edges, "costs": costs, "resources": []}
    if resources:
        graph["resources"] = [["E", [1] * len(edges), "G", n]]
    return graph


def _empty(rng):
    return {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": _settings(rng)}


def draw_small_values(rng):
    """One integer subproblem that must use a path (lb 1) on a small graph; x >= 0 continuous of cost
    0.1 to 1 (or -1, then capped) in `a*flow - B*x <= 0` (or `B*x - a*flow >= 0`), a from 1e-3 to 0.1
    and B from 1e4 to 1e6, so that x = a/B * flow, about 1e-9 to 1e-5; now and then a second such
    variable on another item, and an integer variable that x saves where it reaches 5e-7."""
    model = _empty(rng)
    model["graphs"].append(_chain_graph(rng, resources=rng.random() < 0.5))
    n = model["graphs"][0]["n"]
    model["subproblems"].append({"graph": 0, "source": 0, "target": n - 1, "obj": 1.0, "lb": 1.0,
                                 "ub": float(rng.choice([1, 1, 2])), "domain": rng.choice("IIB")})
    items = [["e", 0, e] for e in range(len(model["graphs"][0]["edges"]))] + [["v", 0, v] for v in range(n - 1)]
    items += [["s", 0]]
    for _ in range(rng.choice([1, 1, 2])):
        a = float("%.4g" % 10 ** -rng.uniform(1, 3))
        big = float("%.3g" % 10 ** rng.uniform(4, 6))
        cost = rng.choice([0.1, 0.5, 1.0, -1.0])
        model["variables"].append({"obj": cost, "lb": 0.0, "ub": 1.0 if cost < 0 else math.inf, "domain": "C"})
        x = len(model["variables"]) - 1
        item = list(rng.choice(items))
        if rng.random() < 0.5:
            row = {"terms": [item + [a], ["x", x, -big]], "sense": "<=", "rhs": 0.0}
        else:
            row = {"terms": [["x", x, big], item + [-a]], "sense": ">=", "rhs": 0.0}
        model["rows"].append(dict(row, lazy=rng.random() < 0.3))
        if cost < 0 and rng.random() < 0.5:
            # x of negative cost held down by a row of its own to what the first row needs
            model["rows"].append({"terms": [["x", x, big]], "sense": "<=", "rhs": a * 2, "lazy": False})
    if rng.random() < 0.4:
        # An integer variable whose use hangs on the small value: y = 1 costs 1, or x reaches 5e-7.
        model["variables"].append({"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "I"})
        y = len(model["variables"]) - 1
        model["rows"].append({"terms": [["x", 0, 1e6], ["x", y, 1.0]], "sense": ">=", "rhs": 0.5,
                              "lazy": rng.random() < 0.3})
    return model


def draw_like_terms(rng):
    """A graph with a forced path and an x in [1, 5] of cost 1 (or x in [0, 5] alone) and a row that
    names an item several times with coefficients that cancel as written, now and then beside another
    term; the row in any sense, its right-hand side -1, 0 or 1 (`0.1*x + 0.2*x - 0.3*x >= 1` is
    infeasible)."""
    model = _empty(rng)
    model["graphs"].append(_chain_graph(rng, resources=rng.random() < 0.7))
    n = model["graphs"][0]["n"]
    model["subproblems"].append({"graph": 0, "source": 0, "target": n - 1, "obj": 0.0,
                                 "lb": float(rng.choice([0, 1, 1, 1])), "ub": 2.0, "domain": rng.choice("IIC")})
    model["variables"].append({"obj": 1.0, "lb": float(rng.choice([0, 1, 1, 1])), "ub": 5.0,
                               "domain": rng.choice("IIC")})
    resource_graph = bool(model["graphs"][0]["resources"])
    if rng.random() < 0.25:
        # The variable alone, without a graph (`0.1*x + 0.2*x - 0.3*x >= 1` has no solution).
        model["graphs"], model["subproblems"] = [], []
        model["variables"][0]["lb"] = 0.0
        resource_graph = False
    for _ in range(rng.choice([1, 1, 2])):
        sense = rng.choice(["<=", ">=", "=="])
        if resource_graph:
            item = list(rng.choice([["x", 0], ["s", 0], ["e", 0, 0], ["v", 0, 0]]))
        else:
            # A resource-free graph takes no term that could reward its flow: only the variable and
            # the subproblem's total.
            item = list(rng.choice([["x", 0], ["s", 0]] if model["subproblems"] else [["x", 0]]))
        group = list(rng.choice(CANCELLING))
        rng.shuffle(group)
        scale = rng.choice([1.0, 1.0, -1.0, 10.0])
        terms = [item + [c * scale] for c in group]
        if rng.random() < 0.25:
            terms.insert(rng.randrange(len(terms) + 1), ["x", 0, float(rng.choice([-1, 1, 2]))])
        rhs = float(rng.choice([0, 0, 0, 1, -1]))
        model["rows"].append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": rng.random() < 0.3})
    return model


def draw_tiny_flows(rng):
    """A resource-free chain 0 -> 1 -> 2 (costs 0) or a small graph; an integer subproblem from 0 to
    the last vertex in [0, 2] of objective -1 to -3; x0 >= 0 of cost 1 with `flow(v0) - x0 <= 0` and
    `K*flow(v0) - x0 <= 1`, K from 1.1e4 to 1e5 (a path forces x0 >= K - 1, so no path pays); and now
    and then the decoy x1 binary of cost 2, x2 integer in [0, 1] of cost -1, `2*x1 - x2 >= 0`, whose
    LP point is fractional."""
    model = _empty(rng)
    if rng.random() < 0.5:
        graph = {"n": 3, "edges": [[0, 1], [1, 2]], "costs": [0.0, 0.0], "resources": []}
    else:
        graph = _chain_graph(rng, resources=False)
    model["graphs"].append(graph)
    n = graph["n"]
    model["subproblems"].append({"graph": 0, "source": 0, "target": n - 1, "obj": float(rng.randint(-3, -1)),
                                 "lb": 0.0, "ub": float(rng.choice([1, 2, 2])), "domain": rng.choice("IIB")})
    model["variables"].append({"obj": 1.0, "lb": 0.0, "ub": math.inf, "domain": "C"})
    k = float("%.3g" % 10 ** rng.uniform(math.log10(1.1e4), 5))
    item = rng.choice([["v", 0, 0], ["e", 0, 0], ["s", 0]])
    model["rows"].append({"terms": [list(item) + [1.0], ["x", 0, -1.0]], "sense": "<=", "rhs": 0.0,
                          "lazy": rng.random() < 0.3})
    model["rows"].append({"terms": [list(item) + [k], ["x", 0, -1.0]], "sense": "<=", "rhs": 1.0,
                          "lazy": rng.random() < 0.3})
    if rng.random() < 0.6:
        model["variables"].append({"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "B"})
        model["variables"].append({"obj": -1.0, "lb": 0.0, "ub": 1.0, "domain": "I"})
        model["rows"].append({"terms": [["x", 1, 2.0], ["x", 2, -1.0]], "sense": ">=", "rhs": 0.0, "lazy": False})
    return model


def draw_rays(rng):
    """Graph 0 without resources: 0 -> 1, the cycle 1 -> 2 (-> 4) -> 1 at cost 0, 1 -> 3, and a
    binary subproblem A 0 -> 3 without an upper bound whose walk costs cA (-1 or -0.5 with its
    objective). Graph 1 with a resource: paths 0 -> 2 of an integer subproblem B at cB (0.25 to 2 with
    its objective), with ub none (often) or 1 to 3. The row `flow_A(v0) - flow_B(v0) <= 0` (scaled
    by 1 or 2, now and then on A's first edge) lets each walk of A in with one path of B: unbounded
    where B is uncapped and cA + cB < 0, else at least u * min(0, cA + cB) for B capped at u."""
    model = _empty(rng)
    model["time_limit"] = RAY_TIME_LIMIT
    long_cycle = rng.random() < 0.4
    edges = [[0, 1], [1, 2], [2, 1], [1, 3]] if not long_cycle else [[0, 1], [1, 2], [2, 4], [4, 1], [1, 3]]
    enter = float(rng.choice([0, 1, 2]))
    costs = [enter] + [0.0] * (len(edges) - 2) + [float(rng.choice([0, 1]))]
    model["graphs"].append({"n": 5 if long_cycle else 4, "edges": edges, "costs": costs, "resources": []})
    walk_a = enter + costs[-1]
    cost_a = rng.choice([-1.0, -0.5])
    model["subproblems"].append({"graph": 0, "source": 0, "target": 3, "obj": cost_a - walk_a, "lb": 0.0,
                                 "ub": math.inf, "domain": "B"})
    b_edges = [[0, 1], [1, 2]] + ([[0, 2]] if rng.random() < 0.5 else [])
    b_costs = [0.25, 0.25] + ([0.5] if len(b_edges) == 3 else [])
    model["graphs"].append({"n": 3, "edges": b_edges, "costs": b_costs,
                            "resources": [["E", [1] * len(b_edges), "G", 2]]})
    cost_b = rng.choice([0.25, 0.25, 0.5, 0.5, 1.0, 2.0])
    ub_b = rng.choice([math.inf, math.inf, math.inf, math.inf, 1, 2, 3])
    model["subproblems"].append({"graph": 1, "source": 0, "target": 2, "obj": cost_b - 0.5, "lb": 0.0,
                                 "ub": float(ub_b), "domain": "I"})
    scale = rng.choice([1.0, 2.0])
    a_item = ["v", 0, 0] if rng.random() < 0.7 else ["e", 0, 0]
    model["rows"].append({"terms": [a_item + [scale], ["v", 1, 0, -scale]], "sense": "<=", "rhs": 0.0,
                          "lazy": rng.random() < 0.3})
    return model


DRAW = {SMALL_VALUES: draw_small_values, LIKE_TERMS: draw_like_terms, TINY_FLOWS: draw_tiny_flows,
        RAYS: draw_rays}


def draw(family, seed):
    """A model of the family, deterministic per seed."""
    rng = random.Random("%s %d" % (family, seed))
    model = DRAW[family](rng)
    model["family"] = family
    model["traits"] = [family]
    model["seed"] = seed
    return model


def _ray_optimum(model, cap):
    """bruteforce.optimum of a ray model with subproblem B capped at `cap` paths: A then uses at most
    cap distinct walks (one path of B for each), and an optimum among its walks with at most cap - 1
    rounds of the cycle (loop erasure, see bruteforce.py: the cycle costs nothing and leaves the row
    as it was) is one of the model."""
    capped = dict(model, subproblems=[dict(s) for s in model["subproblems"]])
    capped["subproblems"][1]["ub"] = float(min(cap, capped["subproblems"][1]["ub"]))

    def walks(graph, source, target):
        distinct = cap if graph is model["graphs"][0] else 1
        return bruteforce.enumerate_walks(graph, source, target, distinct=max(1, distinct))

    return bruteforce.optimum(capped, walks=walks)


def ray_answer(model):
    """The answer for a model of draw_rays: with B capped (at its bound), the brute-force optimum;
    uncapped, the optima with B capped at 1, 2 and 3 paths: falling by the same step each time (a walk
    more and a path more at a negative cost), the model is unbounded; otherwise the best of them
    holds (a walk of A needs a path of B, and a pair costs 0 or more)."""
    ub = model["subproblems"][1]["ub"]
    if ub != math.inf:
        return _ray_optimum(model, int(ub))
    found = [_ray_optimum(model, cap) for cap in (1, 2, 3)]
    values = [f[1] for f in found]
    steps = [values[1] - values[0], values[2] - values[1]]
    if steps[0] < -1e-9 and abs(steps[0] - steps[1]) <= 1e-9:
        return ("unbounded",)
    return min(found, key=lambda f: f[1])


def answers(model):
    """The oracle's answers for a model of these families (property_models.answers for all but the
    rays)."""
    import property_models
    if model.get("family") == RAYS and len(model["subproblems"]) == 2 and len(model["graphs"]) == 2:
        return [ray_answer(model)]
    return property_models.answers(model)
