"""A solve that ends "optimal" lies within the gaps the user set (MIPGap relative, MIPGapAbs absolute,
the latter with the solver's absolute cost tolerance of 1e-6), also where the objective is of 1e7 or
1e9 and the gain that the search must not lose is a few units: a node closes only where its bound
lies within those gaps of the best solution, never within 1e-6 of the cost's magnitude.

Checked against the brute-force oracle (bruteforce.optimum) on
- the family "a small gain beside a large cost": a continuous or integer subproblem whose paths a
  switch lets grow to 10^5 .. 10^9, beside a few integer variables worth units that a big-M row
  and a knapsack row make the LP hold at fractions (drawn per seed);
- drawn models of bench/property_run.py (tests/data/gap_closing_drawn.json: seeds of the family
  shares 0.3 to 1.0 with rows spanning 1e11 or more), which ended "optimal" 1 to 6 above their
  optima at costs of 6.4e6 to 1e9."""

import json
import math
import os
import random

import pytest

import bruteforce
import property_models
import zerbin

MIP_GAP = 1e-9
MIP_GAP_ABS = 1e-7
# The solver's absolute tolerance on cost and bound comparisons (tolerance::zero), and what the
# oracle's floating point and the solver's cost sums may be apart at the costs of these models.
COST_TOLERANCE = 1e-6
ROUNDING = 1e-12

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "gap_closing_drawn.json")
with open(DATA) as stream:
    DRAWN = json.load(stream)


def allowed_excess(optimum):
    """How far above the optimum an "optimal" cost may lie under MIP_GAP and MIP_GAP_ABS."""
    return max(MIP_GAP_ABS + COST_TOLERANCE, MIP_GAP * abs(optimum)) + ROUNDING * max(1.0, abs(optimum))


def small_gain_beside_large_cost(seed):
    """A model of the family (see the module's text), as a bruteforce description."""
    rng = random.Random(seed)
    big = 10.0 ** rng.randint(5, 9)
    model = {"graphs": [{"n": 2, "edges": [[1, 0]], "costs": [1.0], "resources": []}],
             "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": -2.0, "lb": 0.0, "ub": math.inf,
                              "domain": rng.choice("CI")}],
             "variables": [], "rows": [], "settings": dict(property_models.DEFAULT_SETTINGS)}
    variables, rows = model["variables"], model["rows"]

    def variable(obj, lb, ub, domain):
        variables.append({"obj": float(obj), "lb": float(lb), "ub": float(ub), "domain": domain})
        return len(variables) - 1

    # The large part: paths of cost -1 run to `big` where the switch is on; a fixed cost of twice
    # that turns the objective positive on half the seeds.
    switch = variable(rng.randint(1, 3), 0, 1, rng.choice("BI"))
    rows.append({"terms": [["v", 0, 1, 1.0], ["x", switch, -big]], "sense": "<=", "rhs": 0.0, "lazy": False})
    if rng.random() < 0.5:
        variable(2 * big, 1, 1, "C")
    # Pairs of a binary switch and an integer it lets rise: a big-M row lets the LP hold the switch
    # at a fraction below the integrality tolerance.
    for _ in range(rng.randint(1, 2)):
        on = variable(rng.randint(1, 3), 0, 1, "B")
        units = rng.randint(1, 4)
        gain = variable(-rng.randint(1, 3), 0, units, "I")
        rows.append({"terms": [["x", gain, 1.0], ["x", on, -10.0 ** rng.randint(5, 7)]], "sense": "<=",
                     "rhs": 0.0, "lazy": False})
    # An integer that a knapsack row leaves fractional in the LP, so that the root branches.
    weight = float(rng.randint(100, 200) * 1000)
    count = variable(-1, 0, math.inf, "I")
    rows.append({"terms": [["x", count, weight]], "sense": "<=", "rhs": weight * (rng.randint(2, 5) + rng.uniform(0.1, 0.9)),
                 "lazy": False})
    return model


# The model in which the search first lost the pair (x0 switching x1 on): optimum -10,000,006.
LOST_PAIR = {"graphs": [{"n": 2, "edges": [[1, 0]], "costs": [1.0], "resources": []}],
             "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": -2.0, "lb": 0.0, "ub": math.inf,
                              "domain": "C"}],
             "variables": [{"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                           {"obj": -2.0, "lb": 0.0, "ub": 3.0, "domain": "I"},
                           {"obj": -1.0, "lb": 0.0, "ub": math.inf, "domain": "I"},
                           {"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "I"}],
             "rows": [{"terms": [["x", 1, 1.0], ["x", 0, -5e6]], "sense": "<=", "rhs": 0.0, "lazy": False},
                      {"terms": [["x", 2, 179000.0]], "sense": "<=", "rhs": 800000.0, "lazy": False},
                      {"terms": [["v", 0, 1, 1.0], ["x", 3, -1e7]], "sense": "<=", "rhs": 0.0, "lazy": False}],
             "settings": dict(property_models.DEFAULT_SETTINGS)}


def assert_within_gaps(model):
    expected = bruteforce.optimum(model)
    assert expected[0] == "optimal"
    result = property_models.solve(zerbin, model)
    assert result.get("found"), result
    assert property_models.check_solution(model, result) == []
    excess = result["cost"] - expected[1]
    assert excess <= allowed_excess(expected[1]), (result["cost"], expected[1])
    # Below the optimum only by what the rows' tolerance lets a solution keep.
    assert property_models.check_answers(model, [expected], result) == []


@pytest.mark.usefixtures("in_tmp_dir")
def test_the_lost_pair_is_found():
    assert bruteforce.optimum(LOST_PAIR)[1] == pytest.approx(-10000006, abs=1e-6)
    assert_within_gaps(LOST_PAIR)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("seed", range(24))
def test_a_small_gain_beside_a_large_cost(seed):
    assert_within_gaps(small_gain_beside_large_cost(seed))


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", [pytest.param(case, id="%s-%s" % (case["family_share"], case["seed"]))
                                  for case in DRAWN])
def test_drawn_models_with_large_costs_end_within_the_gaps(case):
    assert_within_gaps(case["model"])


def test_the_gaps_are_those_the_tests_solve_with():
    assert property_models.FIXED_SETTINGS["MIPGap"] == MIP_GAP
    assert property_models.FIXED_SETTINGS["MIPGapAbs"] == MIP_GAP_ABS
