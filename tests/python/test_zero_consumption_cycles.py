"""Cycles that consume no resource, on graphs that several subproblems share: where no walk that keeps
the resource rules can go round such a cycle again and again (it can reach the cycle, or leave it for
its target, only past a bound), the model is solved, never refused as unbounded in pricing, and its
optimum is the brute-force one over the walks the rules allow, however much the rows reward the cycle.

The walks are those of walk_rules.py; a model where a walk could repeat a cycle without end (a cycle
among the resource states that lie on some source-to-target walk) is not drawn."""

import random

import pytest

import bruteforce
import property_models
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

MAX_WALKS = 300
NUM_SEEDS = 500


def finite_walks(graph, source, target):
    """Every walk of a subproblem under the rules of walk_rules.py, or None when some walk could go
    round a cycle without end (or there are too many walks)."""
    edges = [tuple(edge) for edge in graph["edges"]]
    if walk_rules.endless_walks(edges, source, target, graph["resources"]):
        return None
    try:
        return [tuple(walk) for walk in walk_rules.enumerate_walks(edges, source, target, graph["resources"],
                                                                     limit=MAX_WALKS)]
    except walk_rules.WalkLimit:
        return None


def solve_and_check(model, walks=finite_walks):
    expected = bruteforce.optimum(model, walks=walks)
    result = property_models.solve(zerbin, model)
    failures = property_models.check(model, expected, result)
    assert not failures, "%s\nexpected %s\nsolver %s\n%s" % (failures, expected[:2], result,
                                                          property_models.snippet(model))
    return expected


# ----------------------------------------------------------------------------------------------------
# The shared graph of the report: the cycle 3 -> 4 -> 3 consumes nothing; walks 0 -> 1 reach it with at
# least 3 of the capacity 4 used and leave it for 1 only with at most 1 used, and walks 4 -> 0 may not
# come back to their source 4.

REPORTED_GRAPH = {
    "n": 5,
    "edges": [[4, 3], [3, 4], [0, 2], [1, 2], [2, 1], [2, 3], [3, 2], [4, 0]],
    "costs": [1.0, 1.0, 2.0, 4.0, 0.0, 3.0, 3.0, 1.0],
    "resources": [["E", [0, 0, 1, 2, 2, 2, 1, 2], "G", 4]],
}


def reported_model(terms):
    """The report's subproblems (4 -> 0 twice, 0 -> 1 once) and a row that rewards the cycle through
    the given terms, with a costly variable that can satisfy it instead."""
    subproblems = [{"graph": 0, "source": 4, "target": 0, "obj": 0.0, "lb": 0, "ub": 2, "domain": "I"},
                   {"graph": 0, "source": 4, "target": 0, "obj": 0.0, "lb": 0, "ub": 2, "domain": "I"},
                   {"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": 1, "ub": 1, "domain": "I"}]
    return {"graphs": [REPORTED_GRAPH], "subproblems": subproblems,
            "variables": [{"obj": 10.0, "lb": 0.0, "ub": 5.0, "domain": "I"}],
            "rows": [{"terms": terms + [("x", 0, 1.0)], "sense": ">=", "rhs": 2.0, "lazy": False}],
            "settings": {}}


@pytest.mark.parametrize("terms", [
    [("e", 0, 0, 1.0)],
    [("e", 0, 1, 1.0)],
    [("v", 0, 3, 1.0)],
    [("v", 0, 4, 1.0), ("v", 0, 3, 1.0)],
    [("e", 0, 0, 3.0), ("e", 0, 1, 2.0), ("v", 0, 2, 0.5)],
], ids=["edge 4-3", "edge 3-4", "vertex 3", "both vertices", "mixed"])
def test_the_reported_shared_graph_is_solved(terms):
    expected = solve_and_check(reported_model(terms))
    assert expected[0] == "optimal"


# ----------------------------------------------------------------------------------------------------
# Random shared graphs whose resources often consume nothing, with rows that reward vertices and
# edges (so cycles turn negative in pricing) and costly variables that can satisfy the rows instead.


def _draw_resource(rng, n, m, kind, bounds):
    consumption = [rng.choice([0, 0, 0, 1, 2, 3]) for _ in range(n if kind == "V" else m)]
    if bounds == "G":
        return [kind, consumption, "G", rng.randint(2, 5)]
    lower = [rng.randint(0, 3) for _ in range(n)]
    return [kind, consumption, "V", lower, [low + rng.randint(0, 4) for low in lower]]


# Resource layouts: each instance type of the solver that has resources (the two-resource ones are
# priced by the bucket pricer) and a general one.
LAYOUTS = [
    [("E", "G")], [("V", "G")], [("E", "V")], [("V", "V")],
    [("V", "G"), ("E", "V")], [("E", "V"), ("V", "G")], [("E", "V"), ("E", "G"), ("V", "G")],
]


def draw_model(seed):
    rng = random.Random(seed)
    while True:
        n = rng.randint(4, 6)
        edges = [[u, v] for u in range(n) for v in range(n) if u != v and rng.random() < 0.45]
        if len(edges) < 4 or max(max(e) for e in edges) != n - 1:
            continue  # the graph's vertices are 0 to its largest end point
        layout = LAYOUTS[seed % len(LAYOUTS)]
        graph = {"n": n, "edges": edges,
                 "costs": [float(rng.randint(0, 5)) for _ in edges],
                 "resources": [_draw_resource(rng, n, len(edges), kind, bounds) for kind, bounds in layout]}
        pairs = rng.sample([(s, t) for s in range(n) for t in range(n) if s != t], rng.randint(2, 3))
        subproblems = [{"graph": 0, "source": s, "target": t, "obj": 0.0, "lb": rng.choice([0, 0, 1]),
                        "ub": rng.randint(1, 2), "domain": "I"} for s, t in pairs]
        walks = [finite_walks(graph, s, t) for s, t in pairs]
        if any(w is None for w in walks) or not any(walks):
            continue
        rows, variables = [], []
        for _ in range(rng.randint(1, 3)):
            terms = [("v", 0, v, float(rng.randint(1, 3))) for v in rng.sample(range(n), rng.randint(1, 3))]
            terms += [("e", 0, e, float(rng.randint(1, 3))) for e in rng.sample(range(len(edges)), rng.randint(0, 2))]
            variables.append({"obj": float(rng.randint(8, 20)), "lb": 0.0, "ub": 3.0, "domain": "I"})
            rows.append({"terms": terms + [("x", len(variables) - 1, 1.0)], "sense": ">=",
                         "rhs": float(rng.randint(1, 2)), "lazy": rng.random() < 0.3})
        return {"graphs": [graph], "subproblems": subproblems, "variables": variables, "rows": rows,
                "settings": {"NumThreads": rng.randint(1, 2)}}


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_random_shared_graphs_match_brute_force(seed):
    solve_and_check(draw_model(seed))


# ----------------------------------------------------------------------------------------------------
# Graphs whose costs are at least 0 and whose rows only limit flow, where cycles that consume nothing
# repeat without end. Only branching rows can make such a cycle negative; taking a cycle out of a walk
# never raises its cost, breaks a resource window or a row, so an Integer subproblem has an optimum on
# simple paths: the oracle's walks. Pricing leaves repeated cycles out instead of calling itself
# unbounded.


def simple_walks(graph, source, target):
    edges = [tuple(e) for e in graph["edges"]]
    return [tuple(w) for w in walk_rules.enumerate_walks(edges, source, target, graph["resources"], simple=True)]



@pytest.mark.parametrize("threads", [1, 2])
def test_a_branching_row_makes_a_free_self_loop_negative(threads):
    # The root finds the optimum 4 (1-2-0 twice); branching on it makes the loop at 3 negative.
    graph = {"n": 4, "edges": [[2, 0], [1, 2], [1, 3], [3, 3], [3, 0]], "costs": [1.0, 1.0, 0.0, 5.0, 0.0],
             "resources": [["V", [0, 0, 0, 0], "V", [3, 2, 2, 2], [10, 10, 10, 6]]]}
    model = {"graphs": [graph],
             "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": 0.0, "lb": 2, "ub": 2, "domain": "I"}],
             "variables": [],
             "rows": [{"terms": [("s", 0, -2.0), ("e", 0, 4, 3.0)], "sense": "<=", "rhs": -2.0, "lazy": False}],
             "settings": {"NumThreads": threads}}
    expected = solve_and_check(model, simple_walks)
    assert expected[:2] == ("optimal", 4.0)


FLOW_LIMITED_SEEDS = 60


def draw_flow_limited_model(seed):
    """A graph with self-loops and cycles whose resources consume nothing on some vertices, costs 0 to
    5, one or two Integer subproblems with a fixed number of paths, and rows that cap vertex and edge
    flows by a share of the paths (positive flow terms in at-most rows)."""
    rng = random.Random(seed)
    while True:
        n = 5
        edges = [[u, v] for u in range(n) for v in range(n) if rng.random() < 0.5]
        if len(edges) < 4 or max(max(e) for e in edges) != n - 1:
            continue
        layout = LAYOUTS[seed % len(LAYOUTS)]
        graph = {"n": n, "edges": edges, "costs": [float(rng.randint(0, 5)) for _ in edges],
                 "resources": [_draw_resource(rng, n, len(edges), kind, bounds) for kind, bounds in layout]}
        pairs = rng.sample([(s, t) for s in range(n) for t in range(n) if s != t], rng.randint(1, 2))
        if not all(simple_walks(graph, s, t) for s, t in pairs):
            continue
        subproblems = []
        for s, t in pairs:
            count = rng.randint(2, 3)
            subproblems.append({"graph": 0, "source": s, "target": t, "obj": 0.0, "lb": count, "ub": count,
                                "domain": "I"})
        rows = []
        for _ in range(rng.randint(1, 2)):
            k = rng.randrange(len(subproblems))
            flow = (("e", 0, rng.randrange(len(edges)), float(rng.randint(2, 3))) if rng.random() < 0.5
                    else ("v", 0, rng.randrange(n), float(rng.randint(2, 3))))
            rows.append({"terms": [("s", k, -float(rng.randint(1, 2))), flow], "sense": "<=",
                         "rhs": -float(rng.randint(1, 2)), "lazy": False})
        return {"graphs": [graph], "subproblems": subproblems, "variables": [], "rows": rows,
                "settings": {"NumThreads": rng.randint(1, 2)}}


@pytest.mark.parametrize("seed", range(FLOW_LIMITED_SEEDS))
def test_random_flow_limited_graphs_match_brute_force(seed):
    solve_and_check(draw_flow_limited_model(seed), simple_walks)
