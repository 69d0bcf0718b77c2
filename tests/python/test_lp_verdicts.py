"""What the master LP says about a model: infeasible and unbounded are told apart by the LP solver's
own verdicts, and numbers that the LP solver cannot take are refused before the solve starts
instead of failing inside it or changing the model."""

import json
import math
import os

import pytest

import bruteforce
import property_models
import zerbin

S = zerbin.Constraint.Sense

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def var(obj, lb, ub, domain):
    return {"obj": obj, "lb": lb, "ub": ub, "domain": domain}


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy}


def model(variables=(), rows=(), subproblems=(), graphs=()):
    return {"graphs": list(graphs), "subproblems": list(subproblems), "variables": list(variables),
            "rows": list(rows), "settings": {"NumThreads": 1}}


CHAIN = {"n": 3, "edges": [[0, 1], [1, 2]], "costs": [1.0, 2.0], "resources": [["E", [1, 1], "G", 4]]}


def path_sub(lb, ub, domain="I"):
    return {"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": lb, "ub": ub, "domain": domain}


# Each model misses feasibility by 5e-7 in one row: more than the LP's feasibility tolerance, less than
# 1e-6. Phase I judges by the LP's tolerance: judged by 1e-6 it would call the LP feasible, and the
# phase-II LP, not optimal, would be taken for unbounded.
MISSED_BY_A_HAIR = [
    ("variable fixed below a row", model([var(1.0, 0.0, 0.0, "C")], [row([["x", 0, 1.0]], ">=", 5e-7)])),
    ("row below a variable's range", model([var(1.0, 0.0, 1.0, "C")], [row([["x", 0, 1.0]], "<=", -5e-7)])),
    ("two variables short of a row", model([var(1.0, 0.0, 0.5, "C"), var(2.0, 0.0, 0.5, "C")],
                                           [row([["x", 0, 1.0], ["x", 1, 1.0]], ">=", 1.0 + 5e-7)])),
    ("no path may run, a row wants some", model(rows=[row([["s", 0, 1.0]], ">=", 5e-7)],
                                                subproblems=[path_sub(0.0, 0.0)], graphs=[CHAIN])),
    ("a vertex visited once at most", model(rows=[row([["v", 0, 1, 1.0]], ">=", 1.0 + 5e-7)],
                                            subproblems=[path_sub(0.0, 1.0, "B")], graphs=[CHAIN])),
]


@pytest.mark.parametrize("name, description", MISSED_BY_A_HAIR, ids=[case[0] for case in MISSED_BY_A_HAIR])
def test_an_infeasible_model_is_not_called_unbounded(name, description, log_lines):
    assert bruteforce.optimum(description)[0] == "infeasible"
    m = property_models.build(zerbin, description)
    assert m.solve() is False
    assert m.getNumSolutions() == 0
    del m
    lines = log_lines()
    assert not [line for line in lines if "unbounded" in line], name
    totals = [line for line in lines if "Objective value:" in line]
    assert totals and not totals[-1].endswith("-inf"), totals


# Rows are divided by their largest coefficient before they reach the LP: coefficients far beyond
# what the LP takes (it refuses 1e15 and more, and drops 1e-9 and less) give the optimum of the same
# row written with unit coefficients.
@pytest.mark.parametrize("scale", [1e-300, 1e-15, 1e15, 1e300])
@pytest.mark.parametrize("domain", ["C", "I"])
def test_a_row_of_huge_or_tiny_coefficients_keeps_its_meaning(scale, domain):
    unit = model([var(1.0, 0.0, 10.0, domain), var(3.0, 0.0, 10.0, domain)],
                 [row([["x", 0, 1.0], ["x", 1, 2.0]], ">=", 2.5)])
    expected = bruteforce.optimum(unit)
    assert expected[0] == "optimal"
    scaled = dict(unit, rows=[row([["x", 0, scale], ["x", 1, 2.0 * scale]], ">=", 2.5 * scale)])
    m = property_models.build(zerbin, scaled)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)


def refused(build, message):
    return pytest.param(build, message, id=message.split(",")[0].split(":")[0])


# What the LP solver would reject (matrix values of 1e15 and more gave a bare "HighsError") or take
# for something else (1e20 and more is infinite to it, and it drops entries of 1e-9 and less, which
# a row's smallest coefficient becomes, scaled evenly with its largest, at 1e-18 and less of it) is
# refused before any work, naming the item and the value.
@pytest.mark.parametrize("build, message", [
    refused(lambda m: m.addVariable(-1e20, 0.0, 10.0, "C"),
            "the objective coefficient of variable 0 is -1e+20, which the LP takes for infinite"),
    refused(lambda m: m.addSubproblem(m.addGraph([1.0], [(0, 1)]), 0, 1, 3e20, 0.0, 1.0, "I"),
            "the objective coefficient of subproblem 0 is 3e+20, which the LP takes for infinite"),
    refused(lambda m: m.addVariable(1.0, 1e20, math.inf, "C"),
            "variable 0 has lower bound 1e+20, which the LP takes for an infinite bound on the wrong side"),
    refused(lambda m: m.addVariable(1.0, -math.inf, -2e20, "C"),
            "variable 0 has upper bound -2e+20, which the LP takes for an infinite bound on the wrong side"),
    refused(lambda m: m.addSubproblem(m.addGraph([1.0], [(0, 1)]), 0, 1, 0.0, 1e21, math.inf, "I"),
            "subproblem 0 has lower bound 1e+21, which the LP takes for an infinite bound on the wrong side"),
    refused(lambda m: m.addConstraint([(1.0, m.addVariable(1.0, 0.0, 10.0, "C"))], S.GreaterEqual, 1e20),
            "the right-hand side of constraint 0 is 1e+20, 1e+20 or more times its coefficient 1"),
    refused(lambda m: m.addConstraint([(1e-5, m.addVariable(1.0, 0.0, 10.0, "C"))], S.LessEqual, -1e16),
            "the right-hand side of constraint 0 is -1e+16, 1e+20 or more times its coefficient 1e-05"),
    refused(lambda m: m.addConstraint([(1.0, m.addVariable(1.0, 0.0, 1.0, "C")),
                                       (1e-19, m.addVariable(1.0, 0.0, 1.0, "C"))], S.GreaterEqual, 1.0),
            "constraint 0 has coefficients 1 and 1e-19, too far apart"),
    refused(lambda m: m.addConstraint([(-3e6, m.addVariable(1.0, 0.0, 1.0, "C")),
                                       (2e-13, m.addGraph([1.0], [(0, 1)]).vertices[0])], S.LessEqual, 1.0),
            "constraint 0 has coefficients -3e+06 and 2e-13, too far apart"),
    refused(lambda m: m.addConstraint([], S.Equal, 1e25), "the right-hand side of constraint 0 is 1e+25"),
])
def test_numbers_the_lp_cannot_take_are_refused(build, message):
    m = zerbin.Model()
    build(m)
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value).startswith(message)
    assert m.getNumSolutions() == 0


def test_coefficients_up_to_the_lps_range_are_kept():
    # min x + 2y with x + 1e-8 y >= 1, x <= 0.5: y = 0.5e8 at cost 1e8; a dropped 1e-8 would leave
    # the model infeasible.
    m = zerbin.Model()
    x = m.addVariable(1.0, 0.0, 0.5, "C")
    y = m.addVariable(2.0, 0.0, 1e9, "C")
    m.addConstraint([(1.0, x), (1e-8, y)], S.GreaterEqual, 1.0)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(0.5 + 2 * 0.5e8, rel=1e-6)


# ----------------------------------------------------------------------------------------------------
# Tolerances in the user's terms: a reduced-cost difference below pricing's resolution decides no
# verdict, and a solution counts with its integer values at their integral values.


def diamond(costs, resources):
    # Two routes from 1 to 2: 1-0-2 (edges 0, 1) and 1-3-2 (edges 2, 3).
    return {"n": 4, "edges": [[1, 0], [0, 2], [1, 3], [3, 2]], "costs": costs, "resources": resources}


GROWING = [["E", [1, 1, 1, 1], "G", 100]]


@pytest.mark.parametrize("resources", [[], GROWING], ids=["resource-free", "resource"])
@pytest.mark.parametrize("coefficient", [-1e-7, -1e-6, -1e-5, -1.0])
def test_a_tiny_row_coefficient_does_not_make_a_feasible_model_infeasible(coefficient, resources):
    # y in [0, 0] keeps every path off vertex 0, however small its coefficient: two paths 1-3-2.
    description = model([var(0.0, 0.0, 0.0, "C")], [row([["x", 0, 1.0], ["v", 0, 0, coefficient]], ">=", 0.0)],
                        [{"graph": 0, "source": 1, "target": 2, "obj": 0.0, "lb": 2.0, "ub": math.inf, "domain": "I"}],
                        [diamond([5.0, 5.0, 2.0, 0.0], resources)])
    expected = bruteforce.optimum(description)
    assert expected[:2] == ("optimal", 4.0)
    m = property_models.build(zerbin, description)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)


def big_m_optimum(big_m):
    """The exact optimum of the big-M model below, by enumeration with exact row tests: y in {0, 1} and
    two paths, each 1-0-2 (cost 2, leaves vertex 0 once) or 1-3-2 (cost 10)."""
    best = math.inf
    for y in (0, 1):
        for through_zero in (0, 1, 2):
            if big_m * y - through_zero >= 0:
                best = min(best, 3 * y + 2 * through_zero + 10 * (2 - through_zero))
    return best


@pytest.mark.parametrize("big_m", [1e3, 1e4, 1e5, 1e6, 1e7, 4.3e7, 1e8, 1e9])
def test_a_binary_carries_no_flow_through_a_big_m_row(big_m):
    # M*y - flow(v0) >= 0 with y Binary of cost 3: y = 2/M is within the integrality tolerance of 0
    # and once let both paths use vertex 0 for next to nothing.
    description = model([var(3.0, 0.0, 1.0, "B")], [row([["x", 0, big_m], ["v", 0, 0, -1.0]], ">=", 0.0)],
                        [{"graph": 0, "source": 1, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 2.0, "domain": "I"}],
                        [diamond([1.0, 1.0, 5.0, 5.0], [])])
    expected = big_m_optimum(big_m)
    assert expected == 7
    m = property_models.build(zerbin, description)
    assert m.solve() is True
    for solution in m.getSolutions():
        y = {v.variable.id: v.x for v in solution.variables}.get(0, 0.0)
        flow = sum(p.x for p in solution.paths if [e.id for e in p.edges] == [0, 1])
        assert big_m * round(y) - round(flow) >= 0, (y, flow)
    assert m.getSolution().cost == pytest.approx(expected, abs=1e-6)


# A row whose last term is 1.2e-9 of its largest: phase I leaves the LP violated by less than the LP's
# tolerance, the LP solver then finds phase II infeasible, and the node went back and forth between
# the two until the TimeLimit. The exact optimum (the tiny term counted) says infeasible; with its rows
# read within their tolerance (the README's promise) the model is feasible, and a solution that keeps
# them so is an answer too.
TINY_TERM_INFEASIBLE = {
    "graphs": [{"n": 3, "edges": [[1, 0], [0, 1], [1, 2]], "costs": [4.0, 1.0, -1.0],
                "resources": [["V", [3, 3, 2], "G", 4], ["V", [3, 3, 1], "G", 5], ["E", [2, 3, 1], "G", 3]]}],
    "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": 3.0, "lb": 0.0, "ub": 2.0, "domain": "I"},
                    {"graph": 0, "source": 0, "target": 1, "obj": 5.0, "lb": 0.0, "ub": 2.0, "domain": "C"}],
    "variables": [],
    "rows": [row([["e", 0, 1, 1.0]], "==", 1.0),
             row([["e", 0, 1, -2.0], ["s", 0, 1.0], ["e", 0, 0, -1.0]], ">=", -3.0),
             row([["e", 0, 2, 2.0], ["s", 1, 1.0], ["v", 0, 1, 2.0], ["e", 0, 0, 1e-06]], ">=", 0.0),
             row([["e", 0, 2, -1.0], ["v", 0, 2, -1.0], ["s", 1, 1.0], ["e", 0, 1, -1.2e-09]], ">=", 1.0)],
    "settings": {"Master_MinColInactity": 1, "Master_MinRowInactity": 1, "Pricer_MaxNumVars": 2,
                 "Pricer_MaxNumPricings": 3, "NumThreads": 4},
}


def test_phase_one_and_the_lp_solver_do_not_pass_a_node_back_and_forth(log_lines):
    assert bruteforce.optimum(TINY_TERM_INFEASIBLE)[0] == "infeasible"
    model = dict(TINY_TERM_INFEASIBLE, settings=dict(TINY_TERM_INFEASIBLE["settings"], TimeLimit=20))
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result
    assert not any("TimeLimit reached" in line for line in log_lines())
    if result["found"]:
        assert not property_models.check_answers(model, property_models.answers(model), result), result


# An Integer total held 2.8e-8 below its integer by a row's term of relative size 1e-8: rounding it
# breaks that row as the LP weighs it, yet a branching row cannot cut off a value within the LP's
# tolerance, and the tree branched on it until the TimeLimit. Either optimum is right here, the exact
# one or the one without the tiny term (property_models.check accepts both for this trait).
TINY_TERM_ON_A_TOTAL = {
    "graphs": [{"n": 4, "edges": [[1, 2], [0, 3], [0, 1], [2, 1], [2, 3]], "costs": [7.0, -3.0, 1.0, 2.0, -3.0],
                "resources": [["V", [1, 3, 1, 2], "V", [0, 1, 3, 2], [5, 2, 8, 5]],
                              ["V", [1, 1, 1, 1], "V", [1, 2, 3, 3], [3, 5, 7, 5]]]}],
    "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "C"},
                    {"graph": 0, "source": 0, "target": 3, "obj": -3.0, "lb": 0.0, "ub": math.inf, "domain": "I"},
                    {"graph": 0, "source": 0, "target": 3, "obj": 5.0, "lb": 0.0, "ub": 1.0, "domain": "B"}],
    "variables": [var(6.0, 0.0, 1.0, "B"), var(2.0, -3.0, -2.0, "I")],
    "rows": [row([["e", 0, 4, -1.0], ["e", 0, 0, -2.0], ["e", 0, 3, -1.4e-05]], "<=", -2.0, lazy=True),
             row([["x", 1, 1.0], ["v", 0, 3, 1.0]], "==", -2.0),
             row([["s", 1, 1.0], ["e", 0, 4, 2.8e-08]], "<=", 2.0)],
    "settings": {"Master_MinColInactity": 0, "Master_MinRowInactity": 1, "Master_SepFreqency": 1,
                 "Branch_NumStrongBranchCandidates": 2, "Pricer_MaxNumVars": 1, "Pricer_MaxNumPricings": 20480,
                 "NumThreads": 3},
    "traits": ["tiny coefficients"],
}


def test_a_value_within_the_lps_tolerance_of_its_integer_is_not_branched_on_for_ever():
    expected, result, failures = property_models.run_one(zerbin, TINY_TERM_ON_A_TOTAL)
    assert failures == [], (expected[:2], result)


# ----------------------------------------------------------------------------------------------------
# A feasible model is not called infeasible where the LP's dual tolerance hides the way to feasibility.


def small_term_model(small, big, coefficient):
    """One path 0-1 that must run once (cost 0) and x >= 0 of cost 1, with the rows
    small*v1 + c*e0 - c*x <= 0 and big*e0 - x <= 1: x >= max(1 + small/c, big - 1), so the optimum is
    big - 1. Phase I reached it only through x at about big, each unit of which lowers the violation
    by about 1/big: the LP's dual tolerance hid that, and the model was called infeasible."""
    graph = {"n": 2, "edges": [[0, 1]], "costs": [0.0], "resources": []}
    return model([var(1.0, 0.0, math.inf, "C")],
                 [row([["v", 0, 1, small], ["e", 0, 0, coefficient], ["x", 0, -coefficient]], "<=", 0.0),
                  row([["e", 0, 0, big], ["x", 0, -1.0]], "<=", 1.0)],
                 [{"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}],
                 [graph])


@pytest.mark.parametrize("small, big, coefficient", [
    (1e-3, 1e8, 10.0), (1e-5, 1e8, 10.0), (1e-7, 1e7, 10.0), (1e-9, 1e8, 1e3), (1e-7, 1e8, 1e5),
    (1e-9, 1e6, 1e5), (1e-6, 1e7, 1e3),
])
def test_a_small_term_beside_big_coefficients_does_not_make_a_model_infeasible(small, big, coefficient):
    m = property_models.build(zerbin, small_term_model(small, big, coefficient), settings={"NumThreads": 1})
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(big - 1.0, rel=1e-9)


FACILITY = {"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [0.5, 0.5, 5.0], "resources": []}


@pytest.mark.parametrize("lazy", [False, True], ids=["row", "lazy row"])
@pytest.mark.parametrize("big_m", [1e3, 1e9])
def test_a_big_m_row_on_a_vertex_is_solved_lazy_or_not(big_m, lazy):
    """Two paths 0 -> 2 (cost 1 through vertex 1, 5 direct) and y Binary of cost 3 with
    M*y - flow(v1) >= 0: opening y costs 3 + 1 + 1, the direct paths 10, so the optimum is 5. As a lazy
    row with M = 1e9 the LP of the node with y = 0 was left undecided ("unknown") by HiGHS, from the
    node's basis and again without presolve."""
    description = model([var(3.0, 0.0, 1.0, "B")], [row([["x", 0, big_m], ["v", 0, 1, -1.0]], ">=", 0.0, lazy)],
                        [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 2.0, "domain": "I"}],
                        [FACILITY])
    m = property_models.build(zerbin, description, settings={"NumThreads": 1})
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(5.0, abs=1e-9)


def test_a_small_phase_one_violation_is_not_put_to_the_lp_solver(log_lines):
    """A model of tiny coefficients and a rescaled column whose branch nodes phase I leaves violated by
    about 6e-5 (weighed up): the LP solver, asked about such a node's LP, accepts a solution on its
    own scaling that breaks a row by as much, and the tree branched on the node without end. Such a
    node is infeasible, as the exact optimum says."""
    with open(os.path.join(os.path.dirname(__file__), "..", "data", "phase_one_small_violation.json")) as stream:
        description = json.load(stream)
    expected = bruteforce.optimum(description)
    assert expected[0] == "optimal"
    m = property_models.build(zerbin, description, settings=dict(description["settings"], NumThreads=1))
    m.setParam("TimeLimit", 5)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)
    del m
    assert not [line for line in log_lines() if "TimeLimit reached" in line]
