"""The property oracle (property_models.answers and check_answers) judges what the README and
docs/numerics.md promise, on the drawn models of tests/data/property_oracle_seeds.json (seeds of
bench/property_run.py --family-share 0.2, each with the answer a solve gave for it):

- a solution that keeps every row within the README's tolerance on the row's scale may cost what the
  rows so loosened allow (seeds 130315, 228144), and no less;
- a model that the model check refuses (a column bounded at 1e-255 beside a coefficient of 1) gets
  that refusal, which comes before the refusal of its resource-free graph (129704, 217427, 222441);
- "no solution" for a feasible model with a term of 1e-8 or less of its row's largest beside lazy
  big-M rows of 1e8 and more is the edge ending docs/numerics.md names (115377, 116164, 217557,
  219883), and nowhere else."""

import json
import os

import pytest

import documented_refusals
import property_models
import zerbin

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "property_oracle_seeds.json")
with open(DATA) as stream:
    SEEDS = json.load(stream)


def seeds(judged):
    return [pytest.param(case, id=str(case["seed"])) for case in SEEDS if case["judged"] == judged]


@pytest.mark.parametrize("case", seeds("within the rows tolerance"))
def test_an_answer_within_the_rows_tolerance_holds(case):
    model, answer = case["model"], case["answer"]
    expected = property_models.answers(model)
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


@pytest.mark.parametrize("case", seeds("edge ending"))
def test_no_solution_beside_big_m_rows_is_the_documented_edge(case):
    model, answer = case["model"], case["answer"]
    expected = property_models.answers(model)
    assert expected[0][0] == "optimal"
    assert (documented_refusals.NO_SOLUTION_EDGE,) in expected
    assert not answer["found"]
    assert property_models.check_answers(model, expected, answer) == []
    # A wrong cost is no edge ending.
    wrong = dict(answer, found=True, num_solutions=1, cost=expected[0][1] + 1.0, paths=[], variables={})
    assert property_models.check_answers(model, expected, wrong) != []
    # With its rows made ordinary, the model is no edge case.
    plain = dict(model, rows=[dict(row, lazy=False) for row in model["rows"]])
    assert (documented_refusals.NO_SOLUTION_EDGE,) not in property_models.answers(plain)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("case", [pytest.param(case, id=str(case["seed"])) for case in SEEDS])
def test_the_seeds_solve_as_judged(case):
    model = case["model"]
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    assert property_models.check_answers(model, expected, result) == []
