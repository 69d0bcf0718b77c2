"""Shared-graph models whose phase-II LP, right after phase I has met its rows within the tolerance,
HiGHS leaves undecided (model status "unknown", or "solve error") however it is run again: rows of a
big vertex flow beside a small edge flow give the path columns near-parallel coefficients (two paths
differ by c/K of theirs), and a point of smaller cost that misses a row by a little more than the
tolerance holds the simplex. Where a node's first LP misses its rows by a little more than the
tolerance at best (6e-7 on a row of 2445349*flow(v3) - 0.5*flow(e0)), HiGHS's runs fail with "solve
error" and its relaxation with artificial columns keeps them: the relaxation of the violation alone
calls it infeasible, and phase I prices the columns that meet the rows. Each is judged against its
optimum, the brute-force oracle's over every walk (the optimum that
tests/data/shared_graph_highs_unknown.json records is checked against it)."""

import pytest

import case_files
import documented_refusals
import property_models
import zerbin

CASES = case_files.load_named("shared_graph_highs_unknown.json")

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


@pytest.mark.parametrize("name", sorted(CASES))
def test_the_recorded_optimum_is_the_oracles(name):
    model, opt = CASES[name]
    expected = property_models.answers(model)[0]
    assert expected[0] == "optimal" and expected[1] == pytest.approx(opt, abs=1e-6)


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_phase_two_lp_that_highs_leaves_undecided_is_solved_to_its_optimum(name):
    model, _ = CASES[name]
    expected = [answer for answer in property_models.answers(model)
                if answer[0] not in documented_refusals.EDGE_TEXTS]
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, (failures, {k: v for k, v in result.items() if k not in ("paths", "stored")})
