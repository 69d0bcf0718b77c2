"""The brute-force oracle itself (bruteforce.py, with the walk rules of walk_rules.py): its branch and
bound against plain enumeration of integer solutions, and its answers against optima worked out by
hand."""

import itertools
import math
from fractions import Fraction

import pytest

import bruteforce
import property_models
import walk_rules

ORACLE_SEEDS = 150


def enumerated_optimum(model, limit=200000):
    """Optimum of an all-integer model with finite bounds by trying every integer solution, or None
    when there are too many."""
    choices = []
    for k, sub in enumerate(model["subproblems"]):
        walks = bruteforce.subproblem_walks(model, k)
        options = []
        for count in range(math.ceil(sub["lb"]), math.floor(sub["ub"]) + 1):
            if sub["domain"] == "B":
                options += [("s", k, combo) for combo in itertools.combinations(walks, count)]
            else:
                options += [("s", k, combo) for combo in itertools.combinations_with_replacement(walks, count)]
        choices.append(options)
    for i, var in enumerate(model["variables"]):
        if var["domain"] == "B":  # a binary variable takes 0 or 1, whatever its bounds
            values = [value for value in (0, 1) if var["lb"] <= value <= var["ub"]]
        else:
            values = range(math.ceil(var["lb"]), math.floor(var["ub"]) + 1)
        choices.append([("x", i, value) for value in values])
    if math.prod(len(c) for c in choices) > limit:
        return None
    best = None
    for choice in itertools.product(*choices):
        walks = [(item[1], walk) for item in choice if item[0] == "s" for walk in item[2]]
        values = {item[1]: item[2] for item in choice if item[0] == "x"}
        feasible = True
        for row in model["rows"]:
            lhs = sum(t[2] * values[t[1]] if t[0] == "x" else
                      sum(bruteforce.term_activity(model, k, walk, t) for k, walk in walks) for t in row["terms"])
            if not {"<=": lhs <= row["rhs"] + 1e-9, ">=": lhs >= row["rhs"] - 1e-9,
                    "==": abs(lhs - row["rhs"]) <= 1e-9}[row["sense"]]:
                feasible = False
                break
        if feasible:
            cost = sum(model["variables"][i]["obj"] * v for i, v in values.items())
            cost += sum(bruteforce.walk_cost(model["graphs"][model["subproblems"][k]["graph"]], walk)
                        + model["subproblems"][k]["obj"] for k, walk in walks)
            best = cost if best is None else min(best, cost)
    return ("infeasible",) if best is None else ("optimal", best)


def test_oracle_branch_and_bound_matches_enumeration():
    compared = 0
    for seed in range(ORACLE_SEEDS):
        model = property_models.draw_model(seed, families=True)
        if property_models.refusal_texts(model):
            continue  # the solver refuses the model; the oracle has no answer for it
        if any(s["domain"] == "C" or s["ub"] == math.inf for s in model["subproblems"]):
            continue
        if any(v["domain"] == "C" or (v["ub"] == math.inf and v["domain"] != "B") for v in model["variables"]):
            continue
        enumerated = enumerated_optimum(model)
        if enumerated is None:
            continue
        compared += 1
        expected = bruteforce.optimum(model)
        assert expected[0] == enumerated[0], (seed, expected, enumerated)
        if expected[0] == "optimal":
            assert expected[1] == pytest.approx(enumerated[1], abs=1e-9), seed
    assert compared >= ORACLE_SEEDS // 4


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy}


def sub(graph, source, target, obj, lb, ub, domain):
    return {"graph": graph, "source": source, "target": target, "obj": obj, "lb": lb, "ub": ub, "domain": domain}


TWO_WAY = [(0, 1), (1, 0), (0, 3), (3, 0), (1, 2), (2, 1), (1, 4), (4, 1), (2, 5), (5, 2), (3, 4), (4, 3), (4, 5),
           (5, 4)]
DETOUR = [(0, 2), (0, 3), (0, 4), (0, 6), (1, 3), (1, 4), (1, 6), (3, 2), (3, 5), (4, 1), (4, 3), (4, 6), (5, 1),
          (5, 3), (5, 4), (0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 6)]


@pytest.mark.parametrize("name, model, answer", [
    # A walk must not leave its target: the only walk from 0 to 1 is the edge 0->1, whether or not a
    # second subproblem shares the graph.
    ("target is final", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2), (2, 1)], "costs": [1.0, 1.0, -5.0],
                                     "resources": [("E", [1, 1, 1], "G", 5)]}],
                         "subproblems": [sub(0, 0, 1, 0.0, 1.0, 1.0, "B"), sub(0, 0, 2, 0.0, 0.0, 0.0, "B")],
                         "variables": [], "rows": []}, ("optimal", 1.0)),
    # A walk may repeat a vertex: 0-4-3-4-6 (cost 9 + 1 + 5 + 2) visits 4 twice and uses the edge 4->3.
    ("walk repeats a vertex", {"graphs": [{"n": 7, "edges": DETOUR, "costs": [8.0, 5, 9, 9, 2, 8, 8, 7, 8, 8, 1, 2, 8, 7,
                                                                             6, 4, 1, 8, 5, 8, 6],
                                           "resources": [("V", [2, 1, 4, 1, 1, 2, 4], "G", 10)]}],
                               "subproblems": [sub(0, 0, 6, 0.0, 1.0, 1.0, "B")], "variables": [],
                               "rows": [row([("v", 0, 4, 1.0)], ">=", 1.0), row([("e", 0, 10, 1.0)], ">=", 1.0)]},
     ("optimal", 17.0)),
    # Four commodities on a two-way graph with unit edge capacities (LP bound 38, integer optimum 39).
    ("two-way multi-commodity flow", {"graphs": [{"n": 6, "edges": TWO_WAY, "resources": [],
                                                  "costs": [6.0, 5, 5, 3, 4, 6, 4, 3, 3, 5, 4, 4, 5, 2]}],
                                      "subproblems": [sub(0, s, t, 0.0, 1.0, 1.0, "I")
                                                      for s, t in [(2, 3), (1, 5), (4, 1), (4, 1)]],
                                      "variables": [], "rows": [row([("e", 0, e, 1.0)], "<=", 1.0)
                                                                for e in range(len(TWO_WAY))]},
     ("optimal", 39.0)),
    # Waiting: 0->1 arrives at 1 at time 1 but the window of 1 opens at 5; 1->2 then arrives at 6 > 5.
    ("window waits", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2), (0, 2)], "costs": [1.0, 1.0, 7.0],
                                  "resources": [("E", [1, 1, 1], "V", [0, 5, 0], [0, 9, 5])]}],
                      "subproblems": [sub(0, 0, 2, 0.0, 1.0, 1.0, "I")], "variables": [], "rows": []},
     ("optimal", 7.0)),
    # A vertex whose window is empty is never entered: 0->1 would wait at 1 until 5, past its end 3.
    ("empty window", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2), (0, 2)], "costs": [1.0, 1.0, 7.0],
                                  "resources": [("E", [1, 1, 1], "V", [0, 5, 0], [0, 3, 9])]}],
                      "subproblems": [sub(0, 0, 2, 0.0, 1.0, 1.0, "I")], "variables": [], "rows": []},
     ("optimal", 7.0)),
    # A vertex consumption is charged when the walk leaves the vertex: the target's 9 is never used.
    ("vertex consumption on leaving", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2)], "costs": [1.0, 1.0],
                                                   "resources": [("V", [1, 1, 9], "G", 2)]}],
                                       "subproblems": [sub(0, 0, 2, 0.0, 1.0, 1.0, "I")], "variables": [],
                                       "rows": []}, ("optimal", 2.0)),
    # A vertex term counts the edges that leave the vertex: the target never counts.
    ("vertex term at the target", {"graphs": [{"n": 2, "edges": [(0, 1)], "costs": [1.0],
                                               "resources": [("E", [1], "G", 3)]}],
                                   "subproblems": [sub(0, 0, 1, 0.0, 0.0, 1.0, "I")], "variables": [],
                                   "rows": [row([("v", 0, 1, 1.0)], ">=", 1.0)]}, ("infeasible",)),
    # A path of cost -2 without an upper bound, bounded only by a lazy row: 4 paths.
    ("lazy bound", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2)], "costs": [-1.0, -1.0],
                                "resources": [("E", [1, 1], "G", 5)]}],
                    "subproblems": [sub(0, 0, 2, 0.0, 0.0, math.inf, "I")], "variables": [],
                    "rows": [row([("s", 0, 1.0)], "<=", 4.0, True)]}, ("optimal", -8.0)),
    ("unbounded", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2)], "costs": [1.0, 1.0], "resources": []}],
                   "subproblems": [sub(0, 0, 2, -10.0, 0.0, math.inf, "I")], "variables": [], "rows": []},
     ("unbounded",)),
    # Continuous master variables and a continuous subproblem whose path costs 2 - 4: min y + 3x - 2s
    # with y + x >= s, s <= 1.5: s = y = 1.5, x = 0.
    ("continuous", {"graphs": [{"n": 3, "edges": [(0, 1), (1, 2)], "costs": [1.0, 1.0], "resources": []}],
                    "subproblems": [sub(0, 0, 2, -4.0, 0.0, 1.5, "C")],
                    "variables": [{"obj": 1.0, "lb": 0.0, "ub": 5.0, "domain": "C"},
                                  {"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": "C"}],
                    "rows": [row([("x", 0, 1.0), ("s", 0, -1.0), ("x", 1, 1.0)], ">=", 0.0)]}, ("optimal", -1.5)),
], ids=lambda value: value if isinstance(value, str) else "")
def test_oracle_known_answers(name, model, answer, monkeypatch):
    monkeypatch.setattr(bruteforce, "MAX_WALKS", 20000)
    expected = bruteforce.optimum(dict(model, settings={}))
    assert expected[0] == answer[0]
    if answer[0] == "optimal":
        assert expected[1] == pytest.approx(answer[1], abs=1e-9)


@pytest.mark.parametrize("edges, source, target, resources, endless", [
    # A cycle on the way to the target.
    ([(0, 1), (1, 2), (1, 3), (3, 1)], 0, 2, [], True),
    # A cycle that never leads to the target.
    ([(0, 1), (1, 2), (0, 3), (3, 4), (4, 3)], 0, 2, [], False),
    # A cycle through the target, which a walk never leaves, and one through the source, which it
    # never re-enters.
    ([(4, 0), (0, 1), (1, 0)], 4, 1, [], False),
    ([(0, 1), (1, 0), (1, 2)], 0, 2, [], False),
    # A resource that grows on every edge of the cycle; one that does not grow on it.
    ([(0, 1), (1, 2), (1, 3), (3, 1)], 0, 2, [("E", [1, 1, 1, 1], "G", 100)], False),
    ([(0, 1), (1, 2), (1, 3), (3, 1)], 0, 2, [("E", [1, 1, 0, 0], "G", 100)], True),
    # A source that is also the target has no walk.
    ([(0, 1), (1, 0)], 0, 0, [], False),
], ids=["cycle on the way", "cycle off the way", "cycle through the target", "cycle through the source",
        "resource grows", "resource stays", "source is the target"])
def test_endless_walks(edges, source, target, resources, endless):
    assert walk_rules.endless_walks(edges, source, target, resources) == endless
    if not endless:
        walks = walk_rules.enumerate_walks(edges, source, target, resources)
        assert all(walk_rules.is_feasible(edges, walk, source, target, resources) for walk in walks)


# One step over the edge 0 -> 1 (index 0) from the value 1, in each form of a resource: a global
# bound is the window [0, capacity] at every vertex, so a value below 0 is raised to 0; a window
# raises it to the lower bound of the head's window, which may be negative.
@pytest.mark.parametrize("resource, reached", [
    (("E", [-3], "G", 5), 0),
    (("V", [-3, 0], "G", 5), 0),
    (("E", [-3], "G", None, 5), 0),
    (("E", [-3], "V", [0, -4], [5, 5]), -2),
    (("V", [-3, 0], "V", [0, -1], [5, 5]), -1),
    (("E", [5], "G", 5), None),
    (("E", [4], "V", [0, 0], [5, 4]), None),
    (("E", [-3], "G", -1), None),
], ids=["global, edge", "global, vertex", "global, written with None", "window, edge", "window, vertex",
        "global, past the capacity", "window, past the upper bound", "global, negative capacity"])
def test_a_resource_step_under_signed_consumptions(resource, reached):
    assert walk_rules.resource_step(resource, 1, 0, 1, 0) == reached


def binary_walk_model(edges, costs, source, target, lb, ub, rows=()):
    """One binary subproblem on a resource-free graph."""
    n = max(max(edge) for edge in edges) + 1
    return {"graphs": [{"n": n, "edges": edges, "costs": costs, "resources": []}],
            "subproblems": [sub(0, source, target, 0.0, lb, ub, "B")], "variables": [], "rows": list(rows),
            "settings": {}}


CYCLE = [(0, 1), (1, 2), (1, 3), (3, 1)]
RETURN = [(4, 0), (2, 0), (1, 0), (4, 2), (0, 1)]
RETURN_COSTS = [1.0, 3.0, 0.0, 2.0, 0.0]


@pytest.mark.parametrize("model, answer", [
    # Two distinct walks 0-1-2 and 0-1-3-1-2 (a path and a walk round the cycle).
    (binary_walk_model(CYCLE, [1.0] * 4, 0, 2, 2.0, 2.0), 6.0),
    (binary_walk_model(CYCLE + [(0, 2)], [1.0] * 4 + [100.0], 0, 2, 2.0, 2.0), 6.0),
    # 4-0-1 and 4-2-0-1; 4-0-1-0-1 leaves its target. The bound as a bound or as a row.
    (binary_walk_model(RETURN, RETURN_COSTS, 4, 1, 2.0, math.inf), 6.0),
    (binary_walk_model(RETURN, RETURN_COSTS, 4, 1, 0.0, 3.0, [row([("s", 0, -3.0)], "<=", -3.999999)]), 6.0),
], ids=["round the cycle", "round the cycle, not the costly edge", "target is final", "bound as a row"])
def test_oracle_binary_walks_on_resource_free_graphs(model, answer):
    assert bruteforce.optimum(model)[:2] == ("optimal", pytest.approx(answer, abs=1e-9))


BIG_M_GRAPH = {"n": 4, "edges": [(1, 0), (0, 2), (1, 3), (3, 2)], "costs": [1.0, 1.0, 5.0, 5.0], "resources": []}


@pytest.mark.parametrize("big_m", [1e3, 1e5, 1e6, 1e9])
def test_oracle_big_m_binary_carries_no_flow(big_m):
    # Two paths 1-0-2 need the binary at 1 (cost 3): 4 + 3. A binary at flow / M would give 4 + 3 / M.
    model = {"graphs": [BIG_M_GRAPH], "subproblems": [sub(0, 1, 2, 0.0, 2.0, 2.0, "I")],
             "variables": [{"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": "B"}],
             "rows": [row([("x", 0, big_m), ("v", 0, 0, -1.0)], ">=", 0.0)], "settings": {}}
    assert bruteforce.optimum(model)[:2] == ("optimal", pytest.approx(7.0, abs=1e-9))


@pytest.mark.parametrize("coefficient, answer", [(-1e-7, 6.0), (-1e-5, 6.0), (-1.0, 6.0), (1e-7, 2.0)])
def test_oracle_tiny_coefficients_count(coefficient, answer):
    # y in [0, 0] and y + c * flow(0) >= 0: a negative c, however small, closes 1-0-2 (cost 1 per
    # path) and leaves 1-3-2 (cost 3); a positive one keeps it open.
    graph = dict(BIG_M_GRAPH, costs=[1.0, 0.0, 2.0, 1.0])
    model = {"graphs": [graph], "subproblems": [sub(0, 1, 2, 0.0, 2.0, 2.0, "I")],
             "variables": [{"obj": 0.0, "lb": 0.0, "ub": 0.0, "domain": "C"}],
             "rows": [row([("x", 0, 1.0), ("v", 0, 0, coefficient)], ">=", 0.0)], "settings": {}}
    assert bruteforce.optimum(model)[:2] == ("optimal", pytest.approx(answer, abs=1e-9))


@pytest.mark.parametrize("domain, obj, ub, answer", [
    ("C", 1.0, math.inf, ("optimal", -2.5)), ("I", 1.0, math.inf, None),
    ("C", -1.0, 4.0, ("optimal", -4.0)), ("C", 1.0, -3.0, ("infeasible",)), ("C", -1.0, math.inf, ("unbounded",)),
])
def test_oracle_variables_without_a_lower_bound(domain, obj, ub, answer):
    # x without a lower bound and the row 2x >= -5; the oracle gives up on an integer one.
    model = {"graphs": [], "subproblems": [],
             "variables": [{"obj": obj, "lb": -math.inf, "ub": ub, "domain": domain}],
             "rows": [row([("x", 0, 2.0)], ">=", -5.0)], "settings": {}}
    if answer is None:
        with pytest.raises(bruteforce.OracleLimit):
            bruteforce.optimum(model)
    else:
        assert bruteforce.optimum(model)[:len(answer)] == answer


def binary_walk_models(count):
    """The first `count` drawn models of the binary walks family that the solver does not refuse."""
    found = []
    for seed in itertools.count():
        model = property_models.draw_model(seed, families=True)
        if "binary walks" in model["traits"] and not property_models.refusal_texts(model):
            found.append(model)
            if len(found) == count:
                return found


def test_oracle_walk_bound_is_exact():
    # The oracle enumerates the walks of a binary subproblem with fewer cycles than the walks it may
    # use; walks with one cycle more never give another optimum.
    compared = 0
    for model in binary_walk_models(40):
        limit = max(bruteforce.subproblem_limit(model, k) for k, s in enumerate(model["subproblems"])
                    if s["domain"] == "B")

        def more_walks(graph, source, target):
            edges = [tuple(edge) for edge in graph["edges"]]
            return [tuple(walk) for walk in walk_rules.enumerate_walks(edges, source, target, max_cycles=limit,
                                                                       limit=60)]

        try:
            wider = bruteforce.optimum(model, walks=more_walks)
        except walk_rules.WalkLimit:
            continue
        compared += 1
        expected = bruteforce.optimum(model)
        assert expected[0] == wider[0], model["seed"]
        if expected[0] == "optimal":
            assert expected[1] == pytest.approx(wider[1], abs=1e-9), model["seed"]
    assert compared >= 25


def test_exact_arithmetic_agrees_with_floating_point(monkeypatch):
    # The master of models with extreme magnitudes is solved in fractions; on plain models both agree.
    compared = 0
    for seed in range(25):
        model = property_models.draw_model(seed, families=True)
        if property_models.refusal_texts(model) or bruteforce.needs_exact(model):
            continue
        plain = bruteforce.optimum(model)
        monkeypatch.setattr(bruteforce, "needs_exact", lambda model: True)
        exact = bruteforce.optimum(model)
        monkeypatch.undo()
        compared += 1
        assert plain[0] == exact[0], seed
        if plain[0] == "optimal":
            assert plain[1] == pytest.approx(exact[1], abs=1e-7), seed
    assert compared >= 12


def test_exact_arithmetic_reads_a_fraction_as_it_is():
    """`1789*x + a*b >= 1789000 + a` with a = 81 / 2^18 and the right-hand side the double of that sum
    (exactly it): met at x = 1000, b = 1. Read as its shortest decimal (1789000.0003089905), the
    right-hand side is a little larger and the model infeasible; given as the fraction of the double,
    the row is met exactly."""
    a = 81 / 2 ** 18
    rhs = 1789000.0 + a
    assert Fraction(rhs) == 1789000 + Fraction(81, 2 ** 18) < Fraction(repr(rhs))
    model = {"graphs": [], "subproblems": [], "rows": [],
             "variables": [{"obj": 10.0, "lb": 0.0, "ub": 1000.0, "domain": "I"},
                           {"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"}]}
    row = {"terms": [["x", 0, 1789.0], ["x", 1, a]], "sense": ">=", "lazy": False}
    assert bruteforce.optimum(dict(model, rows=[dict(row, rhs=rhs)]), exact=True) == ("infeasible",)
    found = bruteforce.optimum(dict(model, rows=[dict(row, rhs=Fraction(rhs))]), exact=True)
    assert found[:2] == ("optimal", 10001.0)
