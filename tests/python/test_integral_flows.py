"""Random small routing models whose optimum may be a walk (a path that revisits a vertex), against
brute-force enumeration of walks: the node settlement by integral flows must never fail on them.

ZERBIN_WALK_SEEDS sets the number of seeds (default 150 in CI; several thousand by hand)."""

import math
import os
import random

import pytest

import bruteforce
import property_models
import walk_rules
import zerbin

SEEDS = int(os.environ.get("ZERBIN_WALK_SEEDS", "150"))


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def random_model(seed):
    rng = random.Random(seed)
    n = rng.randint(5, 7)
    pairs = [(u, v) for u in range(n - 1) for v in range(1, n) if u != v]
    edges = sorted(set(rng.sample(pairs, rng.randint(n + 2, min(len(pairs), 3 * n)))) | {(i, i + 1) for i in range(n - 1)})
    costs = [float(rng.randint(1, 9)) for _ in edges]
    consumption = [rng.randint(1, 4) for _ in range(n)]
    capacity = rng.randint(8, 12)
    rows = []
    for _ in range(rng.randint(1, 2)):
        if rng.random() < 0.5:
            rows.append(("vertex", rng.randrange(1, n - 1), rng.randint(1, 2)))
        else:
            rows.append(("edge", rng.randrange(len(edges)), 1))
    return n, edges, costs, consumption, capacity, rows


def brute_force(n, edges, costs, consumption, capacity, rows):
    """Least cost over walks 0 -> n-1 that never re-enter 0 nor leave n-1, within the resource."""
    best = None
    for walk in walk_rules.enumerate_walks(edges, 0, n - 1, [("V", consumption, "G", capacity)]):
        leaving = [0] * n
        count = [0] * len(edges)
        for e in walk:
            leaving[edges[e][0]] += 1
            count[e] += 1
        if all((leaving[i] if kind == "vertex" else count[i]) >= rhs for kind, i, rhs in rows):
            cost = sum(costs[e] for e in walk)
            best = cost if best is None else min(best, cost)
    return best


def solve(n, edges, costs, consumption, capacity, rows):
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    g = m.addGraph(costs, edges, [("V", consumption, "G", capacity)])
    m.addSubproblem(g, 0, n - 1, 0.0, 1.0, 1.0, "B")
    for kind, i, rhs in rows:
        m += (g.vertices[i] if kind == "vertex" else g.edges[i]) >= rhs
    if not m.solve():
        return None
    return m.getSolution().cost


def test_walk_through_a_vertex_twice():
    E = [(0, 2), (0, 3), (0, 4), (0, 6), (1, 3), (1, 4), (1, 6), (3, 2), (3, 5), (4, 1), (4, 3), (4, 6), (5, 1),
         (5, 3), (5, 4), (0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 6)]
    C = [8, 5, 9, 9, 2, 8, 8, 7, 8, 8, 1, 2, 8, 7, 6, 4, 1, 8, 5, 8, 6]
    rows = [("vertex", 4, 1), ("edge", 10, 1)]
    model = (7, E, [float(c) for c in C], [2, 1, 4, 1, 1, 2, 4], 10, rows)
    assert brute_force(*model) == 17
    assert solve(*model) == pytest.approx(17.0)


@pytest.mark.parametrize("seed", range(SEEDS))
def test_random_walk_models_match_brute_force(seed):
    model = random_model(seed)
    expected = brute_force(*model)
    got = solve(*model)
    if expected is None:
        assert got is None
    else:
        assert got == pytest.approx(expected, abs=1e-6)


# Three integer subproblems on one graph (two of them from vertex 3), where node settlement must
# split flows that the subproblems share: with a resource, or resource-free with rows that only
# limit flow. Oracle: bruteforce.optimum over every walk.
SHARED_EDGES = [(1, 0), (1, 2), (2, 1), (3, 1), (3, 2)]


def shared_graph_model(resources, row, min_col_inactivity):
    def sub(source, target, obj, lb, ub):
        return {"graph": 0, "source": source, "target": target, "obj": obj, "lb": lb, "ub": ub, "domain": "I"}

    return {"graphs": [{"n": 4, "edges": SHARED_EDGES, "costs": [1.0] * 5, "resources": resources}],
            "subproblems": [sub(3, 1, 1.0, 1.0, 1.0), sub(2, 0, 3.0, 0.0, 2.0), sub(3, 2, 0.0, 0.0, 3.0)],
            "variables": [],
            "rows": [{"terms": [["s", 2, 2.0]], "sense": ">=", "rhs": 3.0, "lazy": False},
                     {"terms": [["s", 1, 1.0]], "sense": "==", "rhs": 1.0, "lazy": True}, row],
            "settings": dict(property_models.DEFAULT_SETTINGS, Master_MinColInactity=min_col_inactivity)}


def flow_row(sign, sense, rhs):
    return {"terms": [["e", 0, 2, sign * 1.0], ["v", 0, 1, sign * 0.5]], "sense": sense, "rhs": sign * rhs,
            "lazy": False}


@pytest.mark.parametrize("min_col_inactivity", [0, 3])
@pytest.mark.parametrize("resources, row", [
    ([("E", [1] * 5, "G", 3)], flow_row(1, ">=", 3.0)),
    ([("E", [1] * 5, "G", 3)], flow_row(1, ">=", 4.0)),
    ([("V", [1] * 4, "G", 3)], flow_row(1, ">=", 2.0)),
    ([("E", [1] * 5, "V", [0] * 4, [5] * 4)], flow_row(1, ">=", 3.0)),
    ([], flow_row(1, "<=", 0.0)),
    ([], flow_row(1, "<=", 1.0)),
    ([], flow_row(-1, ">=", 0.5)),
    ([], flow_row(-1, ">=", 3.0)),
])
def test_three_integer_subproblems_on_one_graph(resources, row, min_col_inactivity):
    model = shared_graph_model(resources, row, min_col_inactivity)
    expected, result, failures = property_models.run_one(zerbin, model)
    assert failures == [], (expected[:2], result)


def stored_solutions(m):
    return [{"cost": s.cost, "variables": {v.variable.id: v.x for v in s.variables},
             "paths": [{"sub": p.subproblem.id, "x": p.x, "edges": [e.id for e in p.edges]} for p in s.paths]}
            for s in m.getSolutions()]


def repeated_binary_walks(description, solution):
    uses = {}
    for path in solution["paths"]:
        if description["subproblems"][path["sub"]]["domain"] == "B":
            key = (path["sub"], tuple(path["edges"]))
            uses[key] = uses.get(key, 0) + round(path["x"])
    return [key for key, count in uses.items() if count > 1]


# A Binary and an Integer subproblem share a graph with a loop at vertex 3; the row asks
# 2*(departures from 3) + 3*(Integer paths) = 13.
SHARED_LOOP = {
    "graphs": [{"n": 4, "edges": [[0, 1], [3, 3], [0, 3], [3, 1]], "costs": [6.0, 3.0, 5.0, -1.0],
                "resources": [["E", [3, 1, 2, 2], "G", 8]]}],
    "subproblems": [{"graph": 0, "source": 0, "target": 1, "obj": 3.0, "lb": 2.0, "ub": math.inf, "domain": "B"},
                    {"graph": 0, "source": 0, "target": 1, "obj": 3.0, "lb": 1.0, "ub": 5.0, "domain": "I"}],
    "variables": [{"obj": 0.0, "lb": -1.0, "ub": math.inf, "domain": "I"}],
    "rows": [{"terms": [["v", 0, 3, -2.0], ["s", 1, -3.0]], "sense": "==", "rhs": -13.0, "lazy": False}],
    "settings": {"NumThreads": 1},
}


@pytest.mark.parametrize("threads", [1, 2])
def test_every_stored_solution_keeps_the_domains(threads):
    # A walk that settled a node once entered the pool a second time, and an LP solution then used
    # the Binary subproblem's walk 0-3-1 twice: the second-best stored solution listed it twice.
    expected = bruteforce.optimum(SHARED_LOOP)
    assert expected[0] == "optimal"
    m = property_models.build(zerbin, SHARED_LOOP, dict(SHARED_LOOP["settings"], NumThreads=threads))
    assert m.solve() is True
    solutions = stored_solutions(m)
    assert solutions[0]["cost"] == pytest.approx(expected[1], abs=1e-6)
    for solution in solutions:
        assert property_models.check_solution(SHARED_LOOP, solution) == [], solution
        assert repeated_binary_walks(SHARED_LOOP, solution) == [], solution


# A Binary subproblem alone on its graph, with loops that each fit into some walk but not all into
# one: an integral flow must be split into distinct walks that keep the resources. Oracle:
# bruteforce.optimum over every walk (a resource grows on every edge, so walks are finite).
def binary_loops_model(costs, vertex_consumption, edge_consumption, capacity, rhs):
    edges = [(1, 2), (2, 3), (3, 4), (0, 1), (2, 2), (3, 2)]
    return {"graphs": [{"n": 5, "edges": edges, "costs": costs,
                        "resources": [("V", vertex_consumption, "G", capacity),
                                      ("E", edge_consumption, "G", capacity)]}],
            "subproblems": [{"graph": 0, "source": 0, "target": 4, "obj": 0.0, "lb": 0.0, "ub": math.inf,
                             "domain": "B"}],
            "variables": [],
            "rows": [{"terms": [("v", 0, 2, 1.0)], "sense": ">=", "rhs": rhs, "lazy": False}],
            "settings": {"NumThreads": 2}}


def check_distinct_binary_walks(model, result):
    assert "exception" not in result, result
    walks = [tuple(p["edges"]) for p in result["paths"]]
    assert len(set(walks)) == len(walks) and all(p["x"] == pytest.approx(1.0) for p in result["paths"]), walks


def test_binary_flow_with_loops_in_different_walks():
    model = binary_loops_model([9.0, 1.0, 0.0, 0.0, 8.0, 2.0], [1, 1, 1, 2, 3], [1, 1, 2, 0, 1, 3], 8, 3.177917)
    expected, result, failures = property_models.run_one(zerbin, model)
    assert expected[:2] == ("optimal", 31.0)
    assert failures == [], (expected[:2], result)
    check_distinct_binary_walks(model, result)


@pytest.mark.parametrize("seed", range(40))
def test_random_binary_flows_with_loops(seed):
    rng = random.Random(seed)
    model = binary_loops_model([float(rng.randint(0, 9)) for _ in range(6)],
                               [rng.randint(1, 3) for _ in range(5)], [rng.randint(0, 3) for _ in range(6)],
                               rng.randint(7, 10), rng.randint(2, 4) + rng.choice([0.0, 0.177917, 0.5]))
    expected, result, failures = property_models.run_one(zerbin, model)
    assert failures == [], (expected[:2], result)
    if result.get("found"):
        check_distinct_binary_walks(model, result)
