"""How a solve ended: solve() returns False alike for an infeasible model, an unbounded one and a
TimeLimit without a solution, so the log names the ending in one "Solve ended: " line."""

import math

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def small_routing(m, rows):
    """The README's graph: two customers 1 and 2 between source 0 and target 3, up to two paths."""
    g = m.addGraph([1.0, 2.0, 1.5, 1.0, 2.5], [(0, 1), (0, 2), (1, 2), (2, 3), (1, 3)],
                   [("E", [2, 3, 1, 2, 4], "V", [0, 1, 2, 0], [10, 8, 9, 12]), ("V", [0, 3, 4, 0], "G", 6)])
    m.addSubproblem(g, 0, 3, 0.0, 0.0, 2.0, "I")
    vertices = g.vertices
    for row in rows:
        m += row(vertices)


def visit_both(m):
    small_routing(m, [lambda v: v[1] == 1, lambda v: v[2] == 1])


def three_paths_into_the_target(m):
    # A vertex term counts the edges leaving the vertex: the target never has any.
    small_routing(m, [lambda v: v[3] >= 3])


def more_paths_than_allowed(m):
    small_routing(m, [lambda v: v[0] >= 3])


def negative_paths_without_bound(m):
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, -10.0, 0.0, math.inf, "C")


def negative_variable_without_bound(m):
    m.addVariable(-1.0, 0.0, math.inf, "I")


def no_time(m):
    visit_both(m)
    m.setParam("TimeLimit", 0)


ENDINGS = [
    (visit_both, True, "Solve ended: optimal (within MIPGap or MIPGapAbs)"),
    (three_paths_into_the_target, False,
     "Solve ended: the model is infeasible (the search is complete and found no solution)"),
    (more_paths_than_allowed, False,
     "Solve ended: the model is infeasible (the search is complete and found no solution)"),
    (negative_paths_without_bound, False, "Solve ended: the LP relaxation is unbounded, no solution is reported"),
    (negative_variable_without_bound, False,
     "Solve ended: the LP relaxation is unbounded, no solution is reported"),
    (no_time, False, "Solve ended: stopped by TimeLimit, no solution found"),
]


@pytest.mark.parametrize("build, found, line", ENDINGS, ids=[case[0].__name__ for case in ENDINGS])
def test_the_log_names_how_the_solve_ended(build, found, line, log_lines):
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    build(m)
    assert m.solve() is found
    del m
    endings = [text.split("] ", 2)[-1] for text in log_lines() if "Solve ended: " in text]
    # The line starts with the verdict; the cost, bound and gap that may follow are
    # test_ending_figures.py's.
    assert len(endings) == 1 and (endings[0] == line or endings[0].startswith(line + ", ")), endings
