"""Models with an Integer or Binary subproblem and a Continuous one on the same graph, with rows on the
items both may use, for test_shared_graph_models.py and bench/property_run.py style long runs.

Such a row mixes the integral flow through an item with continuous paths; the integral flow alone
is what a branch must move. The family draws small graphs with resources (so that the walks are
finitely many), one integral and one continuous subproblem with random ends on the one graph, a
master variable now and then, and one to three rows on vertices and edges (and now and then a
subproblem total or the variable), their coefficients ordinary (1 to 3) or large (1e5 to 5e6) beside
ordinary ones. The oracle is bruteforce.optimum over every enumerated walk (property_models.answers).

The fixed models are small ordinary ones where a fraction lay in the integral paths' flow through
an item that the continuous subproblem's walks may use too; their optima come from the oracle."""

import math
import random

import property_models

INF = math.inf
LARGE = (1e5, 8e5, 2e6, 3e6, 5e6)


def _model(graph, subproblems, variables, rows, settings=None):
    return {"graphs": [graph], "subproblems": subproblems, "variables": variables,
            "rows": [dict(row, lazy=row.get("lazy", False)) for row in rows], "settings": settings or {}}


def two_edge_resources():
    """Five vertices, two edge resources of global bounds; an Integer subproblem 1 -> 3 in [1, 2], a
    Continuous one 0 -> 4 in [1, 3] of objective 4, and two rows on vertices and edges both use."""
    graph = {"n": 5, "edges": [[2, 3], [1, 2], [1, 3], [3, 4], [1, 0], [4, 0], [1, 4], [0, 1]],
             "costs": [3.0, 0.0, 1.0, 4.0, -1.0, 8.0, 3.0, 6.0],
             "resources": [["E", [1, 3, 1, 1, 2, 3, 3, 2], "G", 6], ["E", [2, 1, 3, 2, 3, 1, 2, 1], "G", 4]]}
    return _model(graph,
                  [{"graph": 0, "source": 1, "target": 3, "obj": 0.0, "lb": 1.0, "ub": 2.0, "domain": "I"},
                   {"graph": 0, "source": 0, "target": 4, "obj": 4.0, "lb": 1.0, "ub": 3.0, "domain": "C"}],
                  [{"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": "I"}],
                  [{"terms": [["v", 0, 1, -2.0], ["v", 0, 3, 1.0], ["e", 0, 5, 3.0], ["e", 0, 1, -3.0]],
                    "sense": ">=", "rhs": -10.0},
                   {"terms": [["v", 0, 3, 1.0], ["e", 0, 2, -3.0], ["e", 0, 6, -1.0], ["e", 0, 4, -3.0]],
                    "sense": "==", "rhs": -6.0}])


def vertex_windows(big=5e6, domain="I"):
    """Six vertices with windows on one edge resource; an integral subproblem 4 -> 2 in [1, 2] whose
    walks are 4-5-1-2 (cost 4) and 4-2 (cost 3), a Continuous one 0 -> 5 in [0, 1] that never
    takes edge 5, and `big*flow(edge 5) - x >= 0.05` with x Continuous of cost 0.5: the LP takes a
    flow of about 1/big on the dearer walk."""
    graph = {"n": 6,
             "edges": [[3, 5], [5, 1], [0, 2], [2, 4], [0, 5], [1, 2], [4, 5], [4, 1], [4, 2], [2, 1], [5, 4],
                       [1, 5], [1, 3], [3, 2], [0, 4]],
             "costs": [0.0, 0.0, 1.0, 0.0, 0.0, 2.0, 2.0, 1.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0],
             "resources": [["E", [2, 1, 3, 2, 2, 3, 1, 3, 2, 2, 2, 3, 1, 3, 1], "V", [0, 0, 1, 0, 0, 1],
                            [3, 2, 7, 1, 2, 4]]]}
    return _model(graph,
                  [{"graph": 0, "source": 4, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 2.0, "domain": domain},
                   {"graph": 0, "source": 0, "target": 5, "obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "C"}],
                  [{"obj": 0.5, "lb": 0.0, "ub": 100.0, "domain": "C"}],
                  [{"terms": [["e", 0, 5, big], ["x", 0, -1.0]], "sense": ">=", "rhs": 0.05}])


def binary_big_rows():
    """The vertex-windows graph with a Binary subproblem and the rows `-1e6*flow(e4) - 10*x0 <= 1` and
    `1e5*flow(e6) - flow(v3) + x0 >= 0.05`."""
    model = vertex_windows(domain="B")
    model["rows"] = [{"terms": [["e", 0, 4, -1e6], ["x", 0, -10.0]], "sense": "<=", "rhs": 1.0, "lazy": False},
                     {"terms": [["e", 0, 6, 1e5], ["v", 0, 3, -1.0], ["x", 0, 1.0]], "sense": ">=", "rhs": 0.05,
                      "lazy": False}]
    return model


FIXED = {
    "two edge resources": two_edge_resources,
    "vertex windows": vertex_windows,
    "vertex windows, 8e5": lambda: vertex_windows(8e5),
    "vertex windows, 2e6": lambda: vertex_windows(2e6),
    "vertex windows, 3e6": lambda: vertex_windows(3e6),
    "vertex windows, Binary": lambda: vertex_windows(domain="B"),
    "Binary, two big rows": binary_big_rows,
}


def _draw_graph(rng):
    """A graph of 4 to 6 vertices with resources (property_models' drawing, never resource-free)."""
    while True:
        graph = property_models._draw_graph(rng)
        if graph["resources"]:
            return graph


def _coefficient(rng, large):
    if large:
        return rng.choice(LARGE) * rng.choice([1, -1])
    return float(rng.choice([-3, -2, -1, 1, 2, 3]))


def draw(seed):
    """One model of the family: an Integer or Binary subproblem and a Continuous one on one graph, the
    rows on items of that graph (the settings drawn as property_models draws them)."""
    rng = random.Random(seed)
    graph = _draw_graph(rng)
    n = graph["n"]
    ends = [(s, t) for s in range(n) for t in range(n) if s != t]
    integral_ends, continuous_ends = rng.choice(ends), rng.choice(ends)
    domain = rng.choice("IIB")
    subproblems = [
        {"graph": 0, "source": integral_ends[0], "target": integral_ends[1], "obj": float(rng.randint(-2, 4)),
         "lb": float(rng.choice([0, 1, 1])), "ub": float(rng.choice([1, 2, 2])), "domain": domain},
        {"graph": 0, "source": continuous_ends[0], "target": continuous_ends[1], "obj": float(rng.randint(-3, 4)),
         "lb": float(rng.choice([0, 0, 1])), "ub": float(rng.choice([1, 2, 3])), "domain": "C"}]
    variables = []
    if rng.random() < 0.6:
        variables.append({"obj": rng.choice([0.5, 1.0, 3.0]), "lb": 0.0, "ub": rng.choice([1.0, 100.0]),
                          "domain": rng.choice("CCI")})
    items = [["v", 0, v] for v in range(n)] + [["e", 0, e] for e in range(len(graph["edges"]))]
    rows = []
    large = rng.random() < 0.5
    for r in range(rng.randint(1, 3)):
        terms = [list(item) + [_coefficient(rng, large and k == 0)]
                 for k, item in enumerate(rng.sample(items, rng.randint(1, 3)))]
        if rng.random() < 0.2:
            terms.append(["s", rng.randint(0, 1), _coefficient(rng, False)])
        if variables and rng.random() < 0.5:
            terms.append(["x", 0, _coefficient(rng, False)])
        sense = rng.choice(property_models.SENSES)
        rhs = rng.choice([-2.0, 0.0, 0.05, 1.0, 2.0])
        rows.append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": rng.random() < 0.2})
    return _model(graph, subproblems, variables, rows, property_models.draw_settings(rng))
