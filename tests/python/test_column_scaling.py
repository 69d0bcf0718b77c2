"""A continuous variable with tiny bounds (and so huge coefficients and cost) is solved in the
user's terms: the values reported satisfy the user's rows, the cost is the model's optimum, and a row that a lazy row's separation reads holds as the user wrote it."""

import math

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense


def covering_row(m):
    """x in [0, 1e-7] of cost 6e7 must cover 1e7 * x >= 1: x = 1e-7 at cost 6."""
    x = m.addVariable(6e7, 0.0, 1e-7, "C")
    m.addConstraint([(1e7, x)], S.GreaterEqual, 1.0)
    return x


def lazy_equality(m):
    """x in [0, 1e-6] of cost -2e6 with the lazy row -3e6 * x == -1: x = 1/3e6 at cost -2/3."""
    x = m.addVariable(-2e6, 0.0, 1e-6, "C")
    m.addConstraint([(-3e6, x)], S.Equal, -1.0, True)
    return x


def tight_at_the_bound(m):
    """The only path 0-4-2-3 costs 14 + 2 and carries at most 2; the row e2 + 1e7 * x >= 3 needs
    x = 1e-7, its upper bound, and two paths: 2 * 16 + 3e7 * 1e-7 = 35."""
    g = m.addGraph([-2.0, 8.0, 8.0], [(4, 2), (2, 3), (0, 4)],
                   [("E", [1, 1, 2], "V", [0, 2, 3, 0, 1], [1, 7, 6, 5, 4])])
    m.addSubproblem(g, 0, 3, 2.0, 0.0, 2.0, "C")
    x = m.addVariable(3e7, 0.0, 1e-7, "C")
    m.addConstraint([(-1.0, g.edges[2]), (-1e7, x)], S.LessEqual, -3.0)
    return x


@pytest.mark.parametrize("build, cost, value", [
    (covering_row, 6.0, 1e-7),
    (lazy_equality, -2.0 / 3.0, 1.0 / 3e6),
    (tight_at_the_bound, 35.0, 1e-7),
], ids=lambda case: getattr(case, "__name__", None))
def test_scaled_column_solved_in_user_terms(build, cost, value):
    m = zerbin.Model()
    m.setParam("NumThreads", 1)
    x = build(m)
    assert m.solve() is True
    solution = m.getSolution()
    assert solution.cost == pytest.approx(cost, rel=1e-6)
    values = {vx.variable.id: vx.x for vx in solution.variables}
    assert values.get(x.id, 0.0) == pytest.approx(value, rel=1e-6)


def test_rescaled_coefficient_that_the_lp_drops_is_no_reason_to_refuse():
    """Rescaled, x enters with about 1.2e-7 beside 1e12, a coefficient the LP drops; since x' lies in
    [0, 1] that moves the row by 1e-9 at most, so the model is solved as before: y = 1e-12 - x / 1e12,
    and the cost y - x is -1e-7 at best."""
    m = zerbin.Model()
    m.setParam("NumThreads", 1)
    y = m.addVariable(1.0, 0.0, 1.0, "C")
    x = m.addVariable(-1.0, 0.0, 1e-7, "C")
    m.addConstraint([(1e12, y), (1.0, x)], S.GreaterEqual, 1.0)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(0.0, abs=1e-6)


@pytest.mark.parametrize("bound, big", [(3e-3, 1e14), (2e-4, 3e10), (3e-5, 1e10), (1e-2, 1e15), (5e-3, 1e15),
                                        (0.011, 1e15)])
def test_a_rescaled_column_beside_a_huge_coefficient_reaches_its_bound(bound, big):
    """One path 0-1 of cost 1 that must run, x in [0, bound] of cost -1 and y >= 0 of cost 10 with
    v0 - big*x - y <= 0: x = bound, so the optimum is 1 - bound. Rescaled, the row's scaling lifted x's
    coefficient so far that the reduced cost of its row, within the LP's dual tolerance, hid the
    gain of x at its bound: x stopped at 1/big."""
    m = zerbin.Model()
    for name, value in [("NumThreads", 1), ("MIPGap", 1e-9), ("MIPGapAbs", 1e-9)]:
        m.setParam(name, value)
    g = m.addGraph([1.0], [(0, 1)], [])
    m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
    x = m.addVariable(-1.0, 0.0, bound, "C")
    y = m.addVariable(10.0, 0.0, math.inf, "C")
    m.addConstraint([(1.0, g.vertices[0]), (-big, x), (-1.0, y)], S.LessEqual, 0.0)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(1.0 - bound, abs=1e-12)


def tiny_column_beside_a_vertex(bound):
    m = zerbin.Model()
    m.setParam("NumThreads", 1)
    g = m.addGraph([1.0], [(0, 1)], [("E", [1], "G", 5)])
    m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
    x = m.addVariable(-1.0, 0.0, bound, "C")
    m.addConstraint([(1.0, x), (1.0, g.vertices[0])], S.GreaterEqual, 0.0)
    return m


@pytest.mark.parametrize("bound", [1e-50, 1e-100, 1e-310])
def test_a_column_too_small_for_its_row_is_refused_not_failed(bound):
    """Rescaled, x's coefficient in the row is about its bound; scaled evenly with the vertex's 1, the
    vertex's coefficient would reach the LP's limit for matrix entries (it failed with a bare
    "HighsError")."""
    m = tiny_column_beside_a_vertex(bound)
    with pytest.raises(ValueError, match="constraint 0 has the coefficient 1 on a variable whose bounds are so small"):
        m.solve()


def test_a_column_small_within_the_lps_range_is_solved():
    # x = 1e-30 at cost -1e-30 beside the path's 1: 1 - 1e-30 is 1 in double precision.
    m = tiny_column_beside_a_vertex(1e-30)
    assert m.solve() is True
    assert m.getSolution().cost == 1.0
