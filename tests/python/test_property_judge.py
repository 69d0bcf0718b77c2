"""The property run's judge (property_models.judge, which bench/property_run.py applies to every seed)
asks of a solve what the solve asks for, and lets nothing else through: made-up records that it
must reject, each beside one that it must accept.

- The optimum within the gaps the test solves with (MIPGap 1e-9, MIPGapAbs 1e-7 of
  model_building.FIXED_SETTINGS; a node closes where either is met), not within 1e-6 of it.
- Integer and Binary values, and the path counts of Integer and Binary subproblems, at exact
  integers (README).
- The ending the log names ("Solve ended: ..."; docs/log.md): "solve() False" is no answer, since
  an infeasible model, an unbounded one and a TimeLimit all return it.
- The refusal "Cost or dual cannot be scaled to a pricing integer" only where docs/numerics.md ties
  it: an edge reduced cost beyond 2^53 named by the message, on a model with a vertex or edge term
  that some walk can use and numbers that can put such a dual there.
- Every listed path used: a path listed at 0 is none.
- A continuous value left out of a solution's listing moves its cost by no more than docs/numerics.md
  allows all left-out values together: 1e-6 * max(1, |cost|).
- The ending line's figures (docs/log.md): its cost reads back as getSolution().cost to the last bit,
  its bound lies at or below the optimum, and an optimal ending's words say what its cost and bound
  show ("within MIPGap or MIPGapAbs" only where they pass the gap test; the cost tolerance, which
  lets the cost lie up to 1e-6 * max(1, |cost|) above the optimum, only where they do not).
- What a solve returns agrees with itself: solve() True only with a stored solution, the solutions
  sorted by cost with getSolution() the first, every listed variable and path one of the model's.
- Rows held within 1e-6 on their scale in exact arithmetic of the listed doubles: x = 1e-12 as a
  double lies below 1e-12, and `1e12*x - y >= -1` at y = 3 misses its tolerance of 1 by 2e-17.
- The long run's summary keeps the models refused before any work apart from those tested, and says
  where it did not try the drawn settings (a solve that ran into its TimeLimit)."""

import math

import pytest

import documented_refusals
import model_building
import property_models
import zerbin
from long_run import property_run


def var(obj, lb, ub, domain):
    return {"obj": obj, "lb": lb, "ub": ub, "domain": domain}


def row(terms, sense, rhs):
    return {"terms": [list(t) for t in terms], "sense": sense, "rhs": rhs, "lazy": False}


def model(variables=(), rows=(), graphs=(), subproblems=()):
    return {"graphs": list(graphs), "subproblems": list(subproblems), "variables": list(variables),
            "rows": list(rows), "settings": {}}


def solved(cost, variables=None, paths=(), verdict=model_building.OPTIMAL, figures=None):
    """A record of property_models.solve with one solution, stored and best, and the ending's figures
    (cost, bound): by default the cost at its bound."""
    solution = {"cost": cost, "paths": list(paths), "variables": dict(variables or {})}
    ending_cost, ending_bound = figures if figures is not None else (cost, cost)
    return dict(solution, found=True, num_solutions=1, seconds=0.01, stored=[solution], verdict=verdict,
                relaxation=None, ending_cost=ending_cost, ending_bound=ending_bound)


def stored_first(best, *others):
    """A record whose solutions are best and then the others, in that order."""
    record = dict(best)
    record["stored"] = best["stored"] + [other["stored"][0] for other in others]
    record["num_solutions"] = len(record["stored"])
    return record


def unsolved(verdict, relaxation=None):
    return {"found": False, "num_solutions": 0, "seconds": 0.01, "stored": [], "verdict": verdict,
            "relaxation": relaxation}


def refused(text):
    return {"exception": text, "num_solutions": 0, "verdict": None, "relaxation": None}


# x0 Binary of cost 5e6 that a row needs, x1 Integer in [1, 5] of cost 1: the optimum is 5,000,001.
# x1 at 5 costs 4 more: within 1e-6 of the optimum (8e-7), far beyond MIPGap 1e-9 and MIPGapAbs 1e-7.
FIVE_MILLION = model([var(5e6, 0.0, 1.0, "B"), var(1.0, 1.0, 5.0, "I")], [row([("x", 0, 1.0)], ">=", 1.0)])
# x Integer in [0, 5] of cost 1 at least 2: the optimum is 2.
AT_LEAST_TWO = model([var(1.0, 0.0, 5.0, "I")], [row([("x", 0, 1.0)], ">=", 2.0)])
# Paths 0 -> 1 -> 2 of cost 1 + 2, an Integer subproblem of at least 2 of them.
PATH_GRAPH = {"n": 3, "edges": [[0, 1], [1, 2]], "costs": [1.0, 2.0], "resources": [["E", [1, 1], "G", 2]]}
TWO_PATHS = model(graphs=[PATH_GRAPH], subproblems=[{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0,
                                                      "ub": 5.0, "domain": "I"}])
# x Integer from 1 up of cost -1: unbounded. y Integer in [0, 1] at least 2: infeasible, its relaxation
# bounded.
UNBOUNDED_MODEL = model([var(-1.0, 0.0, float("inf"), "I")], [row([("x", 0, 1.0)], ">=", 1.0)])
INFEASIBLE_MODEL = model([var(1.0, 0.0, 1.0, "I")], [row([("x", 0, 1.0)], ">=", 2.0)])
# UNBOUNDED_MODEL's x beside y Continuous in [0, 1] at least 1 + 5e-7: infeasible as written, y = 1
# keeps the row within its tolerance of 1e-6, and x falls without end (UNBOUNDED_WITHIN_TOLERANCE);
# at least 1 + 2e-6, no point keeps it (UNBOUNDED_BEYOND_TOLERANCE).
UNBOUNDED_WITHIN_TOLERANCE = model([var(-1.0, 0.0, float("inf"), "I"), var(0.0, 0.0, 1.0, "C")],
                                   [row([("x", 0, 1.0)], ">=", 1.0), row([("x", 1, 1.0)], ">=", 1.0 + 5e-7)])
UNBOUNDED_BEYOND_TOLERANCE = model(UNBOUNDED_WITHIN_TOLERANCE["variables"],
                                   [row([("x", 0, 1.0)], ">=", 1.0), row([("x", 1, 1.0)], ">=", 1.0 + 2e-6)])
# Ordinary numbers: the vertex 1 of the path graph at most 4 times beside x of cost 1; no dual of its
# LPs comes near 2^53.
ORDINARY_WITH_VERTEX_TERM = model([var(1.0, 0.0, 3.0, "C")], [row([("v", 0, 1, 1.0), ("x", 0, -1.0)], "<=", 1.0)],
                                  graphs=[PATH_GRAPH], subproblems=TWO_PATHS["subproblems"])
# A flow term of 1e7 beside a column whose coefficient is 1e-9 (a dual of up to 1e9 / 1e-9 there):
# the range of the refusal.
BEYOND_PRICING_INTEGERS = model([var(1.0, 0.0, 3.0, "C")],
                                [row([("v", 0, 1, 1e7), ("x", 0, -1e-9)], "<=", 1.0)],
                                graphs=[PATH_GRAPH], subproblems=TWO_PATHS["subproblems"])
# The same term on a vertex that no walk of the subproblem leaves (its target): no reduced cost sees
# its dual.
BEYOND_ON_AN_UNUSED_VERTEX = model([var(1.0, 0.0, 3.0, "C")],
                                   [row([("v", 0, 2, 1e7), ("x", 0, -1e-9)], "<=", 1.0)],
                                   graphs=[PATH_GRAPH], subproblems=TWO_PATHS["subproblems"])
# y Integer in [0, 5] of cost 1, at least 2, beside x Continuous in [0, 1] at least 5e-7, of cost 1e6
# (HIDDEN_MILLION) or of cost 1 (HIDDEN_ONE): the optima are 2.5 and 2 + 5e-7, x below the listing's
# threshold either way. Left out, x moves the first cost by 0.5, far beyond the listing's budget of
# 1e-6 * max(1, |cost|); the second by 5e-7, within it.
HIDDEN_MILLION = model([var(1.0, 0.0, 5.0, "I"), var(1e6, 0.0, 1.0, "C")],
                       [row([("x", 0, 1.0)], ">=", 2.0), row([("x", 1, 1.0)], ">=", 5e-7)])
HIDDEN_ONE = model([var(1.0, 0.0, 5.0, "I"), var(1.0, 0.0, 1.0, "C")],
                   [row([("x", 0, 1.0)], ">=", 2.0), row([("x", 1, 1.0)], ">=", 5e-7)])
PRICING = documented_refusals.PRICING_SCALE_TEXT + ": "
PATH = {"sub": 0, "edges": [0, 1]}
COST_TOLERANCE_NAMED = model_building.OPTIMAL_WITHIN_COST_TOLERANCE
# x0 Continuous in [0, 1] of cost 0 and x1 Integer in [0, 5] of cost 1, at least 3, under the big-M row
# `1e12*x0 - x1 >= -1`, whose tolerance on its scale (1e6) is 1: the optimum 3 at x0 >= 1e-12. The
# double 1e-12 lies 2e-29 below the decimal and misses the row by 2e-17 beyond 1, which a float sum
# of the row cannot show; the next double keeps the row.
AT_1E12 = model([var(0.0, 0.0, 1.0, "C"), var(1.0, 0.0, 5.0, "I")],
                [row([("x", 1, 1.0)], ">=", 3.0), row([("x", 0, 1e12), ("x", 1, -1.0)], ">=", -1.0)])
# The same row with the right-hand side -2: x0 = 0 at x1 = 3 misses it by exactly its tolerance of 1.
AT_1E12_LOOSER = model(AT_1E12["variables"], [AT_1E12["rows"][0], row([("x", 0, 1e12), ("x", 1, -1.0)], ">=", -2.0)])


@pytest.mark.parametrize("case, record, kind", [
    pytest.param(FIVE_MILLION, solved(5000005.0, {0: 1.0, 1: 5.0}), "wrong optimum (too high)",
                 id="a cost 4 above an optimum of 5e6"),
    pytest.param(FIVE_MILLION, solved(5000001.0000001, {0: 1.0, 1: 1.0000001}), "fractional variable",
                 id="an integer 1e-7 above its value, the cost within the gap"),
    pytest.param(AT_LEAST_TWO, solved(2 + 9e-7, {0: 2 + 9e-7}), "fractional variable",
                 id="an integer variable at 2 + 9e-7"),
    pytest.param(TWO_PATHS, solved(3 * (2 + 9e-7), paths=[dict(PATH, x=2 + 9e-7)]), "fractional path",
                 id="an integer subproblem's path at 2 + 9e-7"),
    pytest.param(UNBOUNDED_BEYOND_TOLERANCE, unsolved(model_building.UNBOUNDED, model_building.UNBOUNDED_MODEL),
                 "logged unbounded on an infeasible model", id="unbounded logged on a model infeasible within tolerance"),
    pytest.param(UNBOUNDED_MODEL, unsolved(model_building.INFEASIBLE), "logged infeasible on an unbounded model",
                 id="infeasible logged on an unbounded model"),
    pytest.param(INFEASIBLE_MODEL, unsolved(model_building.UNBOUNDED, model_building.UNBOUNDED_OR_NO_INTEGRAL),
                 "logged unbounded on an infeasible model", id="unbounded logged where the relaxation is bounded"),
    pytest.param(AT_LEAST_TWO, unsolved(model_building.INFEASIBLE), "logged infeasible on an optimal model",
                 id="infeasible logged on a feasible model"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, verdict=model_building.TIME_LIMIT_KEPT), "time limit reached",
                 id="the optimum found, then the TimeLimit"),
    pytest.param(AT_LEAST_TWO, dict(solved(2.0, {0: 2.0}), verdict=None), "no verdict in the log",
                 id="no ending in the log"),
    pytest.param(AT_LEAST_TWO, solved(2.0 + 1e-9, {0: 2.0}), "cost does not match the solution",
                 id="a cost 1e-9 off its solution's"),
    pytest.param(TWO_PATHS, solved(6.0, paths=[dict(PATH, x=2.0), dict(PATH, x=0.0)]), "unused path listed",
                 id="a path listed at 0"),
    pytest.param(HIDDEN_MILLION, solved(2.5, {0: 2.0}), "cost does not match the solution",
                 id="a value of cost 0.5 left out of the listing"),
    pytest.param(ORDINARY_WITH_VERTEX_TERM, refused(PRICING + "9007199254740994.000000"), "exception ValueError",
                 id="a pricing refusal on an ordinary model"),
    pytest.param(BEYOND_PRICING_INTEGERS, refused(PRICING + "28742357495.060000"), "exception ValueError",
                 id="a pricing refusal of a value within the pricing integers"),
    pytest.param(BEYOND_ON_AN_UNUSED_VERTEX, refused(PRICING + "1.0e16"), "exception ValueError",
                 id="a pricing refusal where no walk uses the large term"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, figures=(2.0, 2.5)), "bound above the optimum",
                 id="a bound above the optimum"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, figures=(2.0, 2.5)), "bound above the cost",
                 id="a bound above the cost"),
    pytest.param(FIVE_MILLION, solved(5000003.0, {0: 1.0, 1: 3.0}, verdict=COST_TOLERANCE_NAMED,
                                      figures=(5000003.0, 5000001.01)),
                 "bound above the optimum", id="a bound 0.01 above an optimum of 5e6"),
    pytest.param(AT_LEAST_TWO, solved(2.0000000000000004, {0: 2.0}, figures=(2.0, 2.0)),
                 "ending cost is not the stored cost", id="an ending cost one unit in the last place off"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, figures=(None, 2.0)), "ending cost is not the stored cost",
                 id="an ending without the cost of a solution found"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, figures=(2.0, 2.0 - 1.2e-6)),
                 "optimal within the gaps, its cost and bound are not", id="within the gaps named, 1.2e-6 apart"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}, figures=(2.0, None)), "optimal ending without its cost and bound",
                 id="an optimal ending without a bound"),
    pytest.param(FIVE_MILLION, solved(5000001.0, {0: 1.0, 1: 1.0}, verdict=COST_TOLERANCE_NAMED),
                 "the cost tolerance named, its cost and bound are within the gaps",
                 id="the cost tolerance named at the optimum's bound"),
    pytest.param(FIVE_MILLION, solved(5000003.0, {0: 1.0, 1: 3.0}, verdict=COST_TOLERANCE_NAMED,
                                      figures=(5000003.0, 5000001.0 - 4.0)),
                 "the cost tolerance named, its cost and bound are beyond it", id="the cost tolerance named, 7 apart"),
    pytest.param(FIVE_MILLION, solved(5000003.0, {0: 1.0, 1: 3.0}, figures=(5000003.0, 5000001.0)),
                 "wrong optimum (too high)", id="2 above an optimum of 5e6 within the gaps named"),
    pytest.param(AT_LEAST_TWO, stored_first(solved(3.0, {0: 3.0}), solved(2.0, {0: 2.0})),
                 "solutions not sorted by cost", id="solutions not sorted by cost"),
    pytest.param(AT_LEAST_TWO, dict(solved(2.0, {0: 2.0}), stored=[solved(3.0, {0: 3.0})["stored"][0]]),
                 "getSolution() is not the first solution", id="getSolution() not the first solution"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0, 1: 0.5}), "unknown variable listed",
                 id="a listed id that is no variable"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0, -1: 0.5}), "unknown variable listed",
                 id="a listed id below 0"),
    pytest.param(TWO_PATHS, solved(6.0, paths=[dict(PATH, x=2.0), dict(PATH, sub=1, x=1.0)]),
                 "path of an unknown subproblem", id="a path of a subproblem the model does not have"),
    pytest.param(AT_LEAST_TWO, dict(solved(2.0, {0: 2.0}), stored=[], num_solutions=0),
                 "solve() True without a stored solution", id="found, no solution stored"),
    pytest.param(AT_LEAST_TWO, {key: value for key, value in solved(2.0, {0: 2.0}).items()
                                if key not in ("cost", "paths", "variables")},
                 "solve() True without a stored solution", id="found, getSolution() None"),
    pytest.param(AT_LEAST_TWO, dict(solved(2.0, {0: 2.0}), num_solutions=2), "solution count differs",
                 id="getNumSolutions() beside fewer solutions"),
    pytest.param(AT_1E12, solved(3.0, {0: 1e-12, 1: 3.0}), "row violated",
                 id="a big-M row missed by 2e-17 beyond its tolerance"),
])
def test_the_judge_rejects(case, record, kind):
    expected = property_models.answers(case)
    failures, ending = property_models.judge(case, expected, record)
    assert ending is None
    assert any(found.startswith(kind) for found, _ in failures), failures


@pytest.mark.parametrize("case, record", [
    pytest.param(FIVE_MILLION, solved(5000001.0, {0: 1.0, 1: 1.0}), id="the optimum of 5e6"),
    pytest.param(AT_LEAST_TWO, solved(2.0, {0: 2.0}), id="an integer at 2"),
    pytest.param(TWO_PATHS, solved(6.0, paths=[dict(PATH, x=2.0)]), id="an integer subproblem's path at 2"),
    pytest.param(HIDDEN_MILLION, solved(2.5, {0: 2.0, 1: 5e-7}), id="a small value of cost 0.5 listed"),
    pytest.param(HIDDEN_ONE, solved(2.0000005, {0: 2.0}), id="a value of cost 5e-7 left out of the listing"),
    pytest.param(UNBOUNDED_MODEL, unsolved(model_building.UNBOUNDED, model_building.UNBOUNDED_MODEL),
                 id="unbounded logged on an unbounded model"),
    pytest.param(INFEASIBLE_MODEL, unsolved(model_building.INFEASIBLE), id="infeasible logged on an infeasible model"),
    pytest.param(UNBOUNDED_WITHIN_TOLERANCE, unsolved(model_building.UNBOUNDED, model_building.UNBOUNDED_MODEL),
                 id="unbounded logged on a model infeasible as written, unbounded within the rows' tolerance"),
    pytest.param(UNBOUNDED_WITHIN_TOLERANCE, unsolved(model_building.INFEASIBLE),
                 id="infeasible logged on a model infeasible as written, unbounded within the rows' tolerance"),
    pytest.param(BEYOND_PRICING_INTEGERS, refused(PRICING + "10000000000000000.000000"),
                 id="a pricing refusal beyond 2^53 where a walk uses the large term"),
    pytest.param(BEYOND_PRICING_INTEGERS, refused(PRICING + "inf"), id="a pricing refusal of a value not finite"),
    pytest.param(FIVE_MILLION, solved(5000003.0, {0: 1.0, 1: 3.0}, verdict=COST_TOLERANCE_NAMED,
                                      figures=(5000003.0, 5000001.0)),
                 id="2 above an optimum of 5e6 within the cost tolerance named"),
    pytest.param(FIVE_MILLION, solved(5000001.0, {0: 1.0, 1: 1.0}, figures=(5000001.0, 5000001.0 - 4e-3)),
                 id="within MIPGap named, 4e-3 apart at 5e6"),
    pytest.param(AT_LEAST_TWO, stored_first(solved(2.0, {0: 2.0}), solved(3.0, {0: 3.0}), solved(3.0, {0: 3.0})),
                 id="solutions sorted by cost"),
    pytest.param(AT_1E12, solved(3.0, {0: math.nextafter(1e-12, 1.0), 1: 3.0}),
                 id="the big-M row kept by the double above 1e-12"),
    pytest.param(AT_1E12_LOOSER, solved(3.0, {1: 3.0}), id="a big-M row missed by exactly its tolerance"),
])
def test_the_judge_accepts(case, record):
    expected = property_models.answers(case)
    assert property_models.judge(case, expected, record)[0] == []


@pytest.mark.parametrize("cost, accepted", [
    # At 5e6 the relative gap of 1e-9 allows 5e-3; the absolute one 1e-7.
    (5000001.0 + 4.9e-3, True),
    (5000001.0 + 5.1e-3, False),
])
def test_either_gap_closes(cost, accepted):
    assert property_models.within_gap(FIVE_MILLION, cost, 5000001.0) == accepted
    # Near 2 only the absolute gap counts, and it may pass MIPGapAbs by the cost tolerance 1e-6.
    assert property_models.within_gap(AT_LEAST_TWO, 2.0 + 1e-7 + 0.9e-6, 2.0)
    assert not property_models.within_gap(AT_LEAST_TWO, 2.0 + 1e-7 + 1.1e-6, 2.0)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case, verdict", [
    (AT_LEAST_TWO, model_building.OPTIMAL),
    (INFEASIBLE_MODEL, model_building.INFEASIBLE),
    (UNBOUNDED_MODEL, model_building.UNBOUNDED),
], ids=["optimal", "infeasible", "unbounded"])
def test_a_solve_records_the_ending_its_log_names(case, verdict):
    result = property_models.solve(zerbin, case)
    assert result["verdict"] == verdict
    assert property_models.judge(case, property_models.answers(case), result) == ([], None)


def test_the_long_run_reports_refusals_and_untried_settings_apart():
    run = property_run()
    records = [
        {"seed": 1, "expected": ["refused"], "failures": [], "refused before any work": True},
        {"seed": 2, "expected": ["optimal", 39.0], "failures": [["time limit reached", "10.0 s"]]},
        {"seed": 3, "expected": ["optimal", 9.0], "failures": [["wrong optimum (too high)", "cost 10"]],
         "attribution": {"fails with default settings": True, "passes when reset": []}},
        {"seed": 4, "expected": ["optimal", 1.0], "failures": []},
    ]
    counts = run.tally(records)
    assert (counts["models"], counts["refused before any work"], counts["tested"], counts["failing"]) == (4, 1, 3, 2)
    lines = run.report(records, run.summarise(records), counts, 1, 0.0)
    timed_out = lines[lines.index("- time limit reached: 1 models, seeds [2]") + 1]
    assert "settings not tried" in timed_out and "fails with default settings" not in timed_out
    too_high = lines[lines.index("- wrong optimum (too high): 1 models, seeds [3]") + 1]
    assert "of 1 with their settings tried: fails with default settings 1" in too_high
