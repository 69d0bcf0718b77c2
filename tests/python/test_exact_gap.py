"""MIPGap 0 asks for an exact optimum: the solve answers, "optimal", with a cost at the optimum as far
as a stored solution can show it, never with "The model is numerically beyond what the LP can decide"
or "No strong branch candidate" on ordinary numbers.

Where nothing of a node's LP solution is left to branch on (every integer value within 1e-9 of its
integer, the LP solved strictly too), the solution it stores may still cost a little more than the
node's bound: rounding an integer value that the LP holds within its tolerance of its integer moves
the cost, and the node is settled within 1e-6 * max(1, |cost|) of its bound (docs/numerics.md). The
ending then says so: "optimal (within the cost tolerance of 1e-6 relative, not within MIPGap or
MIPGapAbs)", where it once said "within MIPGap or MIPGapAbs" beside a cost and a bound 1.5e-4 apart
at -14043293 (seed 393 below). The judge is the property judge, which reads the ending's words against its cost and
bound (the gaps only where they pass the gap test, the cost tolerance only where they do not), its
cost against getSolution().cost to the last bit and its bound against the optimum, and allows a cost
up to the settling tolerance above the optimum only where the ending names it; every stored solution
is checked as listed against the model's rows, bounds and integers. The listing itself keeps every
small value that would move the cost beyond the gaps.

Checked against the brute-force oracle (bruteforce.optimum, in exact arithmetic where the numbers
call for it) on
- two models of ordinary numbers (every number within 1e-4..1e7, rows spanning less than 1e7) that
  ended "numerically beyond" under MIPGap 0;
- drawn models of the family "ordinary numbers" (ordinary_numbers.py: rows of two values written
  with 7 to 10 digits through a drawn point), of which 7 in 586 ended "numerically beyond" under
  MIPGap 0 (among them the seeds below), and of the value family "small values a row needs"
  (value_families.py), solved with MIPGap 0."""

import math

import pytest

import bruteforce
import model_building
import ordinary_numbers
import property_models
import value_families
import zerbin

# The solver's absolute tolerance on cost comparisons (tolerance::zero).
COST_TOLERANCE = 1e-6

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

# x0 Integer cost -1141292, x1 and x3 Continuous at their bounds, one path 0-2 of an Integer
# subproblem; the lazy equality holds exactly at x0 = 74, x3 = 1000 (optimum -872193607).
LAZY_EQUALITY = {
    "graphs": [{"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [1.0, 1e4, 1.0],
                "resources": [["E", [1, 1, 1], "G", 3]]}],
    "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 4.0, "domain": "I"}],
    "variables": [{"obj": -1141292.0, "lb": 0.0, "ub": 1000.0, "domain": "I"},
                  {"obj": -116644.0, "lb": 0.0, "ub": 1e4, "domain": "C"},
                  {"obj": 164.3, "lb": 0.0, "ub": 1e4, "domain": "C"},
                  {"obj": 378702.0, "lb": 0.0, "ub": 1000.0, "domain": "C"}],
    "rows": [{"terms": [["x", 3, -206.2], ["x", 0, 1.622], ["v", 0, 1, 50.78]], "sense": "==",
              "rhs": -206079.972, "lazy": True},
             {"terms": [["x", 1, 46.69], ["x", 2, 1.408], ["s", 0, 158.3]], "sense": ">=",
              "rhs": 148257.6655, "lazy": False}],
    "settings": dict(property_models.DEFAULT_SETTINGS)}

# Two rows pin x1 between 327.626026928 and 327.626026961; x2 at 4.6e-9 widens that range at a gain
# of 1.8e-4, a value that the listing leaves out (optimum -1391393.4927044623).
PINNED_VALUE = {
    "graphs": [{"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [1e4, 1e4, 1e3],
                "resources": [["E", [1, 1, 1], "G", 3]]}],
    "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 1000.0, "lb": 1.0, "ub": 4.0, "domain": "C"}],
    "variables": [{"obj": 33786.0, "lb": 0.0, "ub": 100.0, "domain": "I"},
                  {"obj": -4253.0, "lb": 0.0, "ub": 1000.0, "domain": "C"},
                  {"obj": -38514.0, "lb": 0.0, "ub": 1e4, "domain": "C"}],
    "rows": [{"terms": [["x", 0, -277.8], ["e", 0, 0, 15.64]], "sense": ">=", "rhs": -18596.966591503624,
              "lazy": False},
             {"terms": [["x", 0, 3481.0], ["x", 1, 209.8]], "sense": "<=", "rhs": 301962.9405, "lazy": True},
             {"terms": [["x", 1, 4902.0], ["x", 2, -876.2]], "sense": ">=", "rhs": 1606022.784, "lazy": False},
             {"terms": [["x", 2, 1038.0], ["x", 1, 144.9]], "sense": "<=", "rhs": 47473.01130672811, "lazy": True}],
    "settings": dict(property_models.DEFAULT_SETTINGS)}


@pytest.fixture(params=[1e-10, 0.0], ids=["abs1e-10", "abs0"])
def exact_gaps(request, monkeypatch):
    """MIPGap 0 and a MIPGapAbs of at most 1e-10 for every solve (and judge) of the test."""
    monkeypatch.setitem(model_building.FIXED_SETTINGS, "MIPGap", 0.0)
    monkeypatch.setitem(model_building.FIXED_SETTINGS, "MIPGapAbs", request.param)
    return request.param


def exact_optimum(model):
    """The oracle's answer, in exact arithmetic where the numbers call for it."""
    if bruteforce.needs_exact(model):
        return bruteforce.optimum(model)
    with bruteforce.exactly():
        return bruteforce.optimum(model)


def judge(model, expected, result):
    """Failures of a solve under MIPGap 0 against the oracle's answer: those of the property judge
    (property_models.check_answers), which holds the solve to the ending its log names (a cost up to
    1e-6 * max(1, |cost|) above the optimum only where the ending names the cost tolerance) and the
    ending's words to its cost and bound."""
    return property_models.check_answers(model, [expected], result)


@pytest.mark.parametrize("model, optimum", [(LAZY_EQUALITY, -872193607.0), (PINNED_VALUE, -1391393.4927044623)],
                         ids=["lazy-equality", "pinned-value"])
def test_ordinary_models_answer_under_mip_gap_zero(exact_gaps, model, optimum):
    expected = exact_optimum(model)
    assert expected[0] == "optimal" and math.isclose(float(expected[1]), optimum, rel_tol=1e-12)
    result = property_models.solve(zerbin, model)
    assert judge(model, expected, result) == [], result


def test_a_listing_keeps_a_small_value_that_moves_the_cost_beyond_the_gaps(exact_gaps):
    # x2 = 4.6e-9 moves the cost by 1.8e-4, within 1e-6 * |cost| but beyond
    # what MIPGap 0 asks for: the listing keeps it, so the stored cost is the optimum's within the
    # gaps, with no allowance for what a listing leaves out.
    expected = exact_optimum(PINNED_VALUE)
    result = property_models.solve(zerbin, PINNED_VALUE)
    assert property_models.check_answers(PINNED_VALUE, [expected], result) == [], result
    assert result["cost"] - float(expected[1]) <= exact_gaps + COST_TOLERANCE, result


# Seeds of the family that ended "numerically beyond" under MIPGap 0, then the first ones.
ORDINARY_SEEDS = sorted({73, 84, 194, 282, 328, 339, 393} | set(range(24)))


@pytest.mark.parametrize("seed", ORDINARY_SEEDS)
def test_ordinary_numbers_under_mip_gap_zero(exact_gaps, seed):
    model = ordinary_numbers.draw(seed)
    expected = property_models.answers(model)[0]
    result = property_models.solve(zerbin, model)
    failures = judge(model, expected, result)
    assert failures == [], "seed %d: %s\n%s" % (seed, failures, property_models.snippet(model))


@pytest.mark.parametrize("seed", range(16))
def test_small_values_a_row_needs_under_mip_gap_zero(exact_gaps, seed):
    model = value_families.draw(value_families.SMALL_VALUES, seed)
    expected = value_families.answers(model)[0]
    result = property_models.solve(zerbin, model)
    failures = judge(model, expected, result)
    assert failures == [], "seed %d: %s\n%s" % (seed, failures, property_models.snippet(model))
