"""Models at the edge of the numbers the README accepts (edge_number_models.py): values near 1e12 in
rows of tolerance 1e-6 on their scale, big-M rows of 1e11 to 1e12, a column that must reach 6.5e7
through a reduced cost of 1.5e-10. Each is solved under the settings it was reported with (MIPGap 0
stays 0) and judged against the brute-force oracle; every solution it stores is read in exact
arithmetic of its listed values (exact_stored_points): rows within 1e-6 on their scale, bounds and
integers exact. A model whose row no double meets ends with the documented "numerically beyond"
error, never with a point that misses the row or a verdict.

ZERBIN_EDGE_DRAWS sets the number of drawn models per family (default 20; hundreds by hand)."""

import json
import os

import pytest

import edge_number_models as edge
import exact_stored_points
import model_building
import property_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

DRAWS = int(os.environ.get("ZERBIN_EDGE_DRAWS", "20"))
BEYOND = "RuntimeError: The model is numerically beyond what the LP can decide"
# The endings that the README documents for rows spanning 1e10 and more (big-M rows of 1e12).
EDGE_ENDINGS = (BEYOND, 'RuntimeError: The master LP could not be solved: HiGHS model status "unknown"')
# The relative distance by which a node settles where the LP cannot tell its point from the
# solution (docs/numerics.md, Integer values): under MIPGap 0 "optimal" may lie that far above.
SETTLED = 1e-6


def solve_as_given(model, monkeypatch):
    """property_models.solve with the model's own settings over the fixed ones of the property test."""
    monkeypatch.setattr(model_building, "FIXED_SETTINGS", dict(model_building.FIXED_SETTINGS, **model["settings"]))
    return property_models.solve(zerbin, model)


def gap_allowance(model, cost, optimum):
    """How far above the optimum an "optimal" cost may lie under the model's gaps."""
    settings = dict(model_building.FIXED_SETTINGS, **model["settings"])
    scale = max(1.0, abs(cost), abs(optimum))
    return max(settings["MIPGapAbs"] + 1e-6, settings["MIPGap"] * scale, SETTLED * max(1.0, abs(cost)))


def judge(model, monkeypatch, optimum=None, beyond_allowed=False):
    """The solve's answer against the oracle's optimum (checked against `optimum` where given), and
    every stored solution in exact arithmetic; with `beyond_allowed` an edge ending of rows spanning
    1e10 and more (EDGE_ENDINGS) passes too. Returns the solve's record."""
    answer = property_models.answers(model)[0]
    assert answer[0] == "optimal", answer
    if optimum is not None:
        assert answer[1] == pytest.approx(optimum, rel=1e-12), answer
    result = solve_as_given(model, monkeypatch)
    if beyond_allowed and result.get("exception", "").startswith(EDGE_ENDINGS):
        return result
    assert result.get("verdict") == model_building.OPTIMAL, (result, model_building.snippet(model))
    cost = result["cost"]
    assert answer[1] - 1e-6 * max(1.0, abs(answer[1])) <= cost <= answer[1] + gap_allowance(model, cost, answer[1]), \
        (cost, answer[1])
    assert exact_stored_points.stored_failures(model, result) == []
    return result


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
@pytest.mark.parametrize("domain", ["C", "I"])
def test_the_one_double_that_meets_an_equality_at_1e12_is_stored(domain, lazy, threads, monkeypatch):
    # The row divided by its scale sqrt(3) rounds apart from x0 = 333333333332 by 1e-4, and the
    # point was moved a unit in its last place to meet that rounding: 333333333332.00006.
    model = edge.equality_at_1e12(domain, lazy, threads=threads)
    result = judge(model, monkeypatch, optimum=333333333332.0)
    assert result["variables"] == {0: 333333333332.0}


@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
def test_an_equality_that_no_double_meets_stores_no_point(lazy, monkeypatch):
    # x0 = 333333333332.333... lies between two doubles; the nearer misses the row by 6.1e-5 against
    # a tolerance of 1.7e-6. A point that misses is not stored: the solve says why it cannot decide.
    model = edge.equality_at_1e12("C", lazy, rhs=1e12 + 1.0)
    assert not edge.double_meets(model)
    result = solve_as_given(model, monkeypatch)
    assert result.get("exception", "").startswith(BEYOND + ": with the other values"), result
    assert "constraint 0" in result["exception"]


@pytest.mark.parametrize("threads", [1, 4])
def test_lazy_big_m_rows_keep_their_tolerance_exactly(threads, monkeypatch):
    # The point stored broke `0.5*x0 - flow(e2) >= 3e11` by 1.05e-5 on its scale.
    judge(edge.lazy_big_m_pair(threads), monkeypatch, optimum=-599999993.0)


@pytest.mark.parametrize("threads", [1, 4])
def test_a_model_bounded_by_a_row_on_its_paths_is_not_called_unbounded(threads, monkeypatch):
    # HiGHS called a dive step's LP unbounded along x0, its paths growing by 3e-13 per unit past
    # their convexity row; beyond the README's span of 1e12 an error may end the solve, never that
    # verdict.
    judge(edge.bounded_by_a_row_on_paths(threads), monkeypatch, optimum=-6487692017619.5, beyond_allowed=True)


@pytest.mark.parametrize("threads", [1, 4])
def test_a_model_of_bounded_columns_is_not_called_unbounded(threads, monkeypatch):
    judge(edge.bounded_columns_only(threads), monkeypatch, optimum=-77999996.0)


@pytest.mark.parametrize("coefficient", [6.5e7, 1e7, 1e9])
@pytest.mark.parametrize("threads", [1, 4])
def test_a_path_through_a_huge_coefficient_is_found_feasible(coefficient, threads, monkeypatch):
    # Phase I left the path through vertex 3 at a violation of 0.01, too small to put to HiGHS, and
    # called the node infeasible: the path through edge 3 asks x1 = 6.5e7, a column whose reduced
    # cost of 1.5e-10 no weight of the violation uncovers.
    judge(edge.a_path_through_a_huge_coefficient(coefficient, threads), monkeypatch, optimum=coefficient - 1.0)


def test_one_path_in_thirds_keeps_its_bound_exactly(monkeypatch):
    judge(edge.one_path_in_thirds(), monkeypatch, optimum=6.0)


def seed_cases():
    with open(os.path.join(os.path.dirname(__file__), "..", "data", "edge_number_seeds.json")) as stream:
        return [pytest.param(case, id="seed %d" % case["seed"]) for case in json.load(stream)]


@pytest.mark.parametrize("case", seed_cases())
def test_property_seeds_at_the_edge(case):
    # 9950691: x3 = 1e-12 as a double, below 1e-12, broke `1e12*x3 - flow(e4) >= -1` by 2e-17 beyond
    # its tolerance. 9501368: HiGHS, solved on from the node's basis, held a point that breaks a
    # lazy row of coefficients 3e5 and 3e-6 by 6e-6, and the solve ended "numerically beyond".
    model = case["model"]
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", pytest.approx(case["optimum"], rel=1e-12))
    result = property_models.solve(zerbin, model)
    assert result.get("verdict") == model_building.OPTIMAL, result
    assert property_models.check_answers(model, expected, result) == []
    assert exact_stored_points.stored_failures(model, result) == []


@pytest.mark.parametrize("seed", range(DRAWS))
def test_equalities_near_1e12_store_only_points_that_meet_them(seed, monkeypatch):
    model = edge.equality(seed)
    if edge.double_meets(model):
        judge(model, monkeypatch)
    else:
        result = solve_as_given(model, monkeypatch)
        assert result.get("exception", "").startswith(BEYOND), (result, model_building.snippet(model))


@pytest.mark.parametrize("seed", range(DRAWS))
def test_big_m_rows_near_1e12_match_the_oracle(seed, monkeypatch):
    # Rows spanning 1e10 and more may end "numerically beyond" (README, Limits); a verdict or a
    # stored point must be right.
    judge(edge.big_m(seed), monkeypatch, beyond_allowed=True)
