"""A solution counts with its integer values at exact integers: every stored solution keeps every row
and lazy row with its Integer and Binary values and path counts rounded, where the LP's tolerances
would let a value within 1e-4 of an integer carry a big-M row. Models whose coefficients lie so far
apart that the LP holds the rounded point within its tolerance are branched on, solved again with the
rows as written, or refused with a RuntimeError that names the row; never answered with a broken
solution. Each model is checked against the brute-force oracle (exact fractions where floats cannot
decide) and every stored solution against the rows as written (property_models.check)."""

import math
import re
import time

import pytest

import property_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

SETTINGS = {"NumThreads": 1}


def one_edge_big_m(big_m):
    """A path 0->1 worth 10 that a row `M*edges[0] + y <= M - 5` (y in [0, 1]) forbids: optimum 0."""
    return {"graphs": [{"n": 2, "edges": [[0, 1]], "costs": [0.0], "resources": []}],
            "subproblems": [{"graph": 0, "source": 0, "target": 1, "obj": -10.0, "lb": 0.0, "ub": 1.0,
                             "domain": "I"}],
            "variables": [{"obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "C"}],
            "rows": [{"terms": [["e", 0, 0, big_m], ["x", 0, 1.0]], "sense": "<=", "rhs": big_m - 5.0,
                      "lazy": False}],
            "settings": dict(SETTINGS)}


def facility(big_m, form, lazy, resource, dive):
    """Two paths 0->2 (exactly two) over 0-1-2 (cost 1 each) or the direct edge (5 each); passing
    vertex 1 needs the facility y (cost 3) by a big-M row: optimum 2 + 3 = 5."""
    graph = {"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [0.5, 0.5, 5.0],
             "resources": [["E", [1, 1, 1], "G", 10]] if resource else []}
    variables = [{"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": "B"}]
    if form == ">=":
        terms = [["x", 0, big_m], ["v", 0, 1, -1.0]]
    elif form == "<=":
        terms = [["x", 0, -big_m], ["v", 0, 1, 1.0]]
    else:
        variables.append({"obj": 0.0, "lb": 0.0, "ub": math.inf, "domain": "C"})
        terms = [["x", 0, big_m], ["v", 0, 1, -1.0], ["x", 1, -1.0]]
    settings = dict(SETTINGS)
    if not dive:
        settings["PrimalHeu_DiveMaxIterations"] = 0
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 2.0, "domain": "I"}],
            "variables": variables,
            "rows": [{"terms": terms, "sense": form, "rhs": 0.0, "lazy": lazy}],
            "settings": settings}


def facility_cases():
    for big_m in (3e9, 1e12):
        # An equality row on a graph term needs a resource (a resource-free graph is refused).
        for form, resources in ((">=", (False, True)), ("<=", (False, True)), ("==", (True,))):
            for resource in resources:
                for lazy in (False, True):
                    for dive in (True, False):
                        yield pytest.param(facility(big_m, form, lazy, resource, dive),
                                           id="M%g %s%s%s%s" % (big_m, form, " lazy" if lazy else "",
                                                                " resource" if resource else "",
                                                                "" if dive else " no dive"))


def master_only(rows, variables):
    return {"graphs": [], "subproblems": [], "variables": variables, "rows": rows, "settings": dict(SETTINGS)}


CASES = [pytest.param(one_edge_big_m(m), id="one edge, M %g" % m) for m in (1e6, 1e7, 1e8)]
CASES += list(facility_cases())
CASES += [
    # 1e9 x + 1e-7 y >= 1 with x Integer in [0, 1] (cost 1), y in [0, 1] (cost 100): x = 1, cost 1.
    pytest.param(master_only([{"terms": [["x", 0, 1e9], ["x", 1, 1e-7]], "sense": ">=", "rhs": 1.0, "lazy": False}],
                             [{"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "I"},
                              {"obj": 100.0, "lb": 0.0, "ub": 1.0, "domain": "C"}]), id="no graph, 1e9 x + 1e-7 y"),
    # min -1e6 x, 2e6 x <= 1, lazy 1000 x + 0.001 y <= 1e-4 with y in [0, 0]: x = 1e-7, cost -0.1.
    pytest.param(master_only([{"terms": [["x", 0, 2e6]], "sense": "<=", "rhs": 1.0, "lazy": False},
                              {"terms": [["x", 0, 1000.0], ["x", 1, 0.001]], "sense": "<=", "rhs": 1e-4,
                               "lazy": True}],
                             [{"obj": -1e6, "lb": 0.0, "ub": math.inf, "domain": "C"},
                              {"obj": 0.0, "lb": 0.0, "ub": 0.0, "domain": "C"}]), id="lazy row read on every value"),
]




def no_path_beside_a_big_row(threads):
    """`650573*x1 - 0.3103*flow(v2) - 181.9*s0 <= 3252864.646100948` with x1 Integer of cost -1: the
    Integer subproblem s0 has no walk (its source has no outgoing edge), so the row asks x1 <= 4.99999946
    and the optimum is x0 = -3, x1 = 4: -34. The LP leaves x1 at 5 - 5e-7; rounded, it breaks the row
    by 0.354, 7.9e-4 on the scale of the row as written (presolve drops the flow and subproblem terms
    and rescales the row on its one coefficient left)."""
    graph = {"n": 5, "edges": [[1, 1], [3, 1], [3, 3], [1, 2], [3, 2], [3, 0], [1, 0], [2, 4], [1, 3]],
             "costs": [-2.0, 5.0, -2.0, 3.0, -2.0, -1.0, -2.0, 2.0, 3.0],
             "resources": [["V", [3, 1, 3, 1, 2], "G", 7], ["V", [2, 1, 1, 2, 2], "G", 3]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": 2.5, "lb": 0.0, "ub": 1.0, "domain": "I"}],
            "variables": [{"obj": 10.0, "lb": -3.0, "ub": 10.0, "domain": "I"},
                          {"obj": -1.0, "lb": 0.0, "ub": math.inf, "domain": "I"},
                          {"obj": 1.0, "lb": 0.0, "ub": 1000.0, "domain": "C"}],
            "rows": [{"terms": [["x", 1, 650573.0], ["v", 0, 2, -0.3103], ["s", 0, -181.9]], "sense": "<=",
                      "rhs": 3252864.646100948, "lazy": False}],
            "settings": {"NumThreads": threads}}


def integer_beside_continuous(threads):
    """x2 Integer in [0, 3] (cost 10) is forced to 3 up to 6.6e-7 by the third row; x1 Continuous in
    [-3, 3] (cost -1) takes what the first row leaves: with x2 = 3, x1 = 1.038184595640526, cost
    28.961815404359474. The Binary subproblem has no walk within its resource, so presolve drops the
    rows' flow terms. The LP's x1 = 1.03818474 beside x2 = 3 - 6.6e-7 breaks the first row by 0.0097
    once x2 is rounded (8.6e-4 on the scale of the row as written)."""
    graph = {"n": 5, "edges": [[2, 3], [4, 1], [3, 1], [3, 2], [3, 4], [4, 0], [1, 0], [1, 3], [3, 0], [0, 4], [0, 1]],
             "costs": [0.25, 2.25, 5.5, 2.0, 0.25, 1.125, 5.125, 5.25, 2.0, 0.0, 1.25],
             "resources": [["E", [2, 3, 2, 1, 3, 3, 2, 2, 3, 1, 1], "G", 3]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 4, "target": 3, "obj": -1.0, "lb": 0.0, "ub": math.inf,
                             "domain": "B"}],
            "variables": [{"obj": 0.5, "lb": 0.0, "ub": 1.0, "domain": "B"},
                          {"obj": -1.0, "lb": -3.0, "ub": 3.0, "domain": "C"},
                          {"obj": 10.0, "lb": 0.0, "ub": 3.0, "domain": "I"}],
            "rows": [{"terms": [["x", 2, 14742.0], ["x", 1, 67801.0], ["v", 0, 0, -527.8], ["v", 0, 4, -0.001883]],
                      "sense": "<=", "rhs": 114615.9537690233, "lazy": False},
                     {"terms": [["x", 2, 0.003196], ["e", 0, 6, -73595.0]], "sense": "<=", "rhs": 0.009588,
                      "lazy": False},
                     {"terms": [["x", 2, 6826.0], ["x", 0, -2.807], ["v", 0, 2, -0.1132], ["s", 0, 165.7]],
                      "sense": ">=", "rhs": 20477.995513244365, "lazy": False}],
            "settings": {"NumThreads": threads}}


# Rows that presolve rescales once their terms on items without flow are gone: the check of a stored
# solution measures them on the scale they were written in. Optima by hand (see the docstrings).
PRESOLVED_ROWS = [pytest.param(make(threads), optimum, id="%s, %d threads" % (name, threads))
                  for name, make, optimum in (("no path beside a big row", no_path_beside_a_big_row, -34.0),
                                               ("integer beside continuous", integer_beside_continuous,
                                                28.961815404359474))
                  for threads in (1, 2)]


@pytest.mark.parametrize("model, optimum", PRESOLVED_ROWS)
def test_rounded_integers_keep_rows_that_presolve_rescaled(model, optimum):
    result = property_models.solve(zerbin, model)
    assert result.get("cost") == pytest.approx(optimum, rel=1e-12, abs=1e-9), result
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)


@pytest.mark.parametrize("model", CASES)
def test_every_stored_solution_keeps_its_rows_at_integral_values(model):
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, "%s\nexpected %s\nsolver %s" % (failures, expected[0][:2], result)


# Hand-derived: the Integer variable's bounds admit no integer (or exactly one), whatever the LP's
# integrality tolerance of 1e-4 would take for one.
@pytest.mark.parametrize("lb, ub, optimum", [
    (0.99995, 0.99995, None),
    (0.99995, 1.99995, 1.0),
    (1.00005, 2.0, 2.0),
    (-0.99995, -0.00005, None),
    (1.0 - 1e-12, 1.0 + 1e-12, 1.0),  # within 1e-9 of 1: that integer
])
def test_integer_bounds_admit_only_the_integers_between_them(lb, ub, optimum):
    model = master_only([], [{"obj": 1.0, "lb": lb, "ub": ub, "domain": "I"}])
    result = property_models.solve(zerbin, model)
    if optimum is None:
        assert not result["found"] and result["num_solutions"] == 0, result
    else:
        assert result["found"] and result["variables"] == {0: optimum}, result


def test_integer_bounds_without_an_integer_beside_a_free_column(log_lines):
    # x Integer in [0.99995, 0.99995] has no value; the free column z of cost 1 would make the LP
    # relaxation unbounded, but no solution exists at all.
    m = zerbin.Model()
    m.addVariable(0.0, 0.99995, 0.99995, "I")
    m.addVariable(1.0, -math.inf, math.inf, "C")
    assert m.solve() is False
    assert m.getNumSolutions() == 0
    del m
    assert not [line for line in log_lines() if "the model is unbounded" in line]


def test_integer_subproblem_bounds_admit_only_the_integers_between_them():
    # One path 0->1 of cost 1 that an Integer subproblem must use between 0.99995 and 0.99995 times.
    model = {"graphs": [{"n": 2, "edges": [[0, 1]], "costs": [1.0], "resources": [["E", [1], "G", 3]]}],
             "subproblems": [{"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": 0.99995, "ub": 0.99995,
                              "domain": "I"}],
             "variables": [], "rows": [], "settings": dict(SETTINGS)}
    result = property_models.solve(zerbin, model)
    assert not result["found"] and result["num_solutions"] == 0, result


def test_checking_a_solution_is_linear_in_its_size():
    # 100,000 Integer variables, each in a row x >= 1: the optimum 100,000 is reached and checked in
    # about a second and a half (bench/solution_check.py); a check that looks up every term in the
    # list of values took 15 s. The bound leaves a loaded machine five times the time.
    k = 100000
    m = zerbin.Model()
    for _ in range(k):
        x = m.addVariable(1.0, 0.0, 10.0, "I")
        m.addConstraint([(1.0, x)], zerbin.Constraint.Sense.GreaterEqual, 1.0)
    m.setParam("TimeLimit", 60)
    started = time.time()
    assert m.solve() is True
    seconds = time.time() - started
    assert m.getSolution().cost == k
    assert seconds < 8, "%.1f s" % seconds


def shared_graph_rounding():
    """A Binary subproblem (one path 0->4) beside a Continuous and an Integer one on the same graph.
    The path over edge 5 needs x1 >= 110000 - 1 by `110000*edges[5] - x1 <= 1`, so the optimum is
    the path 0-2-3-4 (10) with x0 = 1 and x1 = 1.6e-9 from `1.6e-6*edges[2] + 1000*edges[5] <= 1000*x1`:
    11.0000000016. The LP takes some 9e-6 of the path over edge 5, within the integrality tolerance,
    and its rounding costs more than the LP's bound; edge 5's flow is shared with the continuous
    subproblem and is not branched on."""
    graph = {"n": 5, "edges": [[2, 3], [0, 2], [3, 4], [1, 2], [0, 1], [0, 3]],
             "costs": [5.0, 7.0, -2.0, 9.0, 4.0, 9.0],
             "resources": [["E", [2, 2, 2, 3, 3, 2], "V", [0, 0, 2, 1, 3], [4, 2, 4, 4, 6]]]}
    rows = [{"lazy": True, "rhs": -5.0, "sense": "<=",
             "terms": [["e", 0, 1, -1.0], ["x", 0, -3.0], ["v", 0, 4, 3.0], ["v", 0, 3, -2.0]]},
            {"lazy": False, "rhs": 4.0, "sense": "<=", "terms": [["e", 0, 4, 1.0], ["s", 1, -3.0], ["e", 0, 5, 1.0]]},
            {"lazy": False, "rhs": 2.0, "sense": ">=", "terms": [["e", 0, 5, -1.0], ["v", 0, 0, 3.0], ["v", 0, 2, -1.0]]},
            {"lazy": False, "rhs": 0.0, "sense": "<=",
             "terms": [["e", 0, 2, 1.6e-06], ["e", 0, 5, 1000.0], ["x", 1, -1000.0]]},
            {"lazy": False, "rhs": 1.0, "sense": "<=", "terms": [["e", 0, 5, 110000.0], ["x", 1, -1.0]]}]
    subproblems = [{"domain": d, "graph": 0, "lb": lb, "obj": obj, "source": 0, "target": 4, "ub": ub}
                   for d, lb, ub, obj in (("B", 1.0, 1.0, 0.0), ("C", 0.0, 1.0, 0.0), ("I", 0.0, 2.0, 5.0))]
    return {"graphs": [graph], "subproblems": subproblems, "rows": rows,
            "variables": [{"domain": "B", "lb": 0.0, "obj": 1.0, "ub": 1.0},
                          {"domain": "C", "lb": 0.0, "obj": 1.0, "ub": math.inf}],
            "settings": {"Branch_NumStrongBranchCandidates": 1, "Master_MinColInactity": 1,
                         "Master_MinRowInactity": 2, "Master_SepFreqency": 3, "NumThreads": 3,
                         "Pricer_MaxNumPricings": 2, "Pricer_MaxNumVars": 2}}


# Where rounding values within the integrality tolerance raises the cost above the node's bound and
# what moved it cannot be branched on, the solve ends with the error its README limit names, not with
# an internal one; an answer it gives is the oracle's.
LIMIT_ERRORS = r"^RuntimeError: (No strong branch candidate|The model is numerically beyond what the LP can decide): "


@pytest.mark.parametrize("model", [pytest.param(shared_graph_rounding(), id="graph shared with a continuous subproblem")])
def test_rounding_above_the_bound_ends_in_an_answer_or_a_documented_limit(model):
    result = property_models.solve(zerbin, model)
    if "exception" in result:
        assert re.match(LIMIT_ERRORS, result["exception"]), result["exception"]
        return
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)


def rounding_beside_an_unreachable_continuous_flow(threads):
    """Edges (1,2), (2,0), (2,1), (1,0) of costs 5, 0, 1, 1 under one global edge resource; a Continuous
    subproblem 2 -> 1 in [0, 1] (its only walk is the edge 2 -> 1) and an Integer one 2 -> 0 in [2, 2]
    of objective 2.5; x0, x1 >= 0 of costs 2 and 1, x2 Integer in [0, 220.3] of cost -0.5; lazy rows
    `23432*flow(v1) - x0 <= 0` and `182887*flow(edge 1) - x1 <= -1`. Optimum by hand: both paths
    2-1-0 (9), x0 = 46864, x1 = 2.013878, x2 = 220: 93629.013878. The LP moves 5.5e-6 of the flow onto
    the edge 2 -> 0 (x1 pays for it only past the 2.013878 that the third row asks anyway), within
    the integrality tolerance; rounded, it breaks the first lazy row by 0.13. The flow out of vertex 1
    is the Integer subproblem's alone, since no walk of the Continuous one leaves its target: it is
    branched on, although the two share the graph."""
    graph = {"n": 3, "edges": [[1, 2], [2, 0], [2, 1], [1, 0]], "costs": [5.0, 0.0, 1.0, 1.0],
             "resources": [["E", [1, 3, 1, 1], "G", 5]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 2, "target": 1, "obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "C"},
                            {"graph": 0, "source": 2, "target": 0, "obj": 2.5, "lb": 2.0, "ub": 2.0, "domain": "I"}],
            "variables": [{"obj": 2.0, "lb": 0.0, "ub": math.inf, "domain": "C"},
                          {"obj": 1.0, "lb": 0.0, "ub": math.inf, "domain": "C"},
                          {"obj": -0.5, "lb": 0.0, "ub": 220.3, "domain": "I"}],
            "rows": [{"terms": [["v", 0, 1, 23432.0], ["x", 0, -1.0]], "sense": "<=", "rhs": 0.0, "lazy": True},
                     {"terms": [["e", 0, 1, 182887.0], ["x", 1, -1.0]], "sense": "<=", "rhs": -1.0, "lazy": True},
                     {"terms": [["v", 0, 2, 0.006939], ["v", 0, 1, 1.0], ["x", 1, -1.0]], "sense": "<=", "rhs": 0.0,
                      "lazy": False},
                     {"terms": [["x", 2, 1.0], ["x", 0, -0.5]], "sense": "<=", "rhs": 0.0, "lazy": False}],
            "settings": {"NumThreads": threads, "MIPGap": 0.0, "MIPGapAbs": 0.0, "Branch_NumStrongBranchCandidates": 8,
                         "PrimalHeu_DiveMaxIterations": 1, "Pricer_MultiThreading": False}}


@pytest.mark.parametrize("threads", [1, 2])
def test_flows_that_no_continuous_walk_reaches_are_branched_on(threads):
    model = rounding_beside_an_unreachable_continuous_flow(threads)
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", pytest.approx(93629.013878, rel=1e-12))
    m = property_models.build(zerbin, model)
    for name, value in model["settings"].items():  # the gaps of 0 as drawn, not the property test's
        m.setParam(name, value)
    assert m.solve()
    assert m.getSolution().cost == pytest.approx(93629.013878, rel=1e-12)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, "%s\nsolver %s" % (failures, result)
