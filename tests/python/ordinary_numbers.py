"""The family "ordinary numbers": small models whose every number lies within 1e-4..1e7 in magnitude
and whose rows span less than 1e7, written as a user would write them (four significant digits),
for test_exact_gap.py: costs of 1e2 to 3e6 on integer and continuous variables beside a subproblem's
paths on a small graph with a resource, and two or three rows through a drawn point of the model,
each met there exactly (`==`) or with the point on its bound or inside it, lazy or not.

Each model is the plain description of bruteforce.py; the oracle is bruteforce.optimum
(property_models.answers)."""

import math
import random

import bruteforce
import property_models


def _four_digits(x):
    return float("%.4g" % x)


def _magnitude(rng, low, high):
    """A number of four significant digits between 10^low and 10^high, either sign."""
    return _four_digits(rng.choice((-1, 1)) * 10 ** rng.uniform(low, high))


def _graph(rng):
    n = rng.randint(3, 4)
    edges = [[u, u + 1] for u in range(n - 1)] + [[u, v] for u in range(n) for v in range(u + 2, n)
                                                 if rng.random() < 0.6]
    costs = [rng.choice([0.0, 1.0, 1e3, 1e4, float(rng.randint(1, 9))]) for _ in edges]
    return {"n": n, "edges": edges, "costs": costs, "resources": [["E", [1] * len(edges), "G", n]]}


def _point(rng, model, walks):
    """A point of the model: each variable a value within its bounds (on a bound now and then), and
    the subproblem's walks used as often as its bounds allow."""
    values = []
    for var in model["variables"]:
        if var["domain"] == "C" and rng.random() < 0.6:
            value = rng.uniform(var["lb"], var["ub"])
        else:
            value = float(rng.randint(int(var["lb"]), int(var["ub"])))
        if rng.random() < 0.3:
            value = rng.choice((var["lb"], var["ub"]))
        values.append(value)
    sub = model["subproblems"][0]
    count = rng.randint(int(sub["lb"]), int(min(sub["ub"], 2)))
    used = [rng.choice(walks) for _ in range(count)]
    return values, used


def _activity(model, term, values, used):
    if term[0] == "x":
        return term[2] * values[term[1]]
    if term[0] == "s":
        return term[2] * len(used)
    graph = model["graphs"][0]
    if term[0] == "e":
        return term[3] * sum(walk.count(term[2]) for walk in used)
    # A vertex term counts every edge of a walk that leaves the vertex.
    return term[3] * sum(1 for walk in used for e in walk if graph["edges"][e][0] == term[2])


def draw(seed):
    rng = random.Random("ordinary numbers %d" % seed)
    model = {"graphs": [_graph(rng)], "subproblems": [], "variables": [], "rows": [],
             "settings": property_models.draw_settings(rng), "family": "ordinary numbers"}
    n = model["graphs"][0]["n"]
    domain = rng.choice("ICB")
    model["subproblems"].append({"graph": 0, "source": 0, "target": n - 1,
                                 "obj": rng.choice([0.0, 1.0, 1000.0, _four_digits(10 ** rng.uniform(0, 4))]),
                                 "lb": float(rng.choice([0, 1])), "ub": 1.0 if domain == "B" else float(rng.randint(1, 4)),
                                 "domain": domain})
    for _ in range(rng.randint(2, 4)):
        domain = rng.choice("ICC")
        model["variables"].append({"obj": _magnitude(rng, 2, 6.5), "lb": 0.0,
                                   "ub": float(rng.choice([1, 100, 1000, 10000])), "domain": domain})
    walks = bruteforce.subproblem_walks(model, 0)
    if not walks:
        walks = [[]]
    values, used = _point(rng, model, [list(walk) for walk in walks])
    variables = [["x", i] for i in range(len(model["variables"]))]
    flows = [["s", 0]] + [["v", 0, v] for v in range(n - 1)]
    flows += [["e", 0, e] for e in range(len(model["graphs"][0]["edges"]))]
    for _ in range(rng.randint(2, 4)):
        # Mostly rows of two variables, so that two rows of opposite senses often hold one value
        # between them; now and then a flow beside them.
        items = rng.sample(variables, 2) + ([rng.choice(flows)] if rng.random() < 0.4 else [])
        terms = [item + [_magnitude(rng, 0, 3.7)] for item in items]
        activity = sum(_activity(model, term, values, used) for term in terms)
        sense = rng.choice(["==", "<=", ">="])
        slack = 0.0 if sense == "==" or rng.random() < 0.7 else abs(activity) * rng.uniform(0, 1e-3)
        rhs = activity + (slack if sense == "<=" else -slack)
        # Written with 7 to 10 digits, as a user copies a value (the point then misses the row by a
        # hair on either side); an equality keeps every digit.
        model["rows"].append({"terms": terms, "sense": sense,
                              "rhs": rhs if sense == "==" else float("%.*g" % (rng.randint(7, 10), rhs)),
                              "lazy": rng.random() < 0.4})
    return model
