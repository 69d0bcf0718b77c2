"""Unbounded models: lazy rows that bound the master LP enter before a model is called unbounded,
and an unbounded model reports no solution (not even one stored before the LP turned unbounded)."""

import math

import pytest

import zerbin

S = zerbin.Constraint.Sense


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def new_model():
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    return m


def negative_path(m, domain, ub):
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    return m.addSubproblem(g, 0, 2, -10.0, 0.0, ub, domain)


def negative_variable(m, domain, ub):
    return m.addVariable(-1.0, 0.0, ub, domain)


def negative_path_and_variable(m, domain, ub):
    # The path is bounded by a lazy row; the variable is not bounded by anything.
    s = negative_path(m, domain, ub)
    m.addConstraint([(1.0, s)], S.LessEqual, 3.0, True)
    return negative_variable(m, domain, ub)


@pytest.mark.parametrize("build", [negative_path, negative_variable, negative_path_and_variable])
@pytest.mark.parametrize("domain, ub", [("I", math.inf), ("C", math.inf), ("I", 1e20), ("C", 1e20)])
def test_unbounded_model_reports_no_solution(build, domain, ub, log_lines):
    m = new_model()
    build(m, domain, ub)
    assert m.solve() is False
    assert (m.getNumSolutions(), m.getSolution(), m.getSolutions()) == (0, None, [])
    del m
    lines = log_lines()
    unbounded = [line for line in lines if "critical" in line.lower() and "unbounded" in line]
    assert len(unbounded) == 1, unbounded
    # The closing status line shows no objective value from a solution found before the LP turned
    # out unbounded: an unbounded minimisation has the value -inf.
    totals = [line for line in lines if "Objective value:" in line]
    assert totals and totals[-1].endswith("Objective value: -inf"), totals


def path_of_cost_minus_two(m, domain):
    # Edges of cost 1 and 1 and a subproblem cost of -4.
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    return m.addSubproblem(g, 0, 2, -4.0, 0.0, math.inf, domain)


@pytest.mark.parametrize("lazy", [True, False])
@pytest.mark.parametrize("domain", ["I", "C"])
@pytest.mark.parametrize(
    "build, bound, optimum",
    [
        (lambda m, d: m.addVariable(-1.0, 0.0, math.inf, d), 5.0, -5.0),
        (path_of_cost_minus_two, 4.0, -8.0),
    ],
    ids=["variable", "path"],
)
def test_a_row_that_bounds_the_lp_gives_the_optimum(build, bound, optimum, domain, lazy, log_lines):
    m = new_model()
    item = build(m, domain)
    m.addConstraint([(1.0, item)], S.LessEqual, bound, lazy)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(optimum, abs=1e-6)
    del m, item
    assert not [line for line in log_lines() if "critical" in line.lower() and "unbounded" in line]


def test_only_the_bounding_lazy_rows_matter():
    # A lazy row that never binds sits beside the one that bounds the variable along its ray.
    m = new_model()
    x = m.addVariable(-1.0, 0.0, math.inf, "I")
    y = m.addVariable(1.0, 0.0, 10.0, "I")
    m.addConstraint([(1.0, y)], S.LessEqual, 8.0, True)
    m.addConstraint([(1.0, x), (-1.0, y)], S.LessEqual, 2.0, True)
    # min -x + y with x <= 2 + y, y <= 8: every y gives -2 at best.
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(-2.0, abs=1e-6)
