"""The property oracle (property_models.answers, check and check_answers) accepts what README.md and
docs/numerics.md promise and nothing more, on small models whose answers are worked out by hand:

- a row is read within 1e-6 on its own scale, the geometric mean of its extreme coefficient
  magnitudes, also where that is far below 1: tiny terms count as written, and "no solution" for a
  feasible model is never an answer;
- "No strong branch candidate" is an edge ending only where the model has the cause the message
  names (a graph shared by an integral and a continuous subproblem whose walks meet, two integral
  subproblems whose walks meet on one graph, a binary subproblem that may use several walks);
- the long run (bench/property_run.py) tells the documented refusal of duals beyond the pricing
  integers apart from faults, where the model has its cause (test_property_judge.py has the rest)."""

import pytest

import documented_refusals
import model_building
import property_models
import zerbin
from long_run import property_run


def var(obj, lb, ub, domain):
    return {"obj": obj, "lb": lb, "ub": ub, "domain": domain}


def row(terms, sense, rhs, lazy=False):
    return {"terms": [list(t) for t in terms], "sense": sense, "rhs": rhs, "lazy": lazy}


def sub(graph, source, target, obj, lb, ub, domain):
    return {"graph": graph, "source": source, "target": target, "obj": obj, "lb": lb, "ub": ub, "domain": domain}


def model(variables=(), rows=(), graphs=(), subproblems=()):
    return {"graphs": list(graphs), "subproblems": list(subproblems), "variables": list(variables),
            "rows": list(rows), "settings": {}}


def solution(cost, variables=None, paths=()):
    """A solve's record of one solution (see property_models.solve)."""
    record = {"cost": cost, "paths": list(paths), "variables": dict(variables or {})}
    return dict(record, found=True, num_solutions=1, seconds=0.01, stored=[record], verdict=model_building.OPTIMAL,
                relaxation=None)


NO_SOLUTION = {"found": False, "num_solutions": 0, "seconds": 0.01, "stored": [], "verdict": model_building.INFEASIBLE,
               "relaxation": None}

# x Integer in [0, 1] of cost 1, y in [0, 1] of cost 3 and x + 5e-5*y >= 1.00005: x = y = 1, cost 4.
# Without its tiny term the row asks for x >= 1.00005, which no x in [0, 1] meets.
TINY_TERM_DECIDES = model([var(1.0, 0.0, 1.0, "I"), var(3.0, 0.0, 1.0, "C")],
                          [row([("x", 0, 1.0), ("x", 1, 5e-5)], ">=", 1.00005)])
# x Integer in [0, 3] of cost 1 and 5e-7*x >= 5e-7: x = 1. On the row's scale (5e-7) x = 0 misses by 1.
TINY_ROW = model([var(1.0, 0.0, 3.0, "I")], [row([("x", 0, 5e-7)], ">=", 5e-7)])


@pytest.mark.parametrize("case, answer, accepted", [
    pytest.param(TINY_TERM_DECIDES, NO_SOLUTION, False, id="no solution where a tiny term decides"),
    pytest.param(TINY_TERM_DECIDES, solution(4.0, {0: 1.0, 1: 1.0}), True, id="the optimum where a tiny term decides"),
    pytest.param(TINY_ROW, solution(0.0, {0: 0.0}), False, id="a row of tiny coefficients met at x = 0"),
    pytest.param(TINY_ROW, solution(1.0, {0: 1.0}), True, id="a row of tiny coefficients met at x = 1"),
])
def test_rows_are_read_on_their_own_scale(case, answer, accepted):
    expected = property_models.answers(case)
    assert expected[0][:2] == ("optimal", pytest.approx(4.0 if case is TINY_TERM_DECIDES else 1.0, abs=1e-9))
    assert (property_models.check_answers(case, expected, answer) == []) == accepted


# x0 of cost 1 and x1 of cost 10 in [0, 10], x0 + x1 >= 1, x1 handed to the solver as 1000*u (a
# "scale" of 3): the row as written is x0 + 1000*u >= 1, of scale sqrt(1000), so a solution may keep
# it within 3.16e-5 (x0 = 1 - 2e-5 at cost 0.99998), although the oracle's own row has scale 1.
SCALED_COLUMN = model([var(1.0, 0.0, 10.0, "C"), dict(var(10.0, 0.0, 10.0, "C"), scale=3)],
                      [row([("x", 0, 1.0), ("x", 1, 1.0)], ">=", 1.0)])


@pytest.mark.parametrize("x0, accepted", [(1 - 2e-5, True), (1 - 4e-5, False)])
def test_the_rows_tolerance_is_on_the_scale_of_the_row_as_written(x0, accepted):
    expected = property_models.answers(SCALED_COLUMN)
    assert expected[0][:2] == ("optimal", pytest.approx(1.0, abs=1e-12))
    answer = solution(x0, {0: x0})
    assert (property_models.check_answers(SCALED_COLUMN, expected, answer) == []) == accepted


def test_a_row_scale_below_one_is_the_geometric_mean():
    assert property_models.row_scale(row([("x", 0, 5e-7)], ">=", 5e-7)) == pytest.approx(5e-7)
    assert property_models.row_scale(row([("x", 0, 1e-8), ("x", 1, 1e-4)], "<=", 0.0)) == pytest.approx(1e-6)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", [TINY_TERM_DECIDES, TINY_ROW], ids=["tiny term decides", "tiny row"])
def test_the_solver_meets_rows_of_tiny_terms(case):
    expected, result, failures = property_models.run_one(zerbin, case)
    assert failures == [], (expected[:2], result)


# ----------------------------------------------------------------------------------------------------
# "No strong branch candidate" where its cause is present, and only there.

# Graph 0: 0 -> 1 -> 3 and 0 -> 2 -> 3; vertices 4 -> 5 apart from them.
GRAPH = {"n": 6, "edges": [[0, 1], [1, 3], [0, 2], [2, 3], [4, 5]], "costs": [1.0, 1.0, 2.0, 2.0, 1.0],
         "resources": [["E", [1, 1, 1, 1, 1], "G", 3]]}
SECOND_GRAPH = dict(GRAPH)
ROW = row([("s", 0, 1.0)], ">=", 1.0)
INTEGER = sub(0, 0, 3, 0.0, 1.0, 2.0, "I")
SHARED_CONTINUOUS = model(graphs=[GRAPH], subproblems=[INTEGER, sub(0, 0, 3, 1.0, 0.0, 1.0, "C")], rows=[ROW])
# The continuous subproblem runs 4 -> 5 only: no flow of the integer one is within its reach.
APART_CONTINUOUS = model(graphs=[GRAPH], subproblems=[INTEGER, sub(0, 4, 5, 1.0, 0.0, 1.0, "C")], rows=[ROW])
TWO_INTEGER = model(graphs=[GRAPH], subproblems=[INTEGER, sub(0, 0, 3, 1.0, 0.0, 2.0, "I")], rows=[ROW])
BINARY_WALKS = model(graphs=[GRAPH, SECOND_GRAPH], subproblems=[sub(0, 0, 3, 0.0, 1.0, 2.0, "B"), INTEGER | {"graph": 1}],
                     rows=[ROW])
ONE_BINARY_WALK = model(graphs=[GRAPH, SECOND_GRAPH],
                        subproblems=[sub(0, 0, 3, 0.0, 1.0, 1.0, "B"), INTEGER | {"graph": 1}], rows=[ROW])

PREFIX = "RuntimeError: No strong branch candidate: "
COMBINATION = PREFIX + ("every flow of the node's LP solution that can be branched on is integral, but no integral "
                        "combination of its path columns reproduces it: ")
CONTINUOUS_TEXT = COMBINATION + ("the integral subproblems on a graph shared with a continuous subproblem carry a "
                                 "fractional vertex or edge flow there, which is not branched on")
ABOVE_BOUND_TEXT = PREFIX + ("with its integer values at their integers the node's LP solution costs more than the "
                             "node's bound, and the values that are not exactly integral are vertex or edge flows on "
                             "a graph shared with a continuous subproblem, which are not branched on")
TOGETHER_TEXT = COMBINATION + ("subproblems that share a graph carry integral vertex and edge flows only together, "
                               "not each on its own, and flows are branched on per graph")
WALKS_TEXT = COMBINATION + "the integral flow of a subproblem does not split into walks that its rules accept"
BARE_TEXT = "RuntimeError: No strong branch candidate"


@pytest.mark.parametrize("case, text, accepted", [
    pytest.param(SHARED_CONTINUOUS, CONTINUOUS_TEXT, True, id="shared with a continuous subproblem"),
    pytest.param(SHARED_CONTINUOUS, ABOVE_BOUND_TEXT, True, id="shared with a continuous one, above the bound"),
    pytest.param(SHARED_CONTINUOUS, BARE_TEXT, False, id="no cause named"),
    pytest.param(SHARED_CONTINUOUS, WALKS_TEXT, False, id="binary walks named, no binary subproblem"),
    pytest.param(APART_CONTINUOUS, CONTINUOUS_TEXT, False, id="a continuous subproblem out of reach"),
    pytest.param(TWO_INTEGER, TOGETHER_TEXT, True, id="two integer subproblems, flows only together"),
    pytest.param(TWO_INTEGER, CONTINUOUS_TEXT, False, id="two integer subproblems, continuous named"),
    pytest.param(BINARY_WALKS, WALKS_TEXT, True, id="a binary subproblem of two walks"),
    pytest.param(BINARY_WALKS, CONTINUOUS_TEXT, False, id="a binary subproblem of two walks, continuous named"),
    pytest.param(ONE_BINARY_WALK, WALKS_TEXT, False, id="a binary subproblem of one walk"),
])
def test_no_strong_branch_candidate_holds_only_with_its_cause(case, text, accepted):
    expected = property_models.answers(case)
    assert expected[0][0] == "optimal"
    result = {"exception": text, "num_solutions": 0}
    assert (property_models.check_answers(case, expected, result) == []) == accepted


def test_the_reach_of_a_walk_is_read_from_the_graph():
    # From 0 to 3 every edge but 4 -> 5; from 4 to 5 that edge only; from 1 to 3 the edge 1 -> 3.
    assert documented_refusals.reach(GRAPH, 0, 3) == ({0, 1, 2, 3}, {0, 1, 2})
    assert documented_refusals.reach(GRAPH, 4, 5) == ({4}, {4})
    assert documented_refusals.reach(GRAPH, 1, 3) == ({1}, {1})
    # An edge back into the source or out of the target is on no walk.
    graph = {"n": 3, "edges": [[0, 1], [1, 0], [1, 2], [2, 1]], "costs": [0.0] * 4, "resources": []}
    assert documented_refusals.reach(graph, 0, 2) == ({0, 2}, {0, 1})


# ----------------------------------------------------------------------------------------------------
# The long run's documented refusals


# A term of 1e7 on vertex 1 of GRAPH (on the walks 0 -> 1 -> 3) beside a column's 1e-9: duals of that
# row can carry the vertex's reduced cost beyond the pricing integers.
LARGE_VERTEX_TERM = model([var(1.0, 0.0, 3.0, "C")], [row([("v", 0, 1, 1e7), ("x", 0, -1e-9)], "<=", 1.0)],
                          graphs=[GRAPH], subproblems=[INTEGER])


@pytest.mark.parametrize("text, refusal", [
    ("ValueError: Cost or dual cannot be scaled to a pricing integer: 28742357495742357.06", True),
    ("ValueError: Pricing is unbounded: a cycle of negative reduced cost consumes no resource", False),
    ("RuntimeError: Cost or dual cannot be scaled to a pricing integer: 1e17", False),
])
def test_the_pricing_integer_refusal_is_told_apart(text, refusal):
    result = {"exception": text, "num_solutions": 0}
    assert (documented_refusals.documented_refusal(LARGE_VERTEX_TERM, result) is not None) == refusal
    assert documented_refusals.documented_refusal(LARGE_VERTEX_TERM, solution(1.0)) is None


@pytest.mark.parametrize("events, now, late", [
    # The oracle at work for 197 s on a model that zerbin solved in 0.08 s: no hang of zerbin.
    ([("start", 0.0), ("solving", 0.0), ("judging", 0.08)], 197.0, None),
    ([("start", 0.0), ("solving", 0.0)], 181.0, "timeout"),
    # The oracle's own time before the solve counts for nothing either.
    ([("start", 0.0), ("solving", 150.0)], 300.0, None),
    ([("start", 0.0), ("solving", 150.0)], 331.0, "timeout"),
    ([("start", 0.0)], 3601.0, "oracle"),
])
def test_the_long_run_times_the_solver_alone(events, now, late):
    run = property_run()
    slot = {"current": None, "since": None, "judging": None}
    for event, at in events:
        assert run.clock_event(slot, {event: 7}, at)
    assert run.overdue(slot, now, 180.0, 3600.0) == late
