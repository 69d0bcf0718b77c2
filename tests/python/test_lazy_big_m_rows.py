"""Lazy big-M rows of M = 1e9 and more, from the dive and from the LP's verdicts: every stored solution,
from the dive too, keeps every lazy row on the scale it was written in (and never more loosely than the
LP holds the row presolve left), and a lazy row that bounds a continuous subproblem keeps the optimum
finite. Each model is checked against the brute-force oracle, the small ones against a hand-derived
optimum too; the property test draws more of them (model_families.add_lazy_big_m_rows)."""

import json
import math
import os

import pytest

import model_building
import property_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def dive_beside_lazy_rows(big_m):
    """x0 free of cost 1 under the lazy rows `M*x0 - flow(v1) >= -1`, `M*x0 <= 3` and `M*x0 >= -50`;
    a Continuous subproblem 0->2 with lb 2 whose only walk is the edge 0->2 (cost 5; vertex 1 lies on
    no walk within the first resource, so presolve drops the flow term and rescales the row on M
    alone); x1 and x2 Integer in big-M rows `1e12*x1 >= flow(edge 2)` and `1e3*x2 >= flow(edge 0)`.
    Optimum 2*5 + 3 (x1 = 1) - 1/M. The dive's LP, without the first row, has x0 = -50/M, which
    breaks that row by 49 (1.5e-3 on its scale for M = 1e9) and must not be stored."""
    graph = {"n": 3, "edges": [[0, 1], [1, 0], [0, 2], [2, 0]], "costs": [4.0, 1.0, 5.0, 4.0],
             "resources": [["E", [2, 1, 3, 1], "G", 3], ["E", [3, 3, 3, 2], "G", 7]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 3.0, "domain": "C"}],
            "variables": [{"obj": 1.0, "lb": -math.inf, "ub": math.inf, "domain": "C"},
                          {"obj": 3.0, "lb": 0.0, "ub": 3.0, "domain": "I"},
                          {"obj": 4.0, "lb": 0.0, "ub": 3.0, "domain": "I"}],
            "rows": [{"terms": [["x", 0, big_m], ["v", 0, 1, -1.0]], "sense": ">=", "rhs": -1.0, "lazy": True},
                     {"terms": [["x", 0, big_m]], "sense": "<=", "rhs": 3.0, "lazy": True},
                     {"terms": [["x", 0, big_m]], "sense": ">=", "rhs": -50.0, "lazy": True},
                     {"terms": [["x", 1, 1e12], ["e", 0, 2, -1.0]], "sense": ">=", "rhs": 0.0, "lazy": False},
                     {"terms": [["x", 2, 1e3], ["e", 0, 0, -1.0]], "sense": ">=", "rhs": 0.0, "lazy": False}],
            "settings": {"NumThreads": 1}}


def dive_cases():
    for big_m in (1e9, 3e8, 1e12):
        for threads in (1, 2):
            for dive in (True, False):
                model = dive_beside_lazy_rows(big_m)
                model["settings"]["NumThreads"] = threads
                if not dive:
                    model["settings"]["PrimalHeu_DiveMaxIterations"] = 0
                yield pytest.param(model, 13.0 - 1.0 / big_m,
                                   id="M %g, %d threads%s" % (big_m, threads, "" if dive else ", no dive"))


@pytest.mark.parametrize("model, optimum", list(dive_cases()))
def test_the_dive_keeps_lazy_rows_that_presolve_rescaled(model, optimum):
    result = property_models.solve(zerbin, model)
    # x0 = -1/M is below the listing's threshold, and once the lazy row's flow is gone no row needs
    # it: the solution may leave it out, and its cost of -1/M (at most 3.4e-9 here) with it.
    assert result.get("cost") == pytest.approx(optimum, rel=1e-12, abs=1e-8), result
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)


def bounded_by_a_lazy_row(big_m, lb, lazy=True):
    """A Continuous subproblem 1->0 without an upper bound whose one walk costs 1 - 2 = -1, bounded only
    by the row `flow(v1) - M*x <= 0` with x Integer in [0, 1] of cost 2: optimum -M + 2. With lb 2 the
    LP leaves phase I unbounded and the lazy row enters; from that basis, HiGHS can call the LP
    unbounded for M of 1e9 and more."""
    graph = {"n": 2, "edges": [[1, 0]], "costs": [1.0], "resources": [["E", [1], "G", 5]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": -2.0, "lb": lb, "ub": math.inf,
                             "domain": "C"}],
            "variables": [{"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "I"}],
            "rows": [{"terms": [["v", 0, 1, 1.0], ["x", 0, -big_m]], "sense": "<=", "rhs": 0.0, "lazy": lazy}],
            "settings": {"NumThreads": 1}}


@pytest.mark.parametrize("big_m", [1e8, 1e9, 1e10, 1e12])
@pytest.mark.parametrize("lb", [0.0, 2.0])
@pytest.mark.parametrize("lazy", [True, False], ids=["lazy", "in the LP"])
def test_a_lazy_big_m_row_bounds_a_continuous_subproblem(big_m, lb, lazy):
    model = bounded_by_a_lazy_row(big_m, lb, lazy)
    result = property_models.solve(zerbin, model)
    assert result["found"] and result["cost"] == pytest.approx(2.0 - big_m, rel=1e-12), result
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)



def lazy_row_without_its_largest_term():
    """The lazy row `1e9*flow(v1) + y >= 1` on a vertex of no walk (its subproblem's source has no
    outgoing edge) and the row y >= 0.98, y in [0, 2] of cost 1: optimum 1. Presolve drops the flow
    term and rescales the row to y >= 1; on the scale it was written in (sqrt(1e9)), y = 0.98 breaks it
    by less than 1e-6, but separation judges it as strictly as the LP holds its rows, and adds it."""
    graph = {"n": 3, "edges": [[1, 2], [2, 1]], "costs": [1.0, 2.0], "resources": [["E", [1, 1], "G", 2]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "I"}],
            "variables": [{"obj": 1.0, "lb": 0.0, "ub": 2.0, "domain": "C"}],
            "rows": [{"terms": [["v", 0, 1, 1e9], ["x", 0, 1.0]], "sense": ">=", "rhs": 1.0, "lazy": True},
                     {"terms": [["x", 0, 1.0]], "sense": ">=", "rhs": 0.98, "lazy": False}],
            "settings": {"NumThreads": 1}}


def drawn_models():
    """Models of the property test's families (small terms beside big ones, integers rounded beside
    continuous columns, lazy big-M rows beside the dive) whose LP a solve from scratch calls infeasible
    where the basis of column generation rightly finds it unbounded (a free column outside every row
    until the lazy rows enter). Seed 820444 (family share 1.0, with the rows and settings that do not
    matter left out) is one whose phase I meets every row while the LP library calls the phase-II LP
    infeasible before its lazy rows enter: its way out needs a column at 3.9e7 whose reduced cost, -2.6e-8,
    lies within the library's dual tolerance, beside a free column bounded only by a lazy row."""
    with open(os.path.join(os.path.dirname(__file__), "..", "data", "lazy_big_m_drawn.json")) as stream:
        return [pytest.param(model, id="seed %d" % model["seed"]) for model in json.load(stream)]


@pytest.mark.parametrize("model", [pytest.param(lazy_row_without_its_largest_term(),
                                                id="lazy row without its largest term")] + drawn_models())
def test_lazy_rows_beside_presolve_and_the_lp_verdicts(model):
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)


def switch_bounded_by_a_branch(obj, big_m, switch_ub):
    """A Binary subproblem 2->4 that takes exactly three walks on a resource-free graph (edges 1->4,
    1->0, 1->2, 2->1, 0->4, 0->1, costs 0, 0, 2, 3, 2, 5), so that walks may go round the cycle
    1-0-1 without end; x0 Binary of cost 5 lets `flow(2->1) <= 10*x0` through, x1 Continuous of
    cost 1 pays for each pass over 1->0 (`1000*flow(1->0) + 8.5e-8*flow(1->2) <= 1000*x1`), and the
    Integer switch x2 of cost 2 opens the edge 0->4 in the lazy row `M*x2 >= flow(0->4)`. The LP
    holds the switch at 1/M; under the branch x2 <= 0 only walks without 0->4 remain, each round of
    the cycle a new walk of reduced cost -1 in phase I, whose weight of about 3e5 lets the LP
    solver's warm start, judging reduced costs on its own scaling, leave such a walk at 0. The node's
    LP must take it (its value then closes the node) rather than have pricing offer the walk gone
    round once more without end."""
    graph = {"n": 5, "edges": [[1, 4], [1, 0], [1, 2], [2, 1], [0, 4], [0, 1]],
             "costs": [0.0, 0.0, 2.0, 3.0, 2.0, 5.0], "resources": []}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 2, "target": 4, "obj": obj, "lb": 3.0, "ub": 3.0, "domain": "B"}],
            "variables": [{"obj": 5.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                          {"obj": 1.0, "lb": 0.0, "ub": math.inf, "domain": "C"},
                          {"obj": 2.0, "lb": 0.0, "ub": switch_ub, "domain": "I"}],
            "rows": [{"terms": [["e", 0, 3, 1.0], ["x", 0, -10.0]], "sense": "<=", "rhs": 0.0, "lazy": False},
                     {"terms": [["e", 0, 1, 1000.0], ["x", 1, -1000.0], ["e", 0, 2, 8.5e-8]], "sense": "<=",
                      "rhs": 0.0, "lazy": False},
                     {"terms": [["x", 2, big_m], ["e", 0, 4, -1.0]], "sense": ">=", "rhs": 0.0, "lazy": True}],
            "settings": {}, "time_limit": 20}


@pytest.mark.parametrize("obj", [0.0, 1.0])
@pytest.mark.parametrize("big_m", [1e9, 1e10, 1e11, 3.7e11, 1e12])
@pytest.mark.parametrize("switch_ub", [1.0, 3.0, 5.0])
def test_a_branch_that_closes_a_big_m_switch_ends_with_the_optimum(obj, big_m, switch_ub):
    model = switch_bounded_by_a_branch(obj, big_m, switch_ub)
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    assert result.get("verdict") == model_building.OPTIMAL, result
    failures = property_models.check_answers(model, expected, result)
    assert not failures, "%s\nexpected %s\nsolver %s" % (failures, expected[0][:2], result)
