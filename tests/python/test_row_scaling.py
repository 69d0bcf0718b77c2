"""The answer of a model does not depend on the scale in which its rows are written: every row
multiplied by 10^k, k from -8 to 8, gives the optimum of the unscaled model; and a row whose
coefficients lie far apart (big-M rows) is solved as the LP solver would take it unscaled, not
refused."""

import random

import pytest

import bruteforce
import oracle
import property_models
import vrptw
import vrptw_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

# Drawn models of the property test, each solved with its rows scaled by 10^-8, 10^8 and one power
# drawn from -8..8 per seed.
NUM_SEEDS = 120
SEED_BASE = 700000


def scaled_cases():
    for seed in range(SEED_BASE, SEED_BASE + NUM_SEEDS):
        drawn = random.Random(seed).randint(-8, 8)
        for k in sorted({-8, 8, drawn}):
            yield pytest.param(seed, k, id="seed%d-k%+d" % (seed, k))


@pytest.mark.parametrize("seed, k", scaled_cases())
def test_scaled_rows_give_the_unscaled_answer(seed, k):
    model = property_models.draw_model(seed)
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, property_models.scale_rows(model, k))
    # The solution is checked against the unscaled rows: the scaled ones say the same.
    failures = property_models.check(model, expected, result)
    if failures:
        pytest.fail("seed %d, rows x 1e%d: %s\nexpected %s\nsolver %s\n%s" % (
            seed, k, failures, expected[:2], {key: v for key, v in result.items() if key != "paths"},
            property_models.snippet(property_models.scale_rows(model, k))), pytrace=False)


@pytest.mark.parametrize("factor", [1e-8, 1e-6, 1.0, 1e6, 1e8])
def test_vrptw_visit_rows_at_any_scale(factor, log_lines):
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE)
    best, _ = oracle.vrptw_optimum(instance)
    m = vrptw_models.with_scaled_visits(instance, factor)
    m.setParam("NumThreads", 2)
    # A guard against a search that never ends; the optimum must be proved, not run into.
    m.setParam("TimeLimit", 60)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(best, abs=1e-6)
    del m
    assert not [line for line in log_lines() if "TimeLimit reached" in line]


def chain_model(rows, variables=()):
    graph = {"n": 4, "edges": [[0, 1], [1, 3], [0, 2], [2, 3], [3, 2]], "costs": [1.0, 1.0, 2.0, 2.0, 1.0],
             "resources": [["E", [1, 1, 1, 1, 1], "V", [0, 0, 0, 0], [0, 1, 1, 2]]]}
    return {"graphs": [graph], "variables": list(variables), "rows": list(rows), "settings": {"NumThreads": 1},
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}]}


# Edge 4 (3 -> 2) leaves the target no earlier than time 2 and would reach vertex 2 after its window
# closes at 1: the reduction removes it, and rows lose their terms on it. What is left must mean the
# same at every scale.
@pytest.mark.parametrize("k", [-8, 0, 8])
@pytest.mark.parametrize("name, description", [
    # Only the term on the removed edge: the row reads 0 >= 1, infeasible at every scale.
    ("row left empty", chain_model([{"terms": [["e", 0, 4, 1.0]], "sense": ">=", "rhs": 1.0, "lazy": False}])),
    # The removed edge held the row's largest coefficient; what remains reads x >= 1.
    ("largest term removed", chain_model([{"terms": [["e", 0, 4, 1e6], ["x", 0, 1.0]], "sense": ">=", "rhs": 1.0,
                                           "lazy": False}], [{"obj": 1.0, "lb": 0.0, "ub": 3.0, "domain": "C"}])),
])
def test_rows_on_reduced_graphs_keep_their_meaning_at_any_scale(name, description, k):
    expected = bruteforce.optimum(description)
    result = property_models.solve(zerbin, property_models.scale_rows(description, k))
    assert property_models.check(description, expected, result) == []


def big_m(x_ub, y_domain, m=1e9):
    """x - m*y <= 0 with x in [0, x_ub] of cost -1 and y in [0, 1] of cost 3: x needs y."""
    return {"graphs": [], "subproblems": [], "settings": {"NumThreads": 1},
            "variables": [{"obj": -1.0, "lb": 0.0, "ub": x_ub, "domain": "C"},
                          {"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": y_domain}],
            "rows": [{"terms": [["x", 0, 1.0], ["x", 1, -m]], "sense": "<=", "rhs": 0.0, "lazy": False}]}


def tiny_vertex_term(coefficient):
    """A path 0 -> 2 through vertex 1 (cost 6) or straight (cost 1), and the row coefficient *
    flow(v1) + x >= coefficient with x in [0, 1] of cost 10 / coefficient: the straight path pays 10
    for x, so the optimum (6) goes through vertex 1, and only the tiny term says so."""
    graph = {"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [3.0, 3.0, 1.0],
             "resources": [["E", [1, 1, 1], "G", 3]]}
    return {"graphs": [graph], "settings": {"NumThreads": 1},
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}],
            "variables": [{"obj": 10.0 / coefficient, "lb": 0.0, "ub": 1.0, "domain": "C"}],
            "rows": [{"terms": [["v", 0, 1, coefficient], ["x", 0, 1.0]], "sense": ">=", "rhs": coefficient,
                      "lazy": False}]}


# Rows whose smallest coefficient is 1e-9 or less of their largest: divided by the largest, the LP
# solver would drop the smallest, and such rows would be refused ("too far apart"); unscaled it takes
# them.
# Optima by hand: with y binary, y = 0 leaves x = 0 and y = 1 lets x reach its bound (or 1e9); with
# y continuous, y = x / M, so x = 5 at cost -5 + 15 / M.
@pytest.mark.parametrize("description, optimum", [
    # Scaled, the row is held; the LP may put y at 5e-9, which the integrality tolerance of 1e-4
    # takes for 0 while y = 0 forbids x = 5 by 5 units: such a point must not be stored.
    pytest.param(big_m(5.0, "B"), -2.0, id="x - 1e9 y <= 0, y binary"),
    pytest.param(big_m(5e9, "B"), -1e9 + 3.0, id="x - 1e9 y <= 0, y binary, x up to 5e9"),
    pytest.param(big_m(5.0, "C"), -5.0 + 1.5e-8, id="x - 1e9 y <= 0, y continuous"),
    pytest.param(big_m(5.0, "C", 1e15), -5.0 + 1.5e-14, id="x - 1e15 y <= 0, y continuous"),
    pytest.param(tiny_vertex_term(1e-10), 6.0, id="1e-10 flow(v1) + x >= 1e-10"),
    pytest.param(tiny_vertex_term(1e-12), 6.0, id="1e-12 flow(v1) + x >= 1e-12"),
])
def test_rows_with_far_apart_coefficients_are_solved(description, optimum):
    result = property_models.solve(zerbin, description)
    assert "exception" not in result, result
    assert result["found"] is True
    assert result["cost"] == pytest.approx(optimum, abs=1e-6)
