"""Unbounded models: lazy rows that bound the master LP enter before a model is called unbounded,
and an unbounded model reports no solution (not even one stored before the LP turned unbounded)."""

import math

import pytest

import zerbin

S = zerbin.Constraint.Sense


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def new_model():
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    return m


def negative_path(m, domain, ub):
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    return m.addSubproblem(g, 0, 2, -10.0, 0.0, ub, domain)


def negative_variable(m, domain, ub):
    return m.addVariable(-1.0, 0.0, ub, domain)


def negative_path_and_variable(m, domain, ub):
    # The path is bounded by a lazy row; the variable is not bounded by anything.
    s = negative_path(m, domain, ub)
    m.addConstraint([(1.0, s)], S.LessEqual, 3.0, True)
    return negative_variable(m, domain, ub)


@pytest.mark.parametrize("build", [negative_path, negative_variable, negative_path_and_variable])
@pytest.mark.parametrize("domain, ub", [("I", math.inf), ("C", math.inf), ("I", 1e20), ("C", 1e20)])
def test_unbounded_model_reports_no_solution(build, domain, ub, log_lines):
    m = new_model()
    build(m, domain, ub)
    assert m.solve() is False
    assert (m.getNumSolutions(), m.getSolution(), m.getSolutions()) == (0, None, [])
    del m
    lines = log_lines()
    unbounded = [line for line in lines if "critical" in line.lower() and "unbounded" in line]
    assert len(unbounded) == 1, unbounded
    # The closing status line shows no objective value from a solution found before the LP turned
    # out unbounded: an unbounded minimisation has the value -inf.
    totals = [line for line in lines if "Objective value:" in line]
    assert totals and totals[-1].endswith("Objective value: -inf"), totals


def path_of_cost_minus_two(m, domain):
    # Edges of cost 1 and 1 and a subproblem cost of -4.
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    return m.addSubproblem(g, 0, 2, -4.0, 0.0, math.inf, domain)


@pytest.mark.parametrize("lazy", [True, False])
@pytest.mark.parametrize("domain", ["I", "C"])
@pytest.mark.parametrize(
    "build, bound, optimum",
    [
        (lambda m, d: m.addVariable(-1.0, 0.0, math.inf, d), 5.0, -5.0),
        (path_of_cost_minus_two, 4.0, -8.0),
    ],
    ids=["variable", "path"],
)
def test_a_row_that_bounds_the_lp_gives_the_optimum(build, bound, optimum, domain, lazy, log_lines):
    m = new_model()
    item = build(m, domain)
    m.addConstraint([(1.0, item)], S.LessEqual, bound, lazy)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(optimum, abs=1e-6)
    del m, item
    assert not [line for line in log_lines() if "critical" in line.lower() and "unbounded" in line]


def test_only_the_bounding_lazy_rows_matter():
    # A lazy row that never binds sits beside the one that bounds the variable along its ray.
    m = new_model()
    x = m.addVariable(-1.0, 0.0, math.inf, "I")
    y = m.addVariable(1.0, 0.0, 10.0, "I")
    m.addConstraint([(1.0, y)], S.LessEqual, 8.0, True)
    m.addConstraint([(1.0, x), (-1.0, y)], S.LessEqual, 2.0, True)
    # min -x + y with x <= 2 + y, y <= 8: every y gives -2 at best.
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(-2.0, abs=1e-6)


# ----------------------------------------------------------------------------------------------------
# What an unbounded relaxation says about the model: unbounded once an integral solution is known,
# otherwise unbounded or without any integral solution.

import bruteforce  # noqa: E402
import property_models  # noqa: E402

UNBOUNDED_TEXT = "Master: the model is unbounded"
UNDECIDED_TEXT = "the model is unbounded or has no integral solution"


def description(variables, rows=()):
    return {"graphs": [], "subproblems": [], "rows": list(rows), "settings": {"NumThreads": 1},
            "variables": [{"obj": obj, "lb": lb, "ub": ub, "domain": domain} for obj, lb, ub, domain in variables]}


FREE = (-1.0, -math.inf, math.inf, "C")
RELAXATIONS = [
    # Bounds that admit no integer are seen before the solve: the LP itself is infeasible.
    ("integer fixed to a half", description([FREE, (0.0, 0.5, 0.5, "I")]), "infeasible", None),
    ("integer fixed near one", description([FREE, (0.0, 0.99995, 0.99995, "I")]), "infeasible", None),
    ("twice an integer is one", description([FREE, (0.0, 0.0, 10.0, "I")],
                                            [{"terms": [["x", 1, 2.0]], "sense": "==", "rhs": 1.0, "lazy": False}]),
     "infeasible", UNDECIDED_TEXT),
    ("twice an integer is two", description([FREE, (0.0, 0.0, 10.0, "I")],
                                            [{"terms": [["x", 1, 2.0]], "sense": "==", "rhs": 2.0, "lazy": False}]),
     "unbounded", UNBOUNDED_TEXT),
    ("integer without an upper bound", description([(-1.0, 0.0, math.inf, "I")]), "unbounded", UNBOUNDED_TEXT),
]


@pytest.mark.parametrize("name, model, verdict, text", RELAXATIONS, ids=[case[0] for case in RELAXATIONS])
def test_an_unbounded_relaxation_says_what_is_known(name, model, verdict, text, log_lines):
    assert bruteforce.optimum(model)[0] == verdict
    m = property_models.build(zerbin, model)
    assert m.solve() is False
    assert m.getNumSolutions() == 0
    del m
    critical = [line for line in log_lines() if "critical" in line.lower()]
    if text is None:
        assert not critical
    else:
        assert len(critical) == 1 and text in critical[0], critical


def test_an_lp_left_undecided_by_presolve_is_solved_again(log_lines):
    # A free integer variable of cost 1 in no row beside a small feasible path model: HiGHS's
    # presolve once left the master LP "unknown", which was raised as an error.
    model = {
        "graphs": [{"n": 3, "edges": [[1, 0], [2, 1]], "costs": [2.0, 1.0],
                    "resources": [["E", [0, 1], "V", [3, 3, 0], [6, 4, 7]]]}],
        "subproblems": [{"graph": 0, "source": 1, "target": 0, "obj": 0.0, "lb": 1.0, "ub": math.inf, "domain": "I"},
                        {"graph": 0, "source": 2, "target": 0, "obj": -1.0, "lb": 0.0, "ub": 5.0, "domain": "B"}],
        "variables": [{"obj": -3.0, "lb": 0.0, "ub": 0.5, "domain": "C"},
                      {"obj": 1.0, "lb": -math.inf, "ub": math.inf, "domain": "I"}],
        "rows": [{"terms": [["s", 1, 3.0]], "sense": ">=", "rhs": 0.999999, "lazy": False},
                 {"terms": [["x", 0, -2.0], ["s", 1, 1.0], ["s", 0, 1.0]], "sense": "<=", "rhs": 1.152306,
                  "lazy": False}],
        "settings": {"NumThreads": 1},
    }
    # One walk each, within the windows: 1-0 keeps the resource at 3 in [3, 6]; 2-1-0 arrives at
    # vertex 1 with 1, waits to 3 in [3, 4], and reaches vertex 0 with 3. (The oracle's own walk
    # search needs a resource that grows on every edge; this one does not.)
    walks = {(1, 0): [(0,)], (2, 0): [(1, 0)]}
    # The oracle rounds the values of its zero-cost search, which a free integer variable may leave
    # infinite: it is asked about the same model with that variable mirrored to [0, inf) at cost -1.
    mirrored = dict(model, variables=[model["variables"][0], {"obj": -1.0, "lb": 0.0, "ub": math.inf, "domain": "I"}])
    assert bruteforce.optimum(mirrored, lambda graph, source, target: walks[(source, target)]) == ("unbounded",)
    m = property_models.build(zerbin, model)
    assert m.solve() is False
    del m
    critical = [line for line in log_lines() if "critical" in line.lower()]
    assert len(critical) == 1 and UNBOUNDED_TEXT in critical[0], critical


# ----------------------------------------------------------------------------------------------------
# An LP that HiGHS leaves undecided however it is run is still told unbounded: its relaxation with
# costed artificial columns is unbounded along a ray of the LP's own columns, and the relaxation of
# the violation alone finds a point of the LP.

import model_drawing  # noqa: E402
import model_families  # noqa: E402

# Seed 9952178 of bench/property_run.py at --family-share 0.4. x1, Integer of cost -2, is in no row:
# the model is unbounded. HiGHS left the phase-II LP that phase I handed over (a row of 1.8e-7 beside
# 1e5, 1.6e12 on a column bounded at 5.8e-82) "unknown" however it was run, which ended the solve.
# The search for an integral point then meets x3 at 1e-4, within the integrality tolerance of 0,
# carrying flow(e2) = 1 through the lazy row flow(e2) - 1e4*x3 <= 0: it branches on x3.
INF = math.inf
UNDECIDED_UNBOUNDED = {
    "graphs": [{"n": 3, "edges": [[0, 1], [1, 0], [1, 2], [2, 1], [2, 0]], "costs": [8.0, 6.0, 8.0, 5.0, 3.0],
                "resources": [["V", [3, 2, 2], "V", [0, 2, 2], [3, 4, 7]],
                              ["E", [1, 1, 3, 1, 2], "V", [1, 3, 1], [2, 7, 6]]]},
               {"n": 3, "edges": [[1, 2], [2, 1]], "costs": [1.0, 2.0], "resources": [["E", [1, 1], "G", 2]]}],
    "subproblems": [{"graph": 0, "source": 1, "target": 2, "obj": 3.0, "lb": 1.0, "ub": 1.0, "domain": "B"},
                    {"graph": 0, "source": 0, "target": 2, "obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                    {"graph": 1, "source": 0, "target": 2, "obj": 0.0, "lb": 0.0, "ub": INF, "domain": "C"}],
    "variables": [{"obj": 4.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                  {"obj": -2.0, "lb": 0.0, "ub": INF, "domain": "I"},
                  {"obj": 4.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                  {"obj": 5.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                  {"obj": -2.0, "lb": 0.0, "ub": 5.8e-82, "domain": "C"},
                  {"obj": 1.0, "lb": 0.0, "ub": INF, "domain": "C"},
                  {"obj": 10.0, "lb": 0.0, "ub": 2.0, "domain": "I"},
                  {"obj": -1.0, "lb": -3.0, "ub": 3.0, "domain": "C"}],
    "rows": [{"terms": [["e", 0, 1, -2.0]], "sense": "==", "rhs": 0.0, "lazy": False},
             {"terms": [["e", 0, 2, 1.0], ["x", 3, -10000.0]], "sense": "<=", "rhs": 0.0, "lazy": True},
             {"terms": [["x", 4, 1600000000000.0]], "sense": ">=", "rhs": 4.64e-70, "lazy": False},
             {"terms": [["v", 0, 0, 1.8e-07], ["v", 0, 1, 100000.0], ["x", 5, -100000.0]], "sense": "<=",
              "rhs": 0.0, "lazy": False},
             {"terms": [["v", 0, 1, 5700000.0], ["x", 5, -1.0]], "sense": "<=", "rhs": 1.0, "lazy": False},
             {"terms": [["x", 6, 103600.0], ["v", 1, 1, 0.4016], ["s", 2, -0.04572]], "sense": ">=",
              "rhs": 207199.90781886966, "lazy": False},
             {"terms": [["x", 6, 76440.0], ["x", 7, 32020.0], ["v", 1, 2, -0.4533], ["s", 2, 0.5656]], "sense": "<=",
              "rhs": 149742.04, "lazy": False}],
    "settings": {"Branch_NumStrongBranchCandidates": 1, "Master_MinColInactity": 0, "Master_MinRowInactity": 1,
                 "Master_SepFreqency": 2, "NumThreads": 2, "Pricer_MaxNumPricings": 1, "Pricer_MaxNumVars": 5},
}


def test_an_unbounded_model_whose_lp_highs_leaves_undecided_is_called_unbounded(log_lines):
    assert property_models.answers(UNDECIDED_UNBOUNDED)[0] == ("unbounded",)
    result = property_models.solve(zerbin, UNDECIDED_UNBOUNDED)
    assert "exception" not in result, result["exception"]
    critical = [line for line in log_lines() if "critical" in line.lower()]
    assert len(critical) == 1 and UNBOUNDED_TEXT in critical[0], critical


# Drawn models of every family (at the share of bench/property_run.py --family-share 0.4), each with
# an Integer column of cost -2 in no row: unbounded wherever the model has a solution, infeasible
# elsewhere, whatever numbers its rows carry. Judged against the brute-force oracle.
FREE_COLUMN_DRAWS = 16
FAMILY_SHARE = 0.4


# Draws of the family that are infeasible as written. 1501 stays infeasible with its rows loosened
# by their tolerance (its LP point kept a subproblem's least number of paths 5e-8 short, within the
# LP's tolerance, and was called unbounded); 1185 is unbounded so loosened, and "the model is
# unbounded" is true of it.
INFEASIBLE_FREE_COLUMN_DRAWS = [1185, 1501]


@pytest.mark.parametrize("seed", list(range(FREE_COLUMN_DRAWS)) + INFEASIBLE_FREE_COLUMN_DRAWS)
def test_a_column_of_negative_cost_in_no_row_makes_a_drawn_model_unbounded(seed, monkeypatch):
    for name in dir(model_families):
        if name.endswith("_SHARE"):
            monkeypatch.setattr(model_families, name, FAMILY_SHARE)
    model = model_drawing.draw_model(seed, families=True)
    model["variables"].append({"obj": -2.0, "lb": 0.0, "ub": INF, "domain": "I"})
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures, _ = property_models.judge(model, expected, result)
    assert not failures, (failures, expected[0][:2], property_models.snippet(model))
