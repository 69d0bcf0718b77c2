"""Solves that must end at once: branching that never cuts off the parent's LP solution, and phase I
that retires and re-prices the same columns, both ran until the TimeLimit (and, without one, forever).
Each case runs under a TimeLimit so that a regression fails instead of hanging; the log must not say
the limit was reached."""

import math

import pytest

import zerbin

S = zerbin.Constraint.Sense
TIME_LIMIT = 10


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def integer_and_continuous_on_one_path(m):
    # s1 = 4/3 is the only LP value and no integer s1 has it: infeasible.
    g = m.addGraph([9.0, 9.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 5.0, 0.0, 1.0, "C")
    s1 = m.addSubproblem(g, 0, 2, 0.0, 0.0, 3.0, "I")
    m.addConstraint([(-3.0, s1)], S.Equal, -4.0)
    return None


def integer_and_continuous_with_windows(m):
    # Each path is the one edge: cost 2 for s0 (integer, 1..2), 0 for s1 (continuous, <= 2). The edge
    # flow must reach 10/3, so s0 = 1 would need s1 = 7/3: s0 = 2, s1 >= 4/3, optimum 4.
    g = m.addGraph([-3.0], [(0, 3)], [("E", [2], "V", [3, 3, 1, 0], [8, 7, 3, 5])])
    m.addSubproblem(g, 0, 3, 5.0, 1.0, 2.0, "I")
    s1 = m.addSubproblem(g, 0, 3, 3.0, 0.0, math.inf, "C")
    m.addConstraint([(3.0, g.edges[0])], S.GreaterEqual, 10.0)
    m.addConstraint([(1.0, s1)], S.LessEqual, 2.0)
    return 4.0


def phase_one_infeasible(m):
    # s <= 1, so -2 s >= -2 > -8: infeasible.
    g = m.addGraph([0.0, 9.0], [(0, 1), (1, 2)], [("V", [1, 1, 3], "G", 2)])
    s = m.addSubproblem(g, 0, 2, 5.0, 0.0, 1.0, "I")
    m.addConstraint([(-2.0, s)], S.LessEqual, -8.0)
    return None


CASES = [
    pytest.param(integer_and_continuous_on_one_path, {"Branch_NumStrongBranchCandidates": n}, id=f"shared-path-{n}")
    for n in (1, 2, 3)
] + [
    pytest.param(integer_and_continuous_with_windows, {"Branch_NumStrongBranchCandidates": n}, id=f"windows-{n}")
    for n in (1, 3)
] + [
    pytest.param(phase_one_infeasible, {"Master_MinColInactity": k}, id=f"phase-one-ageing-{k}") for k in (0, 1)
]


@pytest.mark.parametrize("build, settings", CASES)
def test_solve_ends_with_the_right_answer(build, settings, log_lines):
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", TIME_LIMIT)
    for name, value in settings.items():
        m.setParam(name, value)
    expected = build(m)
    solved = m.solve()
    if expected is None:
        assert solved is False
    else:
        assert solved is True
        assert m.getSolution().cost == pytest.approx(expected, abs=1e-6)
    del m
    assert [line for line in log_lines() if "TimeLimit reached" in line] == []


def test_integral_flows_split_on_a_graph_shared_with_a_continuous_subproblem():
    # s1 = 3 integral paths, at most 2.5 of them through a->b (row counts edge 0 and vertex 3 per
    # path): the LP splits them 2.5 / 0.5; the integer optimum takes 2 (cost 8 each) and 1 (13).
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", TIME_LIMIT)
    g = m.addGraph([4.0, 2.0, 8.0, 3.0, 0.0], [(0, 1), (1, 3), (0, 2), (2, 5), (3, 5)])
    m.addSubproblem(g, 0, 5, 3.0, 0.0, 3.0, "C")
    s1 = m.addSubproblem(g, 0, 5, 2.0, 0.0, 3.0, "I")
    m.addConstraint([(3.0, g.edges[0]), (3.0, g.vertices[3])], S.LessEqual, 15.0)
    m.addConstraint([(1.0, s1)], S.Equal, 3.0)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(29.0, abs=1e-6)
