"""The property oracle (property_models.answers and check_answers) judges what the README and
docs/numerics.md promise, on the drawn models of tests/data/property_oracle_seeds.json (seeds of
bench/property_run.py --family-share 0.2, each with the answer a solve gave for it):

- a solution that keeps every row within the README's tolerance on the row's scale may cost what the
  rows so loosened allow (seeds 130315, 228144), and no less;
- a model that the model check refuses (a column bounded at 1e-255 beside a coefficient of 1) gets
  that refusal, which comes before the refusal of its resource-free graph (129704, 217427, 222441);
- a feasible model with lazy big-M rows of 1e8 and more beside terms of 1e-9 (115377, 116164,
  217557, 219883) has its optimum: "no solution" (the answer recorded with each of them, given before
  the LP's verdict of infeasible on leaving phase I was heard again) is a fault, not an edge ending;
- an infeasible model whose LP verdict of infeasible, heard again without presolve, gets no verdict
  or the same one (101040, 113714) has no solution, and no RuntimeError."""

import json
import os

import pytest

import property_models
import zerbin

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "property_oracle_seeds.json")
with open(DATA) as stream:
    SEEDS = json.load(stream)


ANSWERS = {}


def answers(case):
    """property_models.answers of a case's model, computed once (the brute force takes seconds on a
    few of them)."""
    if case["seed"] not in ANSWERS:
        ANSWERS[case["seed"]] = property_models.answers(case["model"])
    return ANSWERS[case["seed"]]


def seeds(judged):
    return [pytest.param(case, id=str(case["seed"])) for case in SEEDS if case["judged"] == judged]


@pytest.mark.parametrize("case", seeds("within the rows tolerance"))
def test_an_answer_within_the_rows_tolerance_holds(case):
    model, answer = case["model"], case["answer"]
    expected = answers(case)
    assert property_models.check(model, expected[0], answer) != []  # not the exact optimum
    assert property_models.check_solution(model, answer) == []  # every row within its tolerance
    assert property_models.check_answers(model, expected, answer) == []
    # A cost below what the loosened rows allow is still wrong.
    lowest = property_models.tolerance_answer(model, expected[0])[1]
    cheaper = dict(answer, cost=lowest - 1.0)
    assert property_models.check_answers(model, expected, cheaper) != []


@pytest.mark.parametrize("case", seeds("refused by the model check"))
def test_the_model_checks_refusal_comes_first(case):
    model, answer = case["model"], case["answer"]
    assert property_models.refusal_texts(model)  # the graph would be refused too
    assert property_models.model_check_refusals(model)
    assert property_models.answers(model) == [("refused",)]
    assert property_models.check_answers(model, property_models.answers(model), answer) == []
    for other in ("ValueError: constraint 0 refers to variable 99, which the model does not have",
                  "RuntimeError: " + answer["exception"].split(": ", 1)[1]):
        assert property_models.check_answers(model, [("refused",)], {"exception": other, "num_solutions": 0}) != []


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", seeds("feasible beside lazy big-M rows"))
def test_a_feasible_model_beside_lazy_big_m_rows_has_its_optimum(case):
    model, recorded = case["model"], case["answer"]
    expected = answers(case)
    assert expected[0][0] == "optimal"
    assert any(row["lazy"] for row in model["rows"])
    result = property_models.solve(zerbin, model)
    assert result.get("found"), result
    assert property_models.check(model, expected[0], result) == []
    assert property_models.check_answers(model, expected, result) == []
    # The recorded "no solution" is no documented ending.
    assert not recorded["found"]
    assert property_models.check_answers(model, expected, recorded) != []


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", seeds("infeasible, the verdict heard again"))
def test_an_infeasible_verdict_heard_again_stands(case):
    model = case["model"]
    expected = answers(case)
    assert expected[0] == ("infeasible",)
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result
    assert not result["found"] and result["num_solutions"] == 0
    assert property_models.check(model, expected[0], result) == []


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", [pytest.param(case, id=str(case["seed"])) for case in SEEDS])
def test_the_seeds_solve_as_judged(case):
    model = case["model"]
    result = property_models.solve(zerbin, model)
    assert property_models.check_answers(model, answers(case), result) == []


def seed_model(seed):
    return next(case["model"] for case in SEEDS if case["seed"] == seed)


# A model of ordinary numbers whose rows span at most 1.8e5 (the terms of the model span 2.6e7):
# an LP that cannot decide it is a fault.
ORDINARY_SPANS = {
    "graphs": [{"n": 3, "edges": [[1, 2], [2, 0], [2, 1], [1, 0]], "costs": [5.0, 0.0, 1.0, 1.0],
                "resources": [["E", [1, 3, 1, 1], "G", 5]]}],
    "subproblems": [{"graph": 0, "source": 2, "target": 1, "obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "C"},
                    {"graph": 0, "source": 2, "target": 0, "obj": 2.5, "lb": 2.0, "ub": 2.0, "domain": "I"}],
    "variables": [{"obj": 2.0, "lb": 0.0, "ub": float("inf"), "domain": "C"},
                  {"obj": 1.0, "lb": 0.0, "ub": float("inf"), "domain": "C"},
                  {"obj": -0.5, "lb": 0.0, "ub": 220.3, "domain": "I"}],
    "rows": [{"terms": [["v", 0, 1, 23432.0], ["x", 0, -1.0]], "sense": "<=", "rhs": 0.0, "lazy": True},
             {"terms": [["e", 0, 1, 182887.0], ["x", 1, -1.0]], "sense": "<=", "rhs": -1.0, "lazy": True},
             {"terms": [["v", 0, 2, 0.006939], ["v", 0, 1, 1.0], ["x", 1, -1.0]], "sense": "<=", "rhs": 0.0,
              "lazy": False},
             {"terms": [["x", 2, 1.0], ["x", 0, -0.5]], "sense": "<=", "rhs": 0.0, "lazy": False}],
    "settings": {},
}
BEYOND = "RuntimeError: The model is numerically beyond what the LP can decide: the rounded values break constraint 0"
NO_BRANCH = ("RuntimeError: No strong branch candidate: every flow of the node's LP solution that can be branched on "
             "is integral, but no integral combination of its path columns reproduces it: ")
# The message names its cause; the ending holds only where the model has it.
NO_BRANCH_CONTINUOUS = NO_BRANCH + ("the integral subproblems on a graph shared with a continuous subproblem carry a "
                                    "fractional vertex or edge flow there, which is not branched on")
NO_BRANCH_WALKS = NO_BRANCH + "the integral flow of a subproblem does not split into walks that its rules accept"


@pytest.mark.parametrize("model, exception, accepted", [
    pytest.param(seed_model(116164), BEYOND, True, id="numerically beyond, rows spanning 1e12"),
    pytest.param(ORDINARY_SPANS, BEYOND, False, id="numerically beyond, rows spanning 1.8e5"),
    pytest.param(ORDINARY_SPANS, NO_BRANCH_CONTINUOUS, True, id="no branch candidate, shared graph"),
    pytest.param(ORDINARY_SPANS, NO_BRANCH_WALKS, False, id="no branch candidate, binary walks without a binary"),
    pytest.param(seed_model(130315), NO_BRANCH_WALKS, True, id="no branch candidate, binary walks on a shared graph"),
    pytest.param(seed_model(219883), NO_BRANCH_CONTINUOUS, False, id="no branch candidate, a graph per subproblem"),
])
def test_documented_endings_hold_only_where_their_conditions_do(model, exception, accepted):
    expected = property_models.answers(model)
    result = {"exception": exception, "num_solutions": 0}
    assert (property_models.check_answers(model, expected, result) == []) == accepted
