"""A term on a subproblem's total adds the same amount to every path of that subproblem: its dual
belongs to the path's reduced cost as a constant, never to the edge costs that pricing scales to
integers, so a dual far beyond their range (1e10 and more, from a large coefficient on the total
beside a small one) prices as any other. Duals that large on a vertex or an edge are priced at a
smaller scale of that call. Checked against the brute-force oracle."""

import pytest

import bruteforce
import property_models
import total_terms
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense

# Models of the family: a few seconds together.
DRAWS = 40


def _two_graphs(first_domain="B"):
    """A Binary subproblem 0 -> 3 in [1, 1] of objective 1 on a chain of costs 1, 0, 0, an Integer one
    0 -> 2 in [1, 1] on a chain of costs 1, 1, and x Binary of cost 1: without rows, cost 1 + 1 + 2."""
    return {"graphs": [{"n": 4, "edges": [[0, 1], [1, 2], [2, 3]], "costs": [1.0, 0.0, 0.0], "resources": []},
                       {"n": 3, "edges": [[0, 1], [1, 2]], "costs": [1.0, 1.0], "resources": []}],
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": 1.0, "lb": 1.0, "ub": 1.0,
                             "domain": first_domain},
                            {"graph": 1, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}],
            "variables": [{"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"}],
            "rows": [], "settings": {}}


# The row needs x = 1 once the total is 1 (the lazy row's duals reached 2.9e10): optimum 5.
@pytest.mark.parametrize("lazy", [True, False])
@pytest.mark.parametrize("item", [["s", 0], ["v", 0, 0]])
def test_a_large_term_on_a_binary_total_beside_a_small_one(lazy, item):
    model = _two_graphs()
    if item[0] == "v":
        # Every path leaves the source once: the source's flow is the total. A vertex term that
        # rewards flow needs a resource on its graph.
        model["graphs"][0]["resources"] = [["E", [1, 1, 1], "G", 3]]
    model["rows"].append({"terms": [item + [3e6], ["x", 0, 0.363142]], "sense": ">=",
                          "rhs": 3000000.279339743, "lazy": lazy})
    assert bruteforce.optimum(model)[:2] == ("optimal", 5.0)
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result["exception"]
    assert result["found"]
    assert result["cost"] == pytest.approx(5.0, rel=1e-9)
    assert result["variables"] == {0: pytest.approx(1.0)}
    assert not property_models.check_solution(model, result)


def test_a_huge_total_dual_beside_duals_on_edges():
    # K of 1e9 on the total beside 1e-3 (a dual of up to 1e12 on the total once the row binds), while
    # an edge row of ordinary numbers prices on the same graph.
    model = _two_graphs()
    model["graphs"][0]["resources"] = [["E", [1, 1, 1], "G", 3]]
    model["rows"].append({"terms": [["s", 0, 1e9], ["x", 0, 1e-3]], "sense": ">=", "rhs": 1e9 + 5e-4,
                          "lazy": True})
    model["rows"].append({"terms": [["e", 0, 1, 1.0], ["x", 0, 1.0]], "sense": "<=", "rhs": 2.0, "lazy": False})
    expected = bruteforce.optimum(model)
    assert expected[:2] == ("optimal", 5.0)
    result = property_models.solve(zerbin, model)
    assert not property_models.check_answers(model, [expected], result), result


@pytest.mark.parametrize("lazy", [True, False])
@pytest.mark.parametrize("item", [["s", 0], ["s", 1], ["v", 0, 1], ["e", 0, 1]])
def test_large_terms_on_a_graph_that_two_subproblems_share(lazy, item):
    # A Binary subproblem in [1, 1] and an Integer one in [0, 1] of objective 1 share a graph with a
    # resource, whose walks 0 -> 3 pass vertex 1 (edges 0, 1, 2) or not (edges 3, 2): one container
    # priced at one factor per call for both. The row needs x = 1 or one more unit of the item.
    model = _two_graphs()
    model["graphs"][0]["edges"].append([0, 2])
    model["graphs"][0]["costs"].append(2.0)
    model["graphs"][0]["resources"] = [["E", [1, 1, 1, 1], "G", 3]]
    model["subproblems"][1] = {"graph": 0, "source": 0, "target": 3, "obj": 1.0, "lb": 0.0, "ub": 1.0,
                               "domain": "I"}
    model["rows"].append({"terms": [item + [3e6], ["x", 0, 0.363142]], "sense": ">=",
                          "rhs": 3000000.279339743, "lazy": lazy})
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result["exception"]
    assert not property_models.check_answers(model, [expected], result), (expected[:2], result.get("cost"))


@pytest.mark.parametrize("seed", range(DRAWS))
def test_rows_on_totals_with_large_coefficients_match_brute_force(seed):
    model = total_terms.draw(seed)
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    if failures:
        pytest.fail("seed %d: %s\nexpected %s\nsolver %s\nmodel %s\n%s" % (
            seed, failures, expected[0][:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
            property_models.describe(model), property_models.snippet(model)), pytrace=False)
