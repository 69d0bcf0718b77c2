"""Column generation that only lengthens walks: a Binary subproblem whose walks may go round a cycle
of a resource-free graph, bounded by a row rather than by its own bound, beside an Integer one on
the same graph. Each pricing returned the walk the LP held gone round once or twice more, the LP's
value falling towards a limit it never reached, and the solve ran into its TimeLimit with the
optimum found at once (in phase II, and in phase I's big-M stage). The solve now ends: phase II
bounds the node by the LP with the rounds as columns of their own, phase I weighs the violation
alone, and the log names it. A step of the root's dive whose phase I lengthened walks so, on the
violation alone too, held the solve to its TimeLimit without a solution (seed 2504418 of the share
0.5): the dive now takes its LP as it stands, and the tree finds the optimum.

Checked against the brute-force oracle on the drawn models that ran to their TimeLimit
(tests/data/walk_tail_drawn.json) and on drawn models of the binary-walks family (every
general model drawn with its share at 1), each under a TimeLimit that a sound solve stays far
below; the log must not say it was reached."""

import json
import os

import pytest

import model_families
import property_models
import zerbin

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "walk_tail_drawn.json")
with open(DATA) as stream:
    DRAWN = json.load(stream)

TIME_LIMIT = 20
TAIL_LINES = ("Master: column generation only lengthens walks by rounds of a cycle",
              "Master: phase I only lengthens walks by rounds of a cycle",
              "Master: column generation of the dive only lengthens walks by rounds of a cycle")


def solve_to_the_end(model, log_lines):
    """The solve's record, after checking that its log names no TimeLimit."""
    result = property_models.solve(zerbin, dict(model, time_limit=TIME_LIMIT))
    log = log_lines()
    assert [line for line in log if "TimeLimit reached" in line] == [], result
    return result, log


@pytest.mark.parametrize("case", [pytest.param(case, id=str(case["seed"])) for case in DRAWN])
def test_a_drawn_tail_ends_with_the_optimum(case, log_lines):
    model = case["model"]
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", case["optimum"])
    result, log = solve_to_the_end(model, log_lines)
    assert property_models.check_answers(model, expected, result) == []
    assert result["cost"] == pytest.approx(case["optimum"], abs=1e-6)
    # Seed 704167's tree takes another way since branching counts every path of the LP, however
    # small, and may meet no tail there; its fixture says so.
    if case.get("tail", True):
        assert any(line.split("] ")[-1].startswith(TAIL_LINES) for line in log)


@pytest.mark.parametrize("seed", range(700700, 700730))
def test_binary_walks_end_with_the_oracles_answer(seed, log_lines, monkeypatch):
    monkeypatch.setattr(model_families, "BINARY_WALKS_SHARE", 1.0)
    model = property_models.draw_model(seed, families=True)
    expected = property_models.answers(model)
    result, _ = solve_to_the_end(model, log_lines)
    assert property_models.check_answers(model, expected, result) == []
