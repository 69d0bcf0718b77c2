"""Property test of the families of value_families.py, in which a value counted as zero in one place
is not zero in another: small values a row needs, like terms that cancel up to rounding, tiny integer
flows that force a continuous variable, and rays through other subproblems' paths. Each drawn model
is solved under drawn settings and judged against the brute-force oracle (bruteforce.optimum, in
exact arithmetic where the numbers call for it) with the checks of property_models.check: the
optimum, and every stored solution feasible as listed (the solution check reads the values as
listed, so a value a row needs must be listed). bench/property_run.py --value-families draws the
same families over many more seeds."""

import pytest

import model_building
import property_models
import value_families
import zerbin

# Models per family: a few seconds each.
DRAWS = 12


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


# Seeds of the long run (bench/property_run.py --value-families: family seed mod 4, drawn from seed
# div 4) that ended "optimal" 1.2e-6 to 3.2e-6 above their optima: the path that saves the small value
# priced below zero by less than a unit per edge, and pricing left it out.
# Seed 6236932 ended "optimal" 1.49e-6 above its optimum 3.0000005 (x0 = 5e-7 at cost 1 beside a
# path of cost 3) with a bound of 3.000001 above it: the node's bound was the LP's objective rounded
# up to a multiple of 1e-6.
LONG_RUN_SEEDS = (5905692, 5914040, 5923660, 5928224, 5929764, 6236932)


@pytest.mark.parametrize("family", value_families.FAMILIES)
@pytest.mark.parametrize("seed", range(DRAWS))
def test_value_family_matches_brute_force(family, seed):
    assert_matches_brute_force(family, seed)


@pytest.mark.parametrize("run_seed", LONG_RUN_SEEDS)
def test_long_run_seeds_match_brute_force(run_seed):
    families = value_families.FAMILIES
    assert_matches_brute_force(families[run_seed % len(families)], run_seed // len(families))


def assert_matches_brute_force(family, seed):
    model = value_families.draw(family, seed)
    expected = value_families.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    if failures:
        pytest.fail("%s, seed %d: %s\nexpected %s\nsolver %s\nmodel %s\n%s" % (
            family, seed, failures, expected[0][:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
            property_models.describe(model), property_models.snippet(model)), pytrace=False)


def ray_model(cost_a, cost_b, ub_b):
    """A model of draw_rays with the given costs of a walk of A and a path of B, and B's bound."""
    model = value_families.draw(value_families.RAYS, 0)
    walk_a = sum(model["graphs"][0]["costs"][e] for e in (0, len(model["graphs"][0]["edges"]) - 1))
    model["subproblems"][0]["obj"] = cost_a - walk_a
    model["subproblems"][1]["obj"] = cost_b - 0.5
    model["subproblems"][1]["ub"] = ub_b
    return model


# Worked out by hand: each walk of A needs a path of B; a pair costs cost_a + cost_b.
@pytest.mark.parametrize("cost_a, cost_b, ub_b, answer", [
    (-1.0, 0.5, float("inf"), ("unbounded",)),
    (-1.0, 0.5, 2.0, ("optimal", -1.0)),
    (-0.5, 0.25, 3.0, ("optimal", -0.75)),
    (-1.0, 1.0, float("inf"), ("optimal", 0.0)),
    (-0.5, 2.0, float("inf"), ("optimal", 0.0)),
])
def test_the_ray_oracle_gives_the_answers_by_hand(cost_a, cost_b, ub_b, answer):
    found = value_families.ray_answer(ray_model(cost_a, cost_b, ub_b))
    assert found[0] == answer[0]
    if answer[0] == "optimal":
        assert found[1] == pytest.approx(answer[1])


# The node's bound is never above the LP's objective, so never above the optimum, where the optimum
# has digits below a millionth: the small values a row needs, at the drawn settings and with both
# gaps at 0 (where only the cost tolerance closes a node).
@pytest.mark.parametrize("gaps", [None, {"MIPGap": 0.0, "MIPGapAbs": 0.0}], ids=["usual gaps", "gaps 0"])
@pytest.mark.parametrize("seed", range(DRAWS, 4 * DRAWS))
def test_small_values_keep_the_bound_below_the_optimum(seed, gaps, monkeypatch):
    for name, value in (gaps or {}).items():
        monkeypatch.setitem(model_building.FIXED_SETTINGS, name, value)
    model = value_families.draw(value_families.SMALL_VALUES, seed)
    expected = value_families.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, (failures, expected[0][:2], property_models.snippet(model))
