"""Random small models for the property test: the oracle's answers for a model and one model drawn,
solved and judged (run_one); the names of the modules below are all to be had from here.

A model is the plain description of bruteforce.py plus "settings" (parameter name -> value); it is
JSON-serialisable so that a failing model can be stored, re-run and shrunk in another process. A
master variable may carry "scale": k, its column handed to the solver multiplied by 10^k (its cost
too, its bounds divided), so that the solver's model is the same as the oracle's (see user_model).

The parts:
- model_drawing.py: drawing a model per seed (beside the plain drawing, the families of
  model_families.py, each a share of the models that are not routing models);
- model_building.py: the zerbin.Model of a model, a plain record of its solve, and the model printed
  as JSON or as a Python snippet;
- solver_refusals.py: the models the solver refuses;
- row_tolerance.py: what a solution may keep of a row, and the answer within that tolerance;
- solution_checks.py: judging a solve against an answer;
- model_shrinking.py: shrinking a failing model."""

import bruteforce
import documented_refusals
import unbounded_walks
# Re-exported (the helpers too, for callers that reach for them). A name set here changes nothing
# in the module that defines it: patch a share or a limit there (e.g. model_drawing.NEGATIVE_COSTS_SHARE).
from model_building import (DEFAULT_SETTINGS, FIXED_SETTINGS, TIME_LIMIT, _solution_record,  # noqa: F401
                            build, describe, snippet, solve, time_limit, user_model)
from model_drawing import (EITHER_SIGN_SHARE, NEGATIVE_COSTS_SHARE, SENSES, _draw_covering,  # noqa: F401
                           _draw_graph, _draw_model, _draw_resource, _draw_rows, _widen_variable_bounds,
                           draw_model, draw_paid_binary_walks, draw_settings, draw_unbounded_binary_walks,
                           scale_rows)
from row_tolerance import (COLUMN_SCALE_FROM, FEASIBILITY, LISTED_FROM, _loosened_optimum,  # noqa: F401
                           _violation, row_holds, row_scale, row_violation, tolerance_answer, unlisted_magnitude,
                           within_row_tolerance, without_tiny_terms)
from solution_checks import (TOLERANCE, check, check_answers, check_solution, check_verdict, gaps,  # noqa: F401
                             is_integral, relative_gap, within_gap)
from solver_refusals import CYCLE_TEXT, DAG_TEXT, _has_cycle, model_check_refusals, refusal_texts  # noqa: F401


def answers(model):
    """The oracle's answers for the model, the first the exact one: ("refused",) for a model that the
    solver refuses (a refused graph, or a refusal of the model check, which comes first); where the
    model meets their conditions, the edge endings of docs/numerics.md
    (documented_refusals.edge_answers). The answer within the rows' tolerance is added by
    check_answers where the others fail."""
    if refusal_texts(model) or model_check_refusals(model):
        return [("refused",)]
    if model.get("family") == unbounded_walks.UNBOUNDED_BINARY_WALKS:
        return [unbounded_walks.unbounded_binary_walks_optimum(model)]
    if model.get("family") == unbounded_walks.PAID_BINARY_WALKS:
        return [unbounded_walks.paid_binary_walks_optimum(model)]
    # Tiny terms count as written: the README's tolerance on a row is relative to the row's own
    # scale, and what it lets a solution keep is the answer of check_answers within that tolerance,
    # never "no solution" for a feasible model.
    found = [bruteforce.optimum(model)]
    if found[0][0] in ("optimal", "infeasible"):
        found += documented_refusals.edge_answers(user_model(model))
    return found


def documented_ending(model, expected, result):
    """The edge ending of docs/numerics.md that a solve took (one of the answers of answers(model)
    that is neither the first nor an optimum and that holds), or None: the long run counts them
    apart from faults."""
    if not check(model, expected[0], result):
        return None
    for answer in expected[1:]:
        if answer[0] not in ("optimal", "infeasible", "unbounded") and not check(model, answer, result):
            return answer[0]
    return None


def judge(model, expected, result):
    """(failures, ending) of a solve as the long run counts it: the failures of check_answers, or none
    where the solve took a documented ending (documented_ending) or the pricing-integer refusal with
    its cause present in the model (documented_refusals.documented_refusal); ending names the one
    taken (None where there is none)."""
    failures = check_answers(model, expected, result)
    if not failures:
        return [], documented_ending(model, expected, result)
    refusal = documented_refusals.documented_refusal(user_model(model), result)
    if refusal:
        return [], refusal
    return failures, None


def run_one(zerbin, model):
    """(expected, result, failures) of one model; expected is the first of answers(model)."""
    expected = answers(model)
    result = solve(zerbin, model)
    return expected[0], result, check_answers(model, expected, result)


def run_unbounded_binary_walks(zerbin, model):
    """run_one for a model of draw_unbounded_binary_walks or draw_paid_binary_walks."""
    return run_one(zerbin, model)
