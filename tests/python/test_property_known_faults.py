"""Known faults: seeds of the long run (bench/property_run.py) that its judge fails, all outside the
CI share of test_random_models.py (seeds 0-1499 of the plain drawing). Each is marked as an expected
failure with what goes wrong, strictly, so that the fix of its fault shows as an unexpected pass
(then it moves to FIXED, whose seeds must pass). The share is the run's --family-share ("ci" for none); "value" draws from
value_families.py as --value-families does (seed s of the family s mod 4)."""

import pytest

import model_families
import property_models
import small_path_models
import value_families
import zerbin
from long_run import property_run

ABOVE_ON_WIDE_ROWS = ("'optimal' 1 to 5 above the optimum at costs of 7.5e6 to 1e9 (rows spanning 1e11 or more): "
                      "beyond MIPGap 1e-9 and MIPGapAbs 1e-7")
ABOVE_ON_NARROWER_ROWS = ("'optimal' 1 to 3 above the optimum at costs of 6.3e6 to 1.1e7 on rows spanning 3.8e8 to "
                          "2.1e10: beyond MIPGap 1e-9 and MIPGapAbs 1e-7")
ABOVE_SMALL_VALUES = ("'optimal' 1.2e-7 to 6.7e-7 above the optimum at costs of 1 to 6, where a value of about 1e-7 "
                      "that a row needs lowers the cost: beyond MIPGapAbs 1e-7")
INFEASIBLE_AT_ONCE = "'the model is infeasible' at once on a feasible model (rows spanning 1e11 to 1e14)"
NO_SOLUTION_BY_THE_TIME_LIMIT = ("no solution by the TimeLimit for a feasible model (optimum about 2.2e8 or -1e8; rows "
                                 "spanning 1e11 to 3.2e11)")
# Seed 2000609 of the CI drawing (4 above at -272999974) is of the first kind too; its oracle takes
# minutes, so it is left to the long run.
KNOWN = [
    (1.0, 2600813, INFEASIBLE_AT_ONCE),
]
# Faults of the same run that are mended: each seed must now pass the judge, with what it did
# before as the test's id reason.
FIXED = [
    ("ci", 2004002, ABOVE_ON_WIDE_ROWS),
    (0.2, 2200824, ABOVE_ON_WIDE_ROWS),
    (0.2, 2201098, ABOVE_ON_WIDE_ROWS),
    (0.2, 2201253, ABOVE_ON_WIDE_ROWS),
    (0.3, 2301032, ABOVE_ON_WIDE_ROWS),
    (0.3, 2301050, ABOVE_ON_WIDE_ROWS),
    (0.3, 2301159, ABOVE_ON_WIDE_ROWS),
    (0.5, 2500117, ABOVE_ON_WIDE_ROWS),
    (0.5, 2500656, ABOVE_ON_WIDE_ROWS),
    (0.5, 2500726, ABOVE_ON_WIDE_ROWS),
    (0.5, 2500838, ABOVE_ON_WIDE_ROWS),
    (0.5, 2501479, ABOVE_ON_WIDE_ROWS),
    (0.5, 2501999, ABOVE_ON_WIDE_ROWS),
    (1.0, 2600193, ABOVE_ON_WIDE_ROWS),
    (1.0, 2600549, ABOVE_ON_WIDE_ROWS),
    (1.0, 2600703, ABOVE_ON_WIDE_ROWS),
    (1.0, 2600773, ABOVE_ON_WIDE_ROWS),
    (1.0, 2601043, ABOVE_ON_WIDE_ROWS),
    (1.0, 2601426, ABOVE_ON_WIDE_ROWS),
    (1.0, 2601604, ABOVE_ON_WIDE_ROWS),
    ("value", 2900536, ABOVE_SMALL_VALUES),
    ("value", 2900780, ABOVE_SMALL_VALUES),
    ("value", 2901048, ABOVE_SMALL_VALUES),
    ("value", 2901980, ABOVE_SMALL_VALUES),
    ("value", 2901996, ABOVE_SMALL_VALUES),
    (0.5, 2505974, ABOVE_ON_NARROWER_ROWS),
    (0.5, 2503732, ABOVE_ON_NARROWER_ROWS),
    (0.5, 2504147, ABOVE_ON_NARROWER_ROWS),
    (1.0, 2605560, "'optimal' 7 above the optimum -999999938.63 (rows spanning 1e11)"),
    ("value", 2907216, "'optimal' 4.0000028 where the optimum is 4.00000025, 2.6e-6 above, where a value that a row "
                       "needs lowers the cost"),
    ("value", 2906308, ABOVE_SMALL_VALUES),
    (1.0, 2602776, INFEASIBLE_AT_ONCE),
    (1.0, 2603404, INFEASIBLE_AT_ONCE),
    (1.0, 820444, "'the model is infeasible' at once on a feasible model (optimum 39000060; rows spanning 1.9e11)"),
    # The tree branched on a vertex flow measured without a path of 6e-5 that the branching row
    # counts: the same decision at every level. 2001662 then met HiGHS's status "unknown" on a side
    # of strong branching (rows spanning 2e13), which no longer ends the solve.
    ("ci", 2001662, "finds its optimum 40.99999914, then runs into the TimeLimit, with the default settings too "
                    "(a Binary subproblem in [2, 2] on a resource-free graph, rows spanning 2e13)"),
    (1.0, 2605572, NO_SOLUTION_BY_THE_TIME_LIMIT),
    # A step of the dive whose phase I only lengthened walks by rounds of a cycle.
    (0.5, 2504418, NO_SOLUTION_BY_THE_TIME_LIMIT),
    # The child's LP, solved on from its parent's basis, reported a row at its bound while its column
    # values put the row 4e-6 inside: a point 1.78 dearer than the basis's, read as the node's bound.
    (0.5, 7107869, "'optimal' -999586651.89 with its bound there, where the optimum is -999586653.67 (lazy big-M "
                   "rows of 1e9 to 1e11, Pricer_MaxNumVars 2)"),
]


# Mended seeds whose neighbours (every row lazy, none lazy, subproblems that share a graph each on a
# copy of it; small_path_models.py) must pass the judge too: the branching candidates and the dive
# step that ended them read lazy rows and shared graphs.
NEIGHBOURS_CHECKED = [("ci", 2001662), (1.0, 2605572), (0.5, 2504418), (0.5, 7107869)]


def draw(share, seed, monkeypatch):
    """The model of a seed of the long run at its share."""
    if share == "value":
        families = value_families.FAMILIES
        return value_families.draw(families[seed % len(families)], seed // len(families))
    if share != "ci":
        for name in property_run().FAMILY_SHARES:
            monkeypatch.setattr(model_families, name, share)
    return property_models.draw_model(seed, families=True)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("share, seed", [
    pytest.param(share, seed, marks=pytest.mark.xfail(strict=True, reason=reason), id="%s-%d" % (share, seed))
    for share, seed, reason in KNOWN])
def test_known_fault(share, seed, monkeypatch):
    judge_seed(share, seed, monkeypatch)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("share, seed", [
    pytest.param(share, seed, id="%s-%d" % (share, seed)) for share, seed, _ in FIXED])
def test_mended_fault(share, seed, monkeypatch):
    judge_seed(share, seed, monkeypatch)


def judge_seed(share, seed, monkeypatch):
    """Solves a seed's model and asks the long run's judge about the answer."""
    model = draw(share, seed, monkeypatch)
    answers = value_families.answers(model) if share == "value" else property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures, _ = property_models.judge(model, answers, result)
    assert failures == [], (answers[0][:2], failures)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("share, seed", [
    pytest.param(share, seed, id="%s-%d" % (share, seed)) for share, seed in NEIGHBOURS_CHECKED])
def test_mended_fault_neighbours(share, seed, monkeypatch):
    found = small_path_models.judge_neighbours(zerbin, draw(share, seed, monkeypatch), drawn_too=False)
    assert [(name, answer, failures) for name, answer, failures in found if failures] == []
