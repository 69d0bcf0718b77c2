"""Models stored in tests/data/ in the cases' format (case_files.py), each solved and judged against
the brute-force oracle, with what the case is about checked on every stored solution."""

import pytest

import case_files
import listing_check
import property_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def solve_and_judge(model):
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, "%s\nsolver %s" % (failures, result)
    return expected, result


@pytest.mark.parametrize("threads", [1, 2])
def test_a_continuous_path_is_listed_only_where_it_is_used(threads):
    """A Continuous subproblem on a graph shared with an Integer one, whose LP leaves one path at a
    hair below 0: read at its bound of 0, it was listed with multiplicity 0."""
    model = case_files.load("zero_multiplicity_path.json")
    model["settings"]["NumThreads"] = threads
    _, result = solve_and_judge(model)
    for solution in result["stored"]:
        assert all(path["x"] > 0.0 for path in solution["paths"]), solution
