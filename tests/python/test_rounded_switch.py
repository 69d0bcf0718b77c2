"""A big-M switch that the LP holds within 1e-9 of 0: a Binary x in `M*x - flow(e) >= 0` with M of
2e9 and more lets one unit of a continuous subproblem's flow through e at x = 1/M. The stored
solution rounds x to 0 and the continuous paths follow it away from e at a cost above the node's
bound, and x lies too near its integer for an ordinary branch: the solve ended "numerically beyond
what the LP can decide". It now branches on the row that the rounding breaks (or solves the node
again strictly) and ends with the optimum.

Checked against the brute-force oracle on the drawn model of the CI share that ended so
(tests/data/rounded_switch_drawn.json, seed 335049, optimum 9), also with its switch's M from 2e9
to 3e10 in a row or a lazy row."""

import copy
import json
import math
import os

import pytest

import property_models
import zerbin

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "rounded_switch_drawn.json")
with open(DATA) as stream:
    DRAWN = json.load(stream)

pytestmark = pytest.mark.usefixtures("in_tmp_dir")


def with_switch(model, big, lazy):
    """The model with the switch row's coefficient set to `big`, the row lazy or not."""
    model = copy.deepcopy(model)
    row = model["rows"][SWITCH_ROW]
    row["lazy"] = lazy
    for term in row["terms"]:
        if term[0] == "x":
            term[2] = big
    return model


# The drawn model's row `2e9*x1 - flow(e10) >= 0` (lazy): x1 Binary of cost 5, e10 the edge from the
# continuous subproblem's source straight to its target.
SWITCH_ROW = 1


@pytest.mark.parametrize("big", [2e9, 5e9, 1e10, 3e10])
@pytest.mark.parametrize("lazy", [False, True], ids=["row", "lazy row"])
def test_a_switch_near_zero_ends_with_the_optimum(big, lazy):
    model = with_switch(DRAWN[0]["model"], big, lazy)
    expected = property_models.answers(model)
    assert expected[0][0] == "optimal"
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result
    assert property_models.check_answers(model, expected, result) == []
    assert math.isclose(result["cost"], expected[0][1], abs_tol=1e-6)


@pytest.mark.parametrize("case", [pytest.param(case, id=str(case["seed"])) for case in DRAWN])
@pytest.mark.parametrize("defaults", [False, True], ids=["drawn settings", "defaults"])
def test_the_drawn_switch_ends_with_the_optimum(case, defaults):
    model = case["model"]
    if defaults:
        model = dict(model, settings=dict(property_models.DEFAULT_SETTINGS))
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", case["optimum"])
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result
    assert property_models.check_answers(model, expected, result) == []
    assert math.isclose(result["cost"], case["optimum"], abs_tol=1e-6)
