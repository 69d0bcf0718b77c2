"""A run of HiGHS that fails on its own (model status "not set" or "solve error", seen on rows that span
1e11 and more) is no verdict on the model: the LP is solved again, from scratch, without presolve and
by the other simplex, as an undecided one is, before the solve ends with RuntimeError naming the
status. The models of tests/data/lp_failed_runs.json (bench/property_run.py --family-share 1.0, seeds
420048, 420532 and 420079) ended so at their first run; each is judged against the brute-force oracle
and must end with its answer, not with that ending."""

import json
import os

import pytest

import property_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "lp_failed_runs.json")
with open(DATA) as data:
    MODELS = json.load(data)


@pytest.mark.parametrize("model", MODELS, ids=[str(model["seed"]) for model in MODELS])
def test_a_failed_lp_run_is_retried_before_it_ends_the_solve(model):
    expected = property_models.answers(model)
    assert expected[0][0] in ("optimal", "infeasible")
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result["exception"]
    failures = property_models.check_answers(model, expected[:1], result)
    assert not failures, (failures, expected[0][:2], result.get("cost"))
