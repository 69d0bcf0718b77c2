"""The values a solution lists are the values that were checked: every row holds with the listed values
exactly as listed (a variable left out reads as 0), and the reported cost is the cost of the listed
paths and variables. A small continuous value that a row needs is listed however small; one that no
row needs may stay out. Integer quantities rounded to store a solution take the continuous values
with them: a variable that only a tiny integer flow forced does not stay behind at its forced value.
Optima by hand (see each case)."""

import math

import pytest

import property_models
import zerbin
from listing_check import strict_failures


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def solve_and_check(model, optimum):
    result = property_models.solve(zerbin, model)
    assert result.get("found"), result
    assert result["cost"] == pytest.approx(optimum, rel=1e-9, abs=1e-9), result
    for stored in result["stored"]:
        assert not strict_failures(model, stored), (strict_failures(model, stored), stored)
    return result


def one_path(rows, variables, edge_cost=1.0, settings=None):
    """One Integer subproblem forced to its one path 0->1 (edge 0), beside the given variables and rows."""
    return {"graphs": [{"n": 2, "edges": [[0, 1]], "costs": [edge_cost], "resources": []}],
            "subproblems": [{"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}],
            "variables": variables, "rows": rows, "settings": dict(settings or {"NumThreads": 1})}


def continuous(obj, lb=0.0, ub=math.inf):
    return {"obj": obj, "lb": lb, "ub": ub, "domain": "C"}


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy}


# Small values a row needs, each with its optimum by hand.
NEEDED = [
    # 0.04332 * 1 <= 1e5 x: x = 4.332e-7 at cost 0.1 each, beside the path's 1.
    pytest.param(one_path([row([["e", 0, 0, 0.04332], ["x", 0, -1e5]], "<=", 0.0)], [continuous(0.1)]),
                 1.0 + 0.1 * 4.332e-7, id="flow against a continuous variable"),
    # The same as a lazy row.
    pytest.param(one_path([row([["e", 0, 0, 0.04332], ["x", 0, -1e5]], "<=", 0.0, lazy=True)], [continuous(0.1)]),
                 1.0 + 0.1 * 4.332e-7, id="flow against a continuous variable, lazy"),
    # A Binary z of cost -1 needs y >= z / 1.2e9 (lazy); y costs 1: z = 1, y = 8.33e-10, cost
    # 10 - 1 + 8.33e-10. Without y the listed z = 1 breaks the lazy row.
    pytest.param(one_path([row([["x", 0, 1.0], ["x", 1, -1.2e9]], "<=", 0.0, lazy=True)],
                          [{"obj": -1.0, "lb": 0.0, "ub": 1.0, "domain": "B"}, continuous(1.0)], edge_cost=10.0),
                 9.0 + 1.0 / 1.2e9, id="binary switched on by a tiny continuous value"),
    # Two small values that rows need together, z Integer fixed at 1: 1e6 y1 - z >= -0.7 and
    # 1e6 (y1 + y2) - z >= -0.5 with y1 at cost 2, y2 at 1: y1 = 3e-7, y2 = 2e-7.
    pytest.param(one_path([row([["x", 0, 1e6], ["x", 2, -1.0]], ">=", -0.7),
                           row([["x", 0, 1e6], ["x", 1, 1e6], ["x", 2, -1.0]], ">=", -0.5)],
                          [continuous(2.0), continuous(1.0), {"obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}]),
                 1.0 + 2 * 3e-7 + 2e-7, id="two small values that rows need together"),
]


@pytest.mark.parametrize("model, optimum", NEEDED)
def test_a_small_value_that_a_row_needs_is_listed(model, optimum):
    solve_and_check(model, optimum)


def test_a_small_value_that_no_row_needs_stays_out():
    # y in [5e-7, 1] of cost 1 is bounded by itself only: the listing leaves it out, and the cost is
    # that of the path alone.
    result = solve_and_check(one_path([], [continuous(1.0, lb=5e-7, ub=1.0)]), 1.0)
    assert result["variables"] == {}, result


def tiny_forced_flow():
    """A resource-free graph 0 -> 1 -> 2 of edge costs 0; an Integer subproblem 0 -> 2 in [0, 2] of
    objective -1; x0 >= 0 of cost 1 with `flow(v0) - x0 <= 0` and `13000*flow(v0) - x0 <= 1`; x1 Binary of
    cost 2, x2 Integer in [0, 1] of cost -1 with `2*x1 - x2 >= 0`. A path forces x0 >= 12999 (cost
    12998 with it), x2 = 1 needs x1 = 1 (cost 1): the optimum is 0, with nothing used. The LP may put a
    flow of 1/12999 on the path and x0 = 1/12999 beside it."""
    return {"graphs": [{"n": 3, "edges": [[0, 1], [1, 2]], "costs": [0.0, 0.0], "resources": []}],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": -1.0, "lb": 0.0, "ub": 2.0, "domain": "I"}],
            "variables": [continuous(1.0), {"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                          {"obj": -1.0, "lb": 0.0, "ub": 1.0, "domain": "I"}],
            "rows": [row([["v", 0, 0, 1.0], ["x", 0, -1.0]], "<=", 0.0),
                     row([["v", 0, 0, 13000.0], ["x", 0, -1.0]], "<=", 1.0),
                     row([["x", 1, 2.0], ["x", 2, -1.0]], ">=", 0.0)],
            "settings": {"NumThreads": 1}}


@pytest.mark.parametrize("gaps", [(1e-4, 1e-10), (1e-9, 1e-7), (0.0, 0.0)],
                         ids=["default gaps", "gaps 1e-9 and 1e-7", "no gap"])
@pytest.mark.parametrize("threads", [1, 2])
def test_a_rounded_integer_flow_takes_its_forced_variable_with_it(gaps, threads, log_lines):
    model = tiny_forced_flow()
    m = property_models.build(zerbin, model, dict(model["settings"], NumThreads=threads))
    # property_models.build sets its own gaps and TimeLimit; these are the case's (the default gaps
    # first).
    for name, value in zip(("MIPGap", "MIPGapAbs"), gaps):
        m.setParam(name, value)
    m.setParam("TimeLimit", 60)
    assert m.solve() is True
    solutions = [property_models._solution_record(s) for s in m.getSolutions()]
    best = property_models._solution_record(m.getSolution())
    del m
    assert best["cost"] == pytest.approx(0.0, abs=1e-9), best
    for stored in solutions:
        assert not strict_failures(model, stored), (strict_failures(model, stored), stored)
    assert not [line for line in log_lines() if "TimeLimit reached" in line]
