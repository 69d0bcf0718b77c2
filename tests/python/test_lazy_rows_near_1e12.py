"""Lazy big-M rows whose values reach 1e12 and more (x Integer without an upper bound, held only by
`a*x - M*flow <= b` with M/a near 1e11..1e13): the solve ends cleanly in its own process, with the
oracle's optimum or an ending that docs/numerics.md documents, and every stored solution keeps its
rows within 1e-6 on their scale."""

import json
import math
import os

import pytest

import property_models
import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

HERE = os.path.dirname(os.path.abspath(__file__))

# Solves the model given as JSON in a fresh interpreter and prints the plain record of the solve.
CHILD = """
import json, sys
sys.path.insert(0, %r)
import property_models, zerbin
model = json.loads(%r)
print(json.dumps(property_models.solve(zerbin, model)))
"""


def two_lazy_rows_on_one_path(threads):
    """A Continuous subproblem 0->4 with 1..2 paths; x0 and x1 Integer >= 0 of cost -0.5, each held
    only by a lazy row on a flow: `3.341e-05*x0 - 16984904*flow(v3) <= 0.0016705` and
    `4.65e-07*x1 - 8646390*flow(e2) <= 0`. Its optimum lies near -1.9e13 (x1 near 3.7e13)."""
    graph = {"n": 5, "edges": [[0, 1], [1, 2], [2, 3], [3, 4], [0, 3], [1, 3], [1, 4], [2, 4]],
             "costs": [0.0, 3.0, 0.0, 2.0, 1.0, 1.0, 3.0, 1.0], "resources": [["E", [1] * 8, "G", 5]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 4, "obj": 0.0, "lb": 1.0, "ub": 2.0, "domain": "C"}],
            "variables": [{"obj": -0.5, "lb": 0.0, "ub": math.inf, "domain": "I"},
                          {"obj": -0.5, "lb": 0.0, "ub": math.inf, "domain": "I"}],
            "rows": [{"terms": [["x", 0, 3.341e-05], ["v", 0, 3, -16984904.0]], "sense": "<=", "rhs": 0.0016705,
                      "lazy": True},
                     {"terms": [["x", 1, 4.65e-07], ["e", 0, 2, -8646390.0]], "sense": "<=", "rhs": 0.0,
                      "lazy": True}],
            "settings": {"NumThreads": threads}}


@pytest.mark.parametrize("threads", [1, 4])
def test_two_lazy_big_m_rows_end_the_solve_cleanly(run_python, threads):
    """HiGHS's presolve reduces a branched master of this model to nothing, and the run after phase I
    added its columns wrote past a matrix copy of HiGHS's: the process died (a corrupted heap)."""
    model = two_lazy_rows_on_one_path(threads)
    child = run_python(CHILD % (HERE, json.dumps(model)), timeout=120)
    assert child.returncode == 0, child.stderr[-2000:]
    result = json.loads(child.stdout.splitlines()[-1])
    failures = property_models.check_answers(model, property_models.answers(model), result)
    assert not failures, "%s\nsolver %s" % (failures, result)


def bounded_by_a_lazy_row_on_a_vertex(threads):
    """An Integer subproblem 0->3 on the chain 0-1-2-3 (costs 2, 2, 1) with 2..4 paths; x0 Integer >=
    0 of cost -0.001, held only by the lazy row `9.964e-06*x0 - 3678399*flow(v1) <= 4.982e-05` (a
    span of 3.7e11): optimum -1476675612.281 at four paths and x0 = 1476675632281."""
    graph = {"n": 4, "edges": [[0, 1], [1, 2], [2, 3]], "costs": [2.0, 2.0, 1.0],
             "resources": [["E", [1, 1, 1], "G", 4]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": 0.0, "lb": 2.0, "ub": 4.0, "domain": "I"}],
            "variables": [{"obj": -0.001, "lb": 0.0, "ub": math.inf, "domain": "I"}],
            "rows": [{"terms": [["x", 0, 9.964e-06], ["v", 0, 1, -3678399.0]], "sense": "<=", "rhs": 4.982e-05,
                      "lazy": True}],
            "settings": {"NumThreads": threads}}


@pytest.mark.parametrize("threads", [1, 2])
def test_a_model_bounded_by_a_lazy_big_m_row_is_not_called_unbounded(threads):
    """The dive's branch x0 >= 1476675632282 misses the row by a hair; from phase I's basis HiGHS
    called that LP unbounded along x0 with the paths growing by 2.7e-12 per unit, past their
    convexity row, and the model was called unbounded."""
    model = bounded_by_a_lazy_row_on_a_vertex(threads)
    expected = property_models.answers(model)
    assert expected[0][0] == "optimal" and expected[0][1] == pytest.approx(-1476675612.281, abs=1e-3)
    result = property_models.solve(zerbin, model)
    assert result.get("cost") == pytest.approx(expected[0][1], rel=1e-12), result
    failures = property_models.check_answers(model, expected, result)
    assert not failures, "%s\nsolver %s" % (failures, result)
