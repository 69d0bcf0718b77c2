"""Values of master variables in solutions (negative ones included), the bounds of binary and integer
variables, and parameter values under which no solve can be sound. Answers are worked out by hand and
checked against the brute-force oracle as well."""

import math

import pytest

import bruteforce
import property_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

INF = math.inf
LINE = {"n": 3, "edges": [[0, 1], [1, 2]], "costs": [1.0, 1.0], "resources": []}


def var(obj, lb, ub, domain):
    return {"obj": float(obj), "lb": float(lb), "ub": float(ub), "domain": domain}


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": float(rhs), "lazy": lazy}


def model(variables, rows=(), graphs=(), subproblems=()):
    return {"graphs": list(graphs), "subproblems": list(subproblems), "variables": list(variables),
            "rows": list(rows), "settings": {}}


def line_subproblem(obj, lb, ub):
    return {"graph": 0, "source": 0, "target": 2, "obj": float(obj), "lb": float(lb), "ub": float(ub), "domain": "I"}


# (name, model, answer): answer is ("optimal", cost, {variable: value} of every non-zero variable) or
# ("infeasible",).
VALUE_CASES = [
    # min -x + y, x in [-2, 5] continuous, y in [-3, 3] integer, x + y >= -10: x = 5, y = -3.
    ("negative integer beside a continuous variable",
     model([var(-1, -2, 5, "C"), var(1, -3, 3, "I")], [row([["x", 0, 1.0], ["x", 1, 1.0]], ">=", -10)]),
     ("optimal", -8.0, {0: 5.0, 1: -3.0})),
    # One path 0-1-2 of cost 2 (one or two of them), x in [-4, -1] integer, paths + x >= -2: one path
    # and x = -3.
    ("negative integer beside a path",
     model([var(1, -4, -1, "I")], [row([["s", 0, 1.0], ["x", 0, 1.0]], ">=", -2)], [LINE], [line_subproblem(0, 1, 2)]),
     ("optimal", -1.0, {0: -3.0})),
    ("negative fixed continuous", model([var(2, -1.5, -1.5, "C")]), ("optimal", -3.0, {0: -1.5})),
    # min x over [-5, 5] with the lazy row x >= -2.
    ("negative integer held by a lazy row", model([var(1, -5, 5, "I")], [row([["x", 0, 1.0]], ">=", -2, True)]),
     ("optimal", -2.0, {0: -2.0})),
    # A binary variable takes 0 or 1, whatever its bounds.
    ("binary bounded by 5", model([var(-1, 0, 5, "B")]), ("optimal", -1.0, {0: 1.0})),
    ("binary without an upper bound", model([var(-2, 0, INF, "B")]), ("optimal", -2.0, {0: 1.0})),
    ("binary bounded below by -1", model([var(1, -1, 5, "B")]), ("optimal", 0.0, {})),
    ("binary from 1 to 3", model([var(1, 1, 3, "B")]), ("optimal", 1.0, {0: 1.0})),
    # min -x - y, x binary in [0, 5], y integer in [0, 5], x + y <= 7: x = 1, y = 5.
    ("binary beside an integer", model([var(-1, 0, 5, "B"), var(-1, 0, 5, "I")],
                                       [row([["x", 0, 1.0], ["x", 1, 1.0]], "<=", 7)]),
     ("optimal", -6.0, {0: 1.0, 1: 5.0})),
    ("binary from 2 to 5", model([var(-1, 2, 5, "B")]), ("infeasible",)),
    ("binary from -3 to -1", model([var(1, -3, -1, "B")]), ("infeasible",)),
    # An integer variable takes the integers within its bounds: 1 and 2 in [0.5, 2.5], none in [0.5, 0.7].
    ("integer in [0.5, 2.5], maximised", model([var(-1, 0.5, 2.5, "I")]), ("optimal", -2.0, {0: 2.0})),
    ("integer in [0.5, 2.5], minimised", model([var(1, 0.5, 2.5, "I")]), ("optimal", 1.0, {0: 1.0})),
    ("integer in [0.5, 0.7]", model([var(1, 0.5, 0.7, "I")]), ("infeasible",)),
]


@pytest.mark.parametrize("name, description, answer", VALUE_CASES, ids=[case[0] for case in VALUE_CASES])
def test_solution_reports_every_variable_value(name, description, answer):
    expected = bruteforce.optimum(description)
    assert expected[0] == answer[0]
    result = property_models.solve(zerbin, description)
    assert property_models.check(description, expected, result) == []
    if answer[0] != "optimal":
        return
    assert expected[1] == pytest.approx(answer[1], abs=1e-9)
    assert {column[1]: value for column, value in expected[2].items() if column[0] == "x"} == pytest.approx(answer[2])
    assert result["cost"] == pytest.approx(answer[1], abs=1e-6)
    # Every variable away from zero is reported, and no other.
    assert result["variables"] == pytest.approx(answer[2], abs=1e-6)


# A solution lists a master variable whose value is 1e-6 or more in magnitude (1e-6 * s or more for a
# continuous variable that enters the LP rescaled by s), and every path, however small (a continuous
# subproblem's bounds and rows hold in the listed solution); a smaller variable that no row needs
# stays out, and its cost with it (the cost is that of the listed values). Each continuous column
# sits at the bound that its cost pushes
# it to, so the LP holds it there exactly. Variables in (obj, lb, ub) beside one fixed integer, paths
# by the bounds of a continuous subproblem 0-1-2 of cost 2.
LISTED = [
    # (name, variable or subproblem bounds and cost, its value, whether it is listed)
    ("variable at 1e-12", ("x", 1.0, 1e-12, 10.0), 1e-12, False),
    ("variable at 1e-9", ("x", 1.0, 1e-9, 10.0), 1e-9, False),
    ("variable at 9e-7", ("x", 1.0, 9e-7, 10.0), 9e-7, False),
    ("variable at -9e-7", ("x", -1.0, -10.0, -9e-7), -9e-7, False),
    ("variable at 1e-6", ("x", 1.0, 1e-6, 10.0), 1e-6, True),
    ("variable at 2e-6", ("x", 1.0, 2e-6, 10.0), 2e-6, True),
    ("variable at -2e-6", ("x", -1.0, -10.0, -2e-6), -2e-6, True),
    # Bounds of at most 1e-2 rescale the column by s = 2**-9 (1.95e-3): listed from 1.95e-9 on.
    ("rescaled variable at 1e-9", ("x", 1.0, 1e-9, 1e-3), 1e-9, False),
    ("rescaled variable at 4e-9", ("x", 1.0, 4e-9, 1e-3), 4e-9, True),
    ("path at 5e-5", ("s", 1.0, 5e-5, 3.0), 5e-5, True),
    ("path at 2e-4", ("s", 1.0, 2e-4, 3.0), 2e-4, True),
]


@pytest.mark.parametrize("name, column, value, listed", LISTED, ids=[case[0] for case in LISTED])
def test_a_solution_lists_values_from_its_threshold_on(name, column, value, listed):
    kind, obj, lb, ub = column
    m = zerbin.Model()
    fixed = m.addVariable(1.0, 3.0, 3.0, "I")
    if kind == "x":
        m.addVariable(obj, lb, ub, "C")
        column_cost = obj * value
    else:
        g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
        m.addSubproblem(g, 0, 2, obj, lb, ub, "C")
        column_cost = (obj + 2.0) * value
    m.setParam("NumThreads", 2)
    assert m.solve() is True
    solution = m.getSolution()
    assert solution.cost == pytest.approx(3.0 + (column_cost if listed else 0.0), rel=0, abs=1e-12)
    variables = {vx.variable.id: vx.x for vx in solution.variables}
    paths = [p.x for p in solution.paths]
    if kind == "x":
        assert variables == ({fixed.id: 3.0, 1: pytest.approx(value, rel=1e-9)} if listed else {fixed.id: 3.0})
        assert paths == []
    else:
        assert variables == {fixed.id: 3.0}
        assert paths == ([pytest.approx(value, rel=1e-9)] if listed else [])


# ----------------------------------------------------------------------------------------------------
# Parameters


# Three binary items of weights 2, 3, 1 and values 5, 4, 3 in a knapsack of 4 (the LP takes a third of
# the second item, so the tree branches), beside paths 0-1-2 of cost 2 - 3 that share the capacity.
KNAPSACK = model([var(-5, 0, 1, "B"), var(-4, 0, 1, "B"), var(-3, 0, 1, "B")],
                 [row([["x", 0, 2.0], ["x", 1, 3.0], ["x", 2, 1.0], ["s", 0, 1.0]], "<=", 4)],
                 [LINE], [line_subproblem(-3, 0, 2)])
KNAPSACK_OPTIMUM = -9.0  # items 1 and 3 and one path

DEFAULTS = {"Pricer_MaxNumVars": 20000, "MIPGap": 1e-4, "MIPGapAbs": 1e-10}


def build(settings):
    m = property_models.build(zerbin, KNAPSACK, settings={"NumThreads": 2})
    for name, value in settings.items():
        m.setParam(name, value)
    return m


@pytest.mark.parametrize("name, value, valid", [
    ("Pricer_MaxNumVars", 0, "[1, 4294967295]"),
    ("MIPGap", -1e-3, "[0, inf]"),
    ("MIPGap", math.nan, "[0, inf]"),
    ("MIPGapAbs", -1.0, "[0, inf]"),
    ("MIPGapAbs", math.nan, "[0, inf]"),
    # A negative int for a double parameter is that double, refused as it is.
    ("MIPGap", -1, "[0, inf]"),
    ("MIPGapAbs", -5, "[0, inf]"),
    ("MIPGap", -2 ** 70, "[0, inf]"),
])
def test_settings_that_cannot_give_a_sound_solve_are_refused(name, value, valid, log_lines):
    assert bruteforce.optimum(KNAPSACK)[:2] == ("optimal", pytest.approx(KNAPSACK_OPTIMUM))
    m = build({name.lower(): value})
    with pytest.raises(ValueError) as info:
        m.solve()
    text = str(info.value)
    assert text.startswith(name + " is ") and text.endswith("it must lie in " + valid)
    assert m.getNumSolutions() == 0
    # Refused before the model was converted.
    del m
    assert not any("Initialise time" in line for line in log_lines())
    # With a sound value the same model solves.
    m = build({name: DEFAULTS[name]})
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(KNAPSACK_OPTIMUM, abs=1e-6)


@pytest.mark.parametrize("settings", [
    {"Pricer_MaxNumVars": 1}, {"MIPGap": 0.0, "MIPGapAbs": 0.0}, {"Pricer_MaxNumPricings": 0}, {"NumThreads": 0},
    {"Master_SepFreqency": 0}, {"Master_UnusedThreshold": -1.0}, {"Master_UnusedThreshold": -1},
], ids=lambda settings: ",".join("%s=%s" % item for item in settings.items()))
def test_settings_with_a_meaning_are_kept(settings):
    m = build(settings)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(KNAPSACK_OPTIMUM, abs=1e-6)


def solve_counting_nodes(settings, log_lines):
    """Solves the knapsack with the tree's status logged at every node it solves: (solve(), the cost
    of the best solution, the number of nodes solved)."""
    m = build(dict(settings, TreeManager_PrintFreqency=1))
    found = m.solve()
    cost = m.getSolution().cost if found else None
    del m
    return found, cost, sum("] Node " in line for line in log_lines())


@pytest.mark.parametrize("name", ["MIPGap", "MIPGapAbs"])
def test_an_infinite_gap_accepts_the_first_solution(name, log_lines):
    # With the tiny gaps of the builder the tree branches below the root.
    found, cost, nodes = solve_counting_nodes({}, log_lines)
    assert found is True and nodes > 1
    found, cost, nodes = solve_counting_nodes({name: math.inf}, log_lines)
    assert found is True
    assert cost >= KNAPSACK_OPTIMUM - 1e-6
    # The first solution closes an infinite gap: the tree ends with the root.
    assert nodes == 1


def test_no_strong_branching_candidates_fails_only_where_the_tree_branches():
    one_item = model([var(-5, 0, 1, "B")], [row([["x", 0, 2.0]], "<=", 4)])
    m = property_models.build(zerbin, one_item, settings={"NumThreads": 2, "Branch_NumStrongBranchCandidates": 0})
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(-5.0)
    m = build({"Branch_NumStrongBranchCandidates": 0})
    with pytest.raises(RuntimeError, match="^No strong branch candidate"):
        m.solve()


# ----------------------------------------------------------------------------------------------------
# A path's cost in a solution is the sum of its edges' costs as given, also where they lie below
# pricing's resolution of 1e-6: on a resource-free graph (Dijkstra), under one resource (label
# setting; a chain's inner vertices may be contracted into one edge) and under two (the bucket
# pricer). The one path 0 -> 1 -> ... -> n is the optimum; its exact sum is the oracle.

CHAIN_COSTS = {
    "5e-7 twenty times": [5e-7] * 20,
    "0.1 ten times": [0.1] * 10,
    "mixed signs below the resolution": [4e-7, -3e-7, 2.5e-7, 1.5e-6, -1e-7, 7e-7, 3.3e-7],
    "large and tiny": [1e3, 4e-7, 4e-7, 4e-7, 2e3],
}


def chain_resources(kind, n):
    if kind == "resource-free":
        return []
    if kind == "one resource":
        return [("E", [1] * n, "G", n)]
    return [("V", [1] * (n + 1), "G", n + 1), ("E", [1] * n, "V", [0] * (n + 1), [n] * (n + 1))]


# A resource-free graph takes no negative cost.
CHAINS = [(name, kind) for name in CHAIN_COSTS for kind in ("resource-free", "one resource", "two resources")
          if kind != "resource-free" or min(CHAIN_COSTS[name]) >= 0]


@pytest.mark.parametrize("name, kind", CHAINS, ids=["%s, %s" % case for case in CHAINS])
def test_a_path_costs_the_sum_of_its_edges(name, kind):
    costs = CHAIN_COSTS[name]
    n = len(costs)
    m = zerbin.Model()
    m.setParam("NumThreads", 1)
    g = m.addGraph(costs, [(i, i + 1) for i in range(n)], chain_resources(kind, n))
    m.addSubproblem(g, 0, n, 0.0, 1.0, 1.0, "I")
    assert m.solve() is True
    solution = m.getSolution()
    exact = math.fsum(costs)
    assert [e.id for p in solution.paths for e in p.edges] == list(range(n))
    assert solution.cost == pytest.approx(exact, rel=1e-12, abs=1e-18)
