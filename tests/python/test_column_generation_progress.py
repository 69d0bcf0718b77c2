"""Column generation ends, and ends right: retirement of idle columns and lazy rows must not let
them come straight back while the LP objective stands still, a pricer that offers only columns the
LP already holds ends the node's column generation instead of repeating itself, and a Binary
subproblem uses each distinct path at most once. Each of these once ran until the TimeLimit (and,
without one, forever) or gave a wrong optimum. Every solve runs under a TimeLimit so that a
regression fails instead of hanging; optima come from the brute-force oracle."""

import copy
import math
import random
import re

import pytest

import bruteforce
import oracle
import property_models
import vrptw
import vrptw_models
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

STALL = re.compile(r"Master: pricing returned only columns that the LP holds or prices non-negative, "
                   r"column generation stops at node (\d+)$")


def binary_paths_used_once(model, result):
    """Failures where a Binary subproblem's solution uses a path twice or at a value other than 1."""
    failures = []
    seen = set()
    for path in result.get("paths", []):
        if model["subproblems"][path["sub"]]["domain"] != "B":
            continue
        key = (path["sub"], tuple(path["edges"]))
        if key in seen or abs(path["x"] - 1.0) > 1e-6:
            failures.append(("Binary path used more than once", "subproblem %d: edges %s at %g"
                             % (path["sub"], path["edges"], path["x"])))
        seen.add(key)
    return failures


def run_against_oracle(model, expected=None):
    """Failures of one solve of the model against the oracle (or the given oracle answer)."""
    expected = bruteforce.optimum(model) if expected is None else expected
    result = property_models.solve(zerbin, model)
    return property_models.check(model, expected, result) + binary_paths_used_once(model, result), result


def assert_matches_oracle(model):
    """One drawn model against the oracle; one too large for it is skipped."""
    try:
        failures, result = run_against_oracle(copy.deepcopy(model))
    except bruteforce.OracleLimit:
        pytest.skip("too large for the oracle")
    assert failures == [], (result, property_models.snippet(model))


def sub(graph, source, target, obj, lb, ub, domain):
    return {"graph": graph, "source": source, "target": target, "obj": obj, "lb": lb, "ub": ub, "domain": domain}


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy}


# ----------------------------------------------------------------------------------------------------
# Retirement that cycles


AGEING_CYCLE_EDGES = [(0, 3), (0, 4), (0, 5), (1, 7), (2, 7), (3, 1), (3, 2), (3, 4), (3, 5), (3, 6), (3, 7), (4, 1),
                      (4, 5), (4, 6), (4, 7), (5, 1), (5, 3), (5, 4), (5, 6), (5, 7), (6, 1), (6, 2), (6, 3), (6, 4),
                      (6, 5), (6, 7)]
AGEING_CYCLE_COSTS = [9.0, 5.0, 1.0, 1.0, 3.0, 14.0, 13.5, 13.0, 8.5, 15.0, 9.0, 1.5, 6.0, 4.5, 5.0, 7.0, 8.0, 6.0,
                      6.0, 1.5, 4.5, 2.0, 15.0, 4.0, 6.5, 5.5]


def ageing_cycle(load, capacity, threads):
    """Columns and lazy visit rows left and re-entered the LP every 8 iterations at a node of this
    model; any one of the three ageing settings at its default solved it at once."""
    graph = {"n": 8, "edges": AGEING_CYCLE_EDGES, "costs": AGEING_CYCLE_COSTS,
             "resources": [("V", load, "G", capacity)]}
    visits = [(1, "=="), (3, "=="), (4, ">="), (5, ">="), (6, ">=")]
    return {"graphs": [graph], "subproblems": [sub(0, 0, 7, 0.0, 0.0, 3.0, "I")], "variables": [],
            "rows": [row([("v", 0, v, 1.0)], sense, 1.0, True) for v, sense in visits],
            "settings": dict(property_models.DEFAULT_SETTINGS, Master_MinColInactity=0, Master_MinRowInactity=1,
                             Pricer_MaxNumVars=2, NumThreads=threads)}


@pytest.mark.parametrize("threads", [1, 2, 4])
def test_ageing_does_not_let_columns_and_rows_cycle(threads, log_lines):
    model = ageing_cycle([0, 4, 2, 1, 2, 1, 3, 0], 8, threads)
    # The oracle needs positive consumptions: the source is left once and the target never, so
    # charging each of them 1 more against a capacity 1 larger keeps every walk.
    same_walks = ageing_cycle([1, 4, 2, 1, 2, 1, 3, 1], 9, threads)
    expected = bruteforce.optimum(same_walks)
    assert expected[:2] == ("optimal", 36.0)
    failures, _ = run_against_oracle(model, expected)
    assert failures == []
    assert [line for line in log_lines() if "TimeLimit reached" in line] == []


def draw_ageing_model(seed):
    """A routing model whose customer visits are mostly lazy rows, under drawn ageing settings that
    retire columns and lazy rows early and price few paths per iteration."""
    rng = random.Random(seed)
    n = rng.randint(6, 8)
    customers = list(range(1, n - 1))
    edges = [(0, c) for c in customers if rng.random() < 0.7] + [(c, n - 1) for c in customers if rng.random() < 0.8]
    edges += [(c, d) for c in customers for d in customers if c != d and rng.random() < 0.5]
    edges = sorted(set(edges))
    costs = [rng.randint(2, 30) / 2 for _ in edges]
    # Loads and a capacity as in a covering model; the depots' 1 keeps them positive for the oracle.
    load = [1] + [rng.randint(1, 4) for _ in customers] + [1]
    graph = {"n": n, "edges": [list(e) for e in edges], "costs": costs, "resources": [["V", load, "G", 9]]}
    rows = [row([["v", 0, c, 1.0]], rng.choice(["==", ">="]), 1.0, rng.random() < 0.85)
            for c in customers if rng.random() < 0.8]
    settings = dict(property_models.DEFAULT_SETTINGS, NumThreads=1,
                    Master_MinColInactity=rng.choice([0, 0, 1, 2]), Master_MinRowInactity=rng.choice([0, 1, 1, 2]),
                    Master_SepFreqency=rng.choice([0, 1, 1, 2]), Pricer_MaxNumVars=rng.choice([1, 2, 2, 3]))
    return {"graphs": [graph], "subproblems": [sub(0, 0, n - 1, 0.0, 0.0, float(rng.choice([2, 3, 3, 4])), "I")],
            "variables": [], "rows": rows, "settings": settings}


@pytest.mark.parametrize("seed", range(300))
def test_random_models_under_aggressive_ageing_match_brute_force(seed):
    assert_matches_oracle(draw_ageing_model(seed))


# ----------------------------------------------------------------------------------------------------
# Pricing that offers only what the LP holds


@pytest.mark.parametrize("threads", [1, 2, 4])
def test_scaled_visit_rows_end(threads, log_lines):
    # Column generation at node 2 priced the same column again and again until the TimeLimit.
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE)
    model = vrptw_models.with_scaled_visits(instance, 1e6)
    model.setParam("NumThreads", threads)
    model.setParam("TimeLimit", property_models.TIME_LIMIT)
    assert model.solve()
    best, _ = oracle.vrptw_optimum(instance)
    routes = vrptw.routes_of(model.getSolution())
    assert sorted(c for route in routes for c in route) == list(range(1, instance.customers + 1))
    assert model.getSolution().cost == pytest.approx(best, abs=0.05)
    del model
    lines = log_lines()
    assert [line for line in lines if "TimeLimit reached" in line] == []
    stalled_nodes = [STALL.search(line).group(1) for line in lines if STALL.search(line)]
    assert len(stalled_nodes) == len(set(stalled_nodes))  # once per node


# ----------------------------------------------------------------------------------------------------
# Binary subproblems: each distinct path at most once


ONE_EDGE = {"n": 2, "edges": [(0, 1)], "costs": [1.0], "resources": []}
TWO_ROUTES = {"n": 3, "edges": [(0, 1), (1, 2), (0, 2)], "costs": [0.5, 0.5, 2.0], "resources": []}
LADDER = {"n": 5, "edges": [(0, 1), (0, 2), (1, 2), (1, 3), (2, 3), (2, 4), (3, 4), (0, 4)],
          "costs": [1.0, 2.0, 0.5, 2.0, 1.0, 4.0, 1.0, 6.0], "resources": []}
# Walks may repeat vertex 1 through the cycle 1 -> 2 -> 1 while the load allows.
CYCLE = {"n": 4, "edges": [(0, 1), (1, 2), (2, 1), (1, 3), (2, 3)], "costs": [1.0, 1.0, 1.0, 2.0, 2.5],
         "resources": [("V", [1, 1, 1, 1], "G", 5)]}


def with_resource(graph):
    return dict(graph, resources=[("E", [1] * len(graph["edges"]), "G", len(graph["edges"]))])


LAYOUTS = {"one edge": ONE_EDGE, "two routes": TWO_ROUTES, "two routes with a resource": with_resource(TWO_ROUTES),
           "ladder": LADDER, "ladder with a resource": with_resource(LADDER), "cycle": CYCLE}


def binary_model(graph, ub, obj, rows=()):
    return {"graphs": [graph], "subproblems": [sub(0, 0, graph["n"] - 1, obj, 0.0, ub, "B")], "variables": [],
            "rows": list(rows), "settings": dict(property_models.DEFAULT_SETTINGS)}


@pytest.mark.parametrize("ub", [1.0, 3.0, math.inf])
def test_a_binary_path_enters_once(ub, log_lines):
    m = zerbin.Model()
    m.setParam("TimeLimit", property_models.TIME_LIMIT)
    g = m.addGraph([1.0], [(0, 1)])
    m.addSubproblem(g, 0, 1, -10.0, 0.0, ub, "B")
    assert m.solve()
    best = m.getSolution()
    assert best.cost == pytest.approx(-9.0, abs=1e-9)
    assert [(p.x, [e.id for e in p.edges]) for p in best.paths] == [(1.0, [0])]
    del m, g, best
    assert [line for line in log_lines() if "TimeLimit reached" in line] == []


def binary_cases():
    for layout in LAYOUTS:
        for ub in (1.0, 2.0, 3.0, math.inf):
            for obj in (-10.0, -4.5):
                for vertex_row in (False, True):
                    yield pytest.param(layout, ub, obj, vertex_row,
                                       id="%s-%s-%s%s" % (layout, ub, obj, "-row" if vertex_row else ""))


@pytest.mark.parametrize("layout, ub, obj, vertex_row", binary_cases())
def test_binary_paths_match_brute_force(layout, ub, obj, vertex_row, log_lines):
    graph = LAYOUTS[layout]
    # A row on the flow through vertex 1 (where there is one) makes the LP fractional.
    rows = [row([("v", 0, 1, 1.0)], "<=", 1.5)] if vertex_row and graph["n"] > 2 else []
    failures, result = run_against_oracle(binary_model(graph, ub, obj, rows))
    assert failures == [], result
    # Binary paths at their bound 1 that pricing returns again are searched past exactly: column
    # generation ends there because it converged, not because pricing and the LP disagree.
    assert [line for line in log_lines() if STALL.search(line)] == []


# The walks 0-1-2, 0-1-1-2, 0-1-1-1-2, ...: once the best ones sit in the LP at their bound 1, the
# next best leaves vertex 1 once more than they do.
SELF_LOOP = {"n": 3, "edges": [(0, 1), (1, 1), (1, 2)], "costs": [1.0, 1.0, 1.0]}
ABOVE_ZERO_AT_1 = [row([("v", 0, 1, 1.0)], ">=", 0.0)]  # reduced costs may turn negative
# The resources of each instance type (chosen by their kinds, bounds and order; PGE and NGE differ by
# whether reduced costs may turn negative). A second resource limits the laps round the loop.
SELF_LOOP_TYPES = {
    "PGE": ([("E", [1, 1, 1], "G", 20)], []),
    "NGE": ([("E", [1, 1, 1], "G", 20)], ABOVE_ZERO_AT_1),
    "NVE": ([("E", [1, 1, 1], "V", [0, 0, 0], [20, 20, 20])], []),
    "NGV": ([("V", [1, 1, 1], "G", 20)], []),
    "NVV": ([("V", [1, 1, 1], "V", [0, 0, 0], [20, 20, 20])], []),
    "General": ([("E", [1, 1, 1], "G", 20), ("E", [0, 1, 0], "G", 4)], []),
    "NGVVE": ([("V", [1, 1, 1], "G", 20), ("E", [1, 2, 1], "V", [0, 0, 0], [30, 9, 30])], []),
    "NVEGV": ([("E", [1, 1, 1], "V", [0, 0, 0], [20, 20, 20]), ("V", [0, 1, 0], "G", 5)], []),
}


@pytest.mark.parametrize("ub", [2.0, 3.0, math.inf])
@pytest.mark.parametrize("instance_type", list(SELF_LOOP_TYPES))
def test_binary_walks_round_a_self_loop_match_brute_force(instance_type, ub):
    # Only the walk 0-1-2 was found (cost -8) where the best walks give -15 (ub 2), -21 (ub 3), -36 (ub inf).
    resources, rows = SELF_LOOP_TYPES[instance_type]
    failures, result = run_against_oracle(binary_model(dict(SELF_LOOP, resources=resources), ub, -10.0, rows))
    assert failures == [], result


def draw_walk_model(seed):
    """A small graph with resources whose walks repeat vertices (self-loops, two-cycles) and one Binary
    subproblem with room for several walks, a negative objective and perhaps rows on its flows."""
    for attempt in range(50):
        rng = random.Random("binary walks %d %d" % (seed, attempt))
        n = rng.randint(3, 5)
        inner = range(1, n - 1)
        edges = {(0, v) for v in range(1, n) if rng.random() < 0.6}
        edges |= {(u, n - 1) for u in inner if rng.random() < 0.6}
        edges |= {(v, v) for v in inner if rng.random() < 0.4}
        for u in inner:
            for v in inner:
                if u < v and rng.random() < 0.5:
                    edges |= {(u, v), (v, u)} if rng.random() < 0.6 else {rng.choice([(u, v), (v, u)])}
        edges = sorted(edges)
        rng.shuffle(edges)
        m = len(edges)
        if m == 0:
            continue
        costs = [rng.randint(0, 8) / 2 for _ in edges]
        first = rng.choice(["V", "E"])
        consumption = [rng.randint(1, 3) for _ in range(n if first == "V" else m)]
        if rng.random() < 0.6:
            resources = [(first, consumption, "G", rng.randint(4, 9))]
        else:
            lower = [0] + [rng.randint(0, 3) for _ in inner] + [0]
            resources = [(first, consumption, "V", lower, [low + rng.randint(3, 8) for low in lower[:-1]] + [12])]
        if rng.random() < 0.4:
            kind = rng.choice(["V", "E"])
            resources.append((kind, [rng.randint(0, 2) for _ in range(n if kind == "V" else m)], "G",
                              rng.randint(2, 6)))
            if rng.random() < 0.5:
                resources.reverse()
        graph = {"n": n, "edges": [list(e) for e in edges], "costs": costs, "resources": resources}
        ub = float(rng.choice([2, 3, 4, math.inf]))
        rows = []
        for _ in range(rng.choice([0, 0, 1, 2])):
            if rng.random() < 0.5 and n > 2:
                terms = [("v", 0, rng.choice(list(inner)), rng.choice([1.0, 0.5, -1.0]))]
            else:
                terms = [("e", 0, rng.randrange(m), rng.choice([1.0, 2.0, -1.0]))]
            rows.append(row(terms, rng.choice(["<=", ">="]), rng.choice([0.0, 1.0, 1.5, 2.0])))
        model = binary_model(graph, ub, -float(rng.randint(3, 14)), rows)
        try:
            walks = bruteforce.enumerate_walks(graph, 0, n - 1)
        except bruteforce.OracleLimit:
            continue
        if 2 <= len(walks) <= 150:
            return model
    raise RuntimeError("no model drawn for seed %d" % seed)


@pytest.mark.parametrize("seed", range(200))
def test_random_binary_walks_with_cycles_match_brute_force(seed):
    assert_matches_oracle(draw_walk_model(seed))


@pytest.mark.parametrize("ub", [2.0, 3.0, math.inf])
@pytest.mark.parametrize("penalty", [False, True])
def test_binary_paths_on_a_resource_free_cycle_may_repeat_vertices(ub, penalty):
    # A Binary subproblem takes distinct walks, also on a resource-free graph: walks round the cycle
    # 1-2-1 are other walks. Each edge costs at least 0.5 and a path earns 10, so no walk of more than
    # 20 edges pays (the oracle enumerates the walks up to that). A row on the flow round the cycle
    # makes branching and hop-bounded pricing likelier.
    graph = {"n": 4, "edges": [(0, 1), (1, 2), (2, 1), (1, 3), (2, 3), (0, 2)],
             "costs": [1.0, 0.5, 0.5, 2.0, 1.0, 2.5], "resources": []}
    rows = [row([("e", 0, 1, 1.0), ("e", 0, 2, 1.0)], "<=", 1.5)] if penalty else []
    model = binary_model(graph, ub, -10.0, rows)

    def walks(graph, source, target):
        return [tuple(w) for w in walk_rules.enumerate_walks(graph["edges"], source, target, max_edges=20)]

    failures, result = run_against_oracle(model, bruteforce.optimum(model, walks))
    assert failures == [], result


def draw_binary_model(seed):
    """A random model of the property test whose Binary and Integer subproblems mostly become Binary
    with room for several paths."""
    model = property_models.draw_model(seed)
    rng = random.Random(seed)
    for s in model["subproblems"]:
        if s["domain"] in "BI" and s["ub"] > 0 and rng.random() < 0.7:
            s["domain"], s["ub"] = "B", float(rng.choice([2, 3, math.inf]))
    return model


@pytest.mark.parametrize("seed", range(150))
def test_random_models_with_binary_subproblems_match_brute_force(seed):
    assert_matches_oracle(draw_binary_model(seed))
