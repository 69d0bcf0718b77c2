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


@pytest.mark.parametrize("threads", [1, 4])
def test_a_lazy_row_holds_as_listed_where_values_reach_3e12(threads):
    """x0 Continuous and x1 Integer near 3.56e12, where doubles lie 4.9e-4 apart, in the lazy row
    `x0 + n - x1 + 0.5*flow(v1) <= 0.65649420181`: the double nearest to the row's exact point lies
    2.4e-4 past it, and the row at its scale (x0 and x1 times 1.41) rounded that away. Every stored
    solution keeps every row as listed, within 1e-6 on its scale."""
    model = case_files.load("lazy_row_broken_at_3e12.json")
    model["settings"]["NumThreads"] = threads
    _, result = solve_and_judge(model)
    for solution in result["stored"]:
        assert listing_check.strict_failures(model, solution) == [], solution
