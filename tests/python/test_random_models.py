"""Property test: random small models (routing with one and several subproblems, shared graphs, lazy
and ordinary rows, master variables, vertex and edge terms, and the families of model_families.py:
binary walks on resource-free graphs with cycles, big-M rows, tiny coefficients, scaled columns, numeric
extremes, integers rounded beside continuous columns, lazy big-M rows beside the dive)
solved under randomly drawn settings must give the brute-force optimum, or be refused where a
resource-free graph's reduced costs can turn negative. Every stored solution, not only the best,
must keep the domains in the terms of the model as written: integral values and path totals where
they are integer, bounds, distinct walks of a binary subproblem, paths that are walks of their
subproblems, rows that hold with the integer values rounded (within the README's 1e-6 on each row's
scale, in exact fractions where floating point cannot tell), and the cost it reports.
bench/property_run.py runs the same check over many more seeds; test_bruteforce_oracle.py checks the
oracle itself."""

import pytest

import property_models
import zerbin

# Seeds of the CI share (about a minute in total); the long run is bench/property_run.py.
NUM_SEEDS = 1500


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_random_model_matches_brute_force(seed):
    model = property_models.draw_model(seed, families=True)
    expected, result, failures = property_models.run_one(zerbin, model)
    if failures:
        pytest.fail("seed %d: %s\nexpected %s\nsolver %s\nmodel %s\n%s" % (
            seed, failures, expected[:2], {k: v for k, v in result.items() if k != "paths"},
            property_models.describe(model), property_models.snippet(model)), pytrace=False)
