"""Models with an Integer or Binary subproblem and a Continuous one on the same graph, with rows on the
items both may use, for test_shared_graph_models.py and bench/property_run.py style long runs.

Such a row mixes the integral flow through an item with continuous paths; the integral flow alone
is what a branch must move. The family draws small graphs with resources (so that the walks are
finitely many), one integral and one continuous subproblem with random ends on the one graph, a
master variable now and then, and one to three rows on vertices and edges (and now and then a
subproblem total or the variable), their coefficients ordinary (1 to 3) or large (1e5 to 5e6) beside
ordinary ones. The oracle is bruteforce.optimum over every enumerated walk (property_models.answers).

The fixed models are small ordinary ones where a fraction lay in the integral paths' flow through
an item that the continuous subproblem's walks may use too; their optima come from the oracle.

draw_spans draws a row of a span from 2.5e6 to 1e7 that ties the integral flow through an item to
a continuous flow: `M*flow(a) - c*flow(b) == M*k - c*f`, met by a drawn point where a carries k
units and b carries f. Each unit of b costs, so the LP takes a little less than k through a,
(c*f - c*f')/M off its integer: below the LP's feasibility tolerance from M = 3e6 on where f and f'
differ by a unit or less.

draw_equality_rows draws models like two that once branched without end: a line of vertices with
chords and one global resource, an Integer subproblem beside one or two Continuous ones, three
equality rows met exactly by a drawn point, each of a vertex flow of 1e5 to 3e6 (mostly a
subproblem's source) beside a small edge flow of four decimals, and now and then an Integer variable
at or next to its upper bound tied to an edge flow by a fourth. The LP may take the Integer paths'
count a few 1e-6 or 1e-12 off its integer, which a branch must cut off for the tree to end.

draw_vertex_rows draws an equality row and a `<=` row, each of a big vertex flow beside a small edge
flow, `K*flow(v) - c*flow(e)` with K from 1.5e5 to 5e6, both met exactly by a drawn point of an
Integer subproblem in [1, 2 or 3] and a Continuous one of at least one path on the one graph. A point
that misses the rows by a violation of about 1/K on a subproblem's least number of paths lies within
the LP's feasibility tolerance, while the columns that meet them exactly may still be missing."""

import math
import random
from fractions import Fraction

import bruteforce
import documented_refusals
import property_models

INF = math.inf
LARGE = (1e5, 8e5, 2e6, 3e6, 5e6)
# The large coefficients of draw_spans.
SPANS = (2.5e6, 3e6, 4e6, 5e6, 6e6, 7.5e6, 1e7)
# The range of draw_vertex_rows' vertex coefficients, and its small edge coefficients (dyadic, so that
# the right-hand sides through a point of halves are exact).
VERTEX_ROW_RANGE = (150000, 5000000)
SMALL_EDGE_COEFFICIENTS = (0.25, 0.5, 1.0, 1.5, 2.0)
# draw_equality_rows: the range of the vertex coefficients, and of the edge coefficients' magnitudes
# (four decimals, so that the right-hand side through a point of halves is a short decimal).
EQUALITY_VERTEX_RANGE = (100000, 3000000)
EQUALITY_EDGE_RANGE = (0.25, 2.5)
EQUALITY_ROWS = 3


def judge(zerbin, name, model):
    """(expected, result) of a solve that gives one of the oracle's answers (property_models.answers
    with the checks of property_models.check_answers); fails the calling test otherwise. The
    documented edge endings that property_models.answers also lists for such models are not taken
    here: they are the fault."""
    import pytest

    expected = [answer for answer in property_models.answers(model)
                if answer[0] not in documented_refusals.EDGE_TEXTS]
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    if failures:
        pytest.fail("%s: %s\nexpected %s\nsolver %s\n%s" % (
            name, failures, expected[0][:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
            property_models.snippet(model)), pytrace=False)
    return expected, result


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


def eleven_edges(big=3e6):
    """An Integer subproblem 1 -> 0 in [1, 3] at objective 0 and a Continuous one 0 -> 2 in [1, 2] at
    objective 0.5 on one graph of 11 edges with vertex windows, `1.5*flow(v0) + 0.5*n1 + 0.5*n0 >=
    4.93301270189` and `-flow(e1) + big*flow(v1) == 3*big - 2`: three walks 1-3-0 (flow 3 through
    vertex 1) and two walks 0-5-2 (flow 2 through edge 1), cost 17. The LP takes 3 - 0.2835/big
    walks 1-3-0, within 1e-7 of 3 from big = 3e6 on."""
    graph = {"n": 6, "edges": [[0, 4], [5, 2], [5, 1], [1, 3], [4, 3], [2, 5], [0, 5], [2, 4], [3, 1], [3, 0], [3, 2]],
             "costs": [2.0, 5.0, 2.0, 0.0, 5.0, 5.0, 3.0, 0.0, 1.0, 0.0, 3.0],
             "resources": [["E", [3, 1, 2, 3, 3, 2, 3, 3, 1, 3, 1], "V", [0, 2, 3, 3, 2, 1], [8, 5, 5, 8, 6, 6]]]}
    return _model(graph,
                  [{"graph": 0, "source": 1, "target": 0, "obj": 0.0, "lb": 1.0, "ub": 3.0, "domain": "I"},
                   {"graph": 0, "source": 0, "target": 2, "obj": 0.5, "lb": 1.0, "ub": 2.0, "domain": "C"}],
                  [],
                  [{"terms": [["v", 0, 0, 1.5], ["s", 0, 0.5], ["s", 1, 0.5]], "sense": ">=", "rhs": 4.93301270189},
                   {"terms": [["e", 0, 1, -1.0], ["v", 0, 1, big]], "sense": "==", "rhs": 3 * big - 2}],
                  {"NumThreads": 1})


def vertex_rows_met_exactly(k1=2674307.0, k2=4988392.0):
    """Six vertices, a global resource (each edge 1, bound 6); an Integer subproblem 1 -> 5 in [1, 3]
    and a Continuous one 0 -> 4 in [1, 4], both of objective 1; x0 Integer [0, 100] of cost 0.5 in no
    row; `-0.5*flow(e5) + k1*flow(v2) == 2*k1 - 0.5` and `-0.5*flow(e2) + k2*flow(v4) <= k2 - 1`, met
    exactly at 9.5 by one path 1-2-3-4-5 and one path 0-2-3-4 (the LP's first columns miss them by
    1/k2 on the Integer subproblem's least number of paths)."""
    graph = {"n": 6, "edges": [[0, 1], [1, 2], [2, 3], [3, 4], [4, 5], [0, 2], [0, 3], [0, 5], [2, 4]],
             "costs": [0.5, 1.0, 1.0, 0.5, 3.0, 0.5, 0.0, 0.5, 0.5], "resources": [["E", [1] * 9, "G", 6]]}
    return _model(graph,
                  [{"graph": 0, "source": 1, "target": 5, "obj": 1.0, "lb": 1.0, "ub": 3.0, "domain": "I"},
                   {"graph": 0, "source": 0, "target": 4, "obj": 1.0, "lb": 1.0, "ub": 4.0, "domain": "C"}],
                  [{"obj": 0.5, "lb": 0.0, "ub": 100.0, "domain": "I"}],
                  [{"terms": [["e", 0, 5, -0.5], ["v", 0, 2, k1]], "sense": "==", "rhs": 2 * k1 - 0.5},
                   {"terms": [["e", 0, 2, -0.5], ["v", 0, 4, k2]], "sense": "<=", "rhs": k2 - 1}])


FIXED = {
    "two edge resources": two_edge_resources,
    "vertex windows": vertex_windows,
    "vertex windows, 8e5": lambda: vertex_windows(8e5),
    "vertex windows, 2e6": lambda: vertex_windows(2e6),
    "vertex windows, 3e6": lambda: vertex_windows(3e6),
    "vertex windows, Binary": lambda: vertex_windows(domain="B"),
    "Binary, two big rows": binary_big_rows,
    "eleven edges, 2e6": lambda: eleven_edges(2e6),
    "eleven edges, 3e6": eleven_edges,
    "eleven edges, 5e6": lambda: eleven_edges(5e6),
    "eleven edges, 1e7": lambda: eleven_edges(1e7),
    "vertex rows met exactly": vertex_rows_met_exactly,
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


def _activity(model, point, item):
    """The flow through a vertex or an edge at a point [(subproblem, walk, value)]."""
    return sum(value * bruteforce.term_activity(model, k, walk, list(item) + [1]) for k, walk, value in point)


def draw_spans(seed):
    """One model of the span family (see the module's text): draw's graph and subproblems, at most one
    ordinary row, and the row of a large span through a drawn point."""
    rng = random.Random(seed)
    while True:
        model = draw(rng.randrange(1 << 30))
        model["variables"] = []
        model["rows"] = [row for row in model["rows"][:rng.randint(0, 1)]
                         if not any(term[0] == "x" or abs(term[-1]) > 3 for term in row["terms"])]
        integral, continuous = model["subproblems"]
        continuous["lb"] = 0.0
        try:
            walks = [bruteforce.subproblem_walks(model, k) for k in (0, 1)]
        except (bruteforce.OracleLimit, ValueError):
            continue
        if not walks[0] or not walks[1] or integral["ub"] < 1:
            continue
        # The point: k integral walks (distinct ones for a Binary subproblem), a continuous flow of
        # halves and quarters over one or two walks.
        k = rng.randint(max(1, int(integral["lb"])), int(integral["ub"]))
        if integral["domain"] == "B":
            if k > len(walks[0]):
                continue
            point = [(0, walk, 1) for walk in rng.sample(walks[0], k)]
        else:
            point = [(0, rng.choice(walks[0]), 1) for _ in range(k)]
        total = rng.choice([0.5, 1.0, 1.25, 2.0, 2.5])
        if total > continuous["ub"]:
            total = continuous["ub"]
        parts = [total] if rng.random() < 0.6 else [total / 2, total / 2]
        point += [(1, rng.choice(walks[1]), part) for part in parts]
        n = model["graphs"][0]["n"]
        items = [("v", 0, v) for v in range(n)] + [("e", 0, e) for e in range(len(model["graphs"][0]["edges"]))]
        through = [item for item in items if _activity(model, point[:k], item) > 0]
        carried = [item for item in items if _activity(model, point[k:], item) > 0]
        if not through or not carried:
            continue
        a, b = rng.choice(through), rng.choice(carried)
        if a == b:
            continue
        big = rng.choice(SPANS)
        c = float(rng.choice([1, 1, 2, 3]))
        rhs = big * _activity(model, point, a) - c * _activity(model, point, b)
        sense = rng.choice(["==", "==", ">=", "<="])
        model["rows"].append({"terms": [list(a) + [big], list(b) + [-c]], "sense": sense, "rhs": rhs,
                              "lazy": rng.random() < 0.3})
        # Each unit of the continuous flow costs something.
        continuous["obj"] = float(rng.choice([0.5, 1, 3]))
        return model


def _vertex_row(rng, model, point, vertices, edges, sense):
    """`K*flow(v) - c*flow(e)` through the point: v among `vertices`, e among `edges`."""
    v, e = rng.choice(vertices), rng.choice(edges)
    big = float(rng.randint(*VERTEX_ROW_RANGE))
    small = rng.choice(SMALL_EDGE_COEFFICIENTS)
    rhs = big * _activity(model, point, v) - small * _activity(model, point, e)
    return {"terms": [list(e) + [-small], list(v) + [big]], "sense": sense, "rhs": rhs, "lazy": rng.random() < 0.2}


def draw_vertex_rows(seed):
    """One model of the vertex-row family (see the module's text): half of them on
    vertex_rows_met_exactly's graph, its costs and coefficients drawn, the others on draw's graphs."""
    rng = random.Random(seed)
    if rng.random() < 0.5:
        k1, k2 = (float(rng.randint(*VERTEX_ROW_RANGE)) for _ in range(2))
        small = rng.choice(SMALL_EDGE_COEFFICIENTS)
        model = vertex_rows_met_exactly(k1, k2)
        model["graphs"][0]["costs"] = [rng.choice([0.0, 0.5, 1.0, 2.0, 3.0]) for _ in model["graphs"][0]["costs"]]
        model["rows"][0]["terms"][0][-1] = -small
        model["rows"][0]["rhs"] = 2 * k1 - small
        model["rows"][1]["terms"][0][-1] = -small
        model["rows"][1]["rhs"] = k2 - 2 * small
        return model
    while True:
        model = draw(rng.randrange(1 << 30))
        integral, continuous = model["subproblems"]
        integral.update(domain="I", lb=1.0, ub=float(rng.choice([2, 3])), obj=float(rng.randint(0, 2)))
        continuous.update(lb=1.0, ub=float(rng.choice([2, 3, 4])), obj=float(rng.randint(0, 2)))
        model["variables"] = [{"obj": 0.5, "lb": 0.0, "ub": 100.0, "domain": "I"}] if rng.random() < 0.5 else []
        try:
            walks = [bruteforce.subproblem_walks(model, k) for k in (0, 1)]
        except (bruteforce.OracleLimit, ValueError):
            continue
        if not walks[0] or not walks[1]:
            continue
        # The point: one to two integral walks and a continuous flow of one or one and a half over
        # one or two walks.
        k = rng.randint(1, min(2, int(integral["ub"])))
        point = [(0, rng.choice(walks[0]), 1) for _ in range(k)]
        total = rng.choice([1.0, 1.0, 1.5])
        parts = [total] if rng.random() < 0.6 else [total / 2, total / 2]
        point += [(1, rng.choice(walks[1]), part) for part in parts]
        # The equality row on a vertex that both parts pass, the `<=` row on one that the integral
        # walks pass; each beside an edge that the continuous part uses.
        n = model["graphs"][0]["n"]
        shared = [("v", 0, v) for v in range(n)
                  if _activity(model, point[:k], ("v", 0, v)) > 0 and _activity(model, point[k:], ("v", 0, v)) > 0]
        integral_only = [("v", 0, v) for v in range(n) if _activity(model, point[:k], ("v", 0, v)) > 0]
        edges = [("e", 0, e) for e in range(len(model["graphs"][0]["edges"]))
                 if _activity(model, point[k:], ("e", 0, e)) > 0]
        if not shared or not edges:
            continue
        model["rows"] = [_vertex_row(rng, model, point, shared, edges, "=="),
                         _vertex_row(rng, model, point, integral_only, edges, "<=")]
        return model


def _line_with_chords(rng):
    """Five to seven vertices in a line 0-1-...-(n-1) with a few chords forward, costs of halves, and
    one global resource that each edge consumes once (the walks are the paths of this acyclic graph)."""
    n = rng.randint(5, 7)
    edges = [[v, v + 1] for v in range(n - 1)]
    chords = [[u, v] for u in range(n) for v in range(u + 2, n)]
    edges += sorted(rng.sample(chords, rng.randint(2, min(len(chords), n + 2))))
    costs = [rng.choice([0.0, 0.5, 1.0, 2.0, 3.0]) for _ in edges]
    return {"n": n, "edges": edges, "costs": costs, "resources": [["E", [1] * len(edges), "G", n + 1]]}


def _exact_rhs(terms):
    """The right-hand side that terms [(coefficient, activity)] meet exactly, as the nearest double
    to the exact decimal (its shortest text is that decimal)."""
    return float(sum(Fraction(str(coefficient)) * Fraction(value) for coefficient, value in terms))


def draw_equality_rows(seed):
    """One model of the equality-rows family (see the module's text)."""
    rng = random.Random(seed)
    while True:
        graph = _line_with_chords(rng)
        n = graph["n"]
        ends = [(s, t) for s in range(n) for t in range(s + 1, n)]
        obj, lb, ub = float(rng.choice([0, 0, 1])), float(rng.choice([0, 1])), float(rng.choice([2, 3, 4]))
        source, target = rng.choice(ends)
        integral = {"graph": 0, "source": source, "target": target, "obj": obj, "lb": lb, "ub": ub, "domain": "I"}
        subproblems = [integral]
        for _ in range(rng.choice([1, 1, 2])):
            s, t = rng.choice(ends)
            subproblems.append({"graph": 0, "source": s, "target": t, "obj": float(rng.choice([0, 1, 2])),
                                "lb": rng.choice([0.0, 0.5, 1.0]), "ub": rng.choice([1.5, 2.0, 3.0]), "domain": "C"})
        model = _model(graph, subproblems, [], [])
        try:
            walks = [bruteforce.subproblem_walks(model, k) for k in range(len(subproblems))]
        except (bruteforce.OracleLimit, ValueError):
            continue
        if not all(walks):
            continue
        # The point: one or two integral walks, and 1 or 1.5 on one walk of each continuous subproblem.
        point = [(0, rng.choice(walks[0]), 1) for _ in range(rng.randint(max(1, int(integral["lb"])), 2))]
        for k in range(1, len(subproblems)):
            amount = max(subproblems[k]["lb"], min(rng.choice([1.0, 1.0, 1.5]), subproblems[k]["ub"]))
            point.append((k, rng.choice(walks[k]), amount))
        vertices = [("v", 0, v) for v in range(n) if _activity(model, point, ("v", 0, v)) > 0]
        edges = [("e", 0, e) for e in range(len(graph["edges"])) if _activity(model, point, ("e", 0, e)) > 0]
        if not vertices or not edges:
            continue
        # Mostly on a subproblem's source, whose flow is that subproblem's number of paths and more.
        sources = [("v", 0, sub["source"]) for sub in subproblems]
        for _ in range(EQUALITY_ROWS):
            v, e = rng.choice(sources if rng.random() < 0.75 else vertices), rng.choice(edges)
            big = float(rng.randint(*EQUALITY_VERTEX_RANGE))
            small = round(rng.uniform(*EQUALITY_EDGE_RANGE), 4) * rng.choice([1, -1])
            terms = [(small, _activity(model, point, e)), (big, _activity(model, point, v))]
            model["rows"].append({"terms": [list(e) + [small], list(v) + [big]], "sense": "==",
                                  "rhs": _exact_rhs(terms), "lazy": False})
        if rng.random() < 0.5:
            # An Integer variable at or next to its upper bound, tied to an edge flow.
            value = rng.choice([98, 99, 100])
            model["variables"].append({"obj": 0.5, "lb": 0.0, "ub": 100.0, "domain": "I"})
            a, e = rng.choice([-1.5, -1.0, 1.0, 2.0]), rng.choice(edges)
            terms = [(a, value), (-1.0, _activity(model, point, e))]
            model["rows"].append({"terms": [["x", 0, a], list(e) + [-1.0]], "sense": "==",
                                  "rhs": _exact_rhs(terms), "lazy": False})
        return model
