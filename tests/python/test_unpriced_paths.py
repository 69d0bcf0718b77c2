"""A node's bound is a bound of the model: pricing leaves out no path whose reduced cost lies below
its margin of one scaled unit (1e-6 at the usual factor), whatever the path's length, and where the
paths within that margin could lower the LP's optimum by more than 1e-7, they are priced before the
node's bound is taken. So a node does not close on an LP that lacks a cheaper path, and the solve
does not end "optimal" above the optimum beyond MIPGap and MIPGapAbs.

Checked against the brute-force oracle (bruteforce.optimum) on
- two paths of equal cost from 0 to 4, a short one whose edge a row makes pay for a small value of a
  continuous variable, and a long one of 3, 8 or 34 edges that needs none: the long path prices at
  about -3e-6, -6.5e-6 and -3.05e-5, which a margin of one unit per edge (up to 32) left out; and
  at -9e-7, within the margin, where the subproblem must use 2 or 3 paths;
- models in the format of the shared cases (tests/data/closed_above_gap_*.json), read by case_model,
  whose stored cost lies within MIPGapAbs + 1e-6 of the optimum."""

import json
import math
import os

import pytest

import bruteforce
import property_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
# The row `a*flow(edge 1-4) - 15400*x0 <= 0` makes the short path pay a/15400 for x0.
PAYING = 15400.0


def two_paths(length, coefficient, paths=1):
    """Paths 0-1-4 (edges 0-1 and 1-4 of cost 2) and 0-1-5-...-4 of `length` edges (1-5 of cost 2,
    the rest 0); an Integer subproblem 0 -> 4 of objective 1 using 1 or 2 paths; x0 >= 0 of cost 1 in
    `coefficient*flow(edge 1-4) - 15400*x0 <= 0`. Optimum 5, on the long path. With `paths` > 1
    the subproblem must use exactly that many paths (optimum 5 * paths). The graph has no resource,
    so that no chain of it is contracted and the long path keeps its length (the labelling pricers'
    margins are checked on chains in tests/cpp/pricing/PathAcceptanceTest.cpp)."""
    chain = [1, 5] + list(range(6, 6 + length - 3)) + [4]
    edges = [[0, 1], [1, 4]] + [[u, v] for u, v in zip(chain, chain[1:])]
    costs = [2.0, 2.0] + [2.0 if u == 1 else 0.0 for u, _ in zip(chain, chain[1:])]
    n = 1 + max(max(edge) for edge in edges)
    return {"graphs": [{"n": n, "edges": edges, "costs": costs, "resources": []}],
            "subproblems": [{"graph": 0, "source": 0, "target": 4, "obj": 1.0, "lb": float(paths),
                             "ub": float(max(paths, 2)), "domain": "I"}],
            "variables": [{"obj": 1.0, "lb": 0.0, "ub": math.inf, "domain": "C"}],
            "rows": [{"terms": [["e", 0, 1, coefficient], ["x", 0, -PAYING]], "sense": "<=", "rhs": 0.0,
                      "lazy": False}],
            "settings": dict(property_models.DEFAULT_SETTINGS)}


def case_model(case):
    """The plain description (bruteforce.py) of a model in the format of the shared cases: graphs
    {"edges", "costs", "res"}, subproblems "sps", "vars", rows with senses "G", "L", "E", and "params"
    (the gaps among them are those every property solve fixes)."""
    senses = {"G": ">=", "L": "<=", "E": "=="}
    graphs = []
    for graph in case["graphs"]:
        resources = []
        for res in graph.get("res", []):
            if res["bk"] == "G":
                resources.append([res["ck"], res["cons"], "G", res["cap"]])
            else:
                resources.append([res["ck"], res["cons"], "V", res["lb"], res["ub"]])
        graphs.append({"n": 1 + max(max(edge) for edge in graph["edges"]), "edges": graph["edges"],
                       "costs": [float(c) for c in graph["costs"]], "resources": resources})
    subproblems = [{"graph": s["g"], "source": s["s"], "target": s["t"], "obj": float(s["obj"]),
                    "lb": float(s["lb"]), "ub": float(s["ub"]), "domain": s["dom"]} for s in case["sps"]]
    variables = [{"obj": float(v["obj"]), "lb": float(v["lb"]), "ub": float(v["ub"]), "domain": v["dom"]}
                 for v in case["vars"]]
    rows = [{"terms": row["terms"], "sense": senses[row["sense"]], "rhs": float(row["rhs"]),
             "lazy": bool(row["lazy"])} for row in case["rows"]]
    settings = dict(property_models.DEFAULT_SETTINGS)
    settings.update({name: value for name, value in case.get("params", {}).items() if name != "TimeLimit"})
    return {"graphs": graphs, "subproblems": subproblems, "variables": variables, "rows": rows,
            "settings": settings}


def assert_optimum(model, expected_cost):
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", pytest.approx(expected_cost, abs=1e-9))
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert failures == [], (result.get("cost"), result.get("verdict"), property_models.snippet(model))


@pytest.mark.parametrize("length, coefficient", [(3, 0.0508), (8, 0.1), (34, 0.47)])
def test_a_long_path_inside_a_margin_per_edge_is_priced(length, coefficient):
    assert_optimum(two_paths(length, coefficient), 5.0)


# The long path prices at -9e-7 per use, within pricing's margin of one unit: left out, it lifts the
# LP's optimum by 9e-7 per path the subproblem must use, beyond MIPGapAbs and the cost tolerance.
@pytest.mark.parametrize("paths", [2, 3])
def test_a_path_within_the_margin_is_priced_before_the_bound_is_taken(paths):
    assert_optimum(two_paths(8, 9e-7 * PAYING, paths), 5.0 * paths)


def test_the_oracle_takes_the_long_path():
    optimum = bruteforce.optimum(two_paths(34, 0.47))
    assert optimum[0] == "optimal"
    assert optimum[1] == pytest.approx(5.0, abs=1e-12)
    assert [len(key[2]) for key in optimum[2] if key[0] == "s"] == [34]


# a: a Continuous path at 4.79e-6 beside the paths of an optimum of 6.5. b: an equality row
# `-0.2079*flow(e4) + 446971*flow(v0) == 1340911.9605` that the LP's tolerance holds with flow(e4)
# 3e-10 above 5, which the row `-flow(e1) + 233950*flow(v4) <= 1169749` turns into a Continuous path
# at 6.86e-5 that pays for flow(e1); the rows as written take flow(e4) 2.15e-10 below 5 for free.
@pytest.mark.parametrize("name, optimum", [("closed_above_gap_a.json", 6.5), ("closed_above_gap_b.json", 39.5)])
def test_a_small_continuous_path_is_not_closed_on(name, optimum):
    with open(os.path.join(DATA, name)) as stream:
        model = case_model(json.load(stream))
    assert_optimum(model, optimum)
    result = property_models.solve(zerbin, model)
    assert result["cost"] <= optimum + model["settings"]["MIPGapAbs"] + 1e-6
