"""Endless walks of a Binary subproblem that only paths of another subproblem make room for: each walk
of negative cost needs one more path of the other subproblem in a row, and where that path costs less
than the walk saves and the other subproblem has no upper bound, the walks and the paths together
lower the cost without end. The model is unbounded then, although no LP of column generation is
(every walk column is bounded by 1) and the walks alone are not (the row stops them).

The family here draws such models and their bounded variants (the other subproblem capped, its paths
dearer than the walks save, the row counting the paths against the walks, or a row capping them) and
checks them against an oracle worked out apart from the solver."""

import copy
import functools
import json
import math
import random
from fractions import Fraction

import pytest

import bruteforce
import property_models
import unbounded_walks
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

UNBOUNDED_TEXT = "Master: the model is unbounded"

# Subproblem A: 0 -> 1, the cycle 1 -> 2 -> 1, 1 -> 3, every edge of cost 0, Binary without an upper
# bound at objective -1: the walks 0-1-(2-1)^k-3 are distinct and each costs -1.
WALK_EDGES = [[0, 1], [1, 2], [2, 1], [1, 3]]
# Subproblem B on another graph: 0 -> 1 -> 2 at 0.25 per edge, so each path costs 0.5 and passes
# vertex 1 once. The graph needs a resource: its vertex 1 stands with a negative coefficient in an
# at-most row, which a graph without resources may not have.
PATH_EDGES = [[0, 1], [1, 2]]
PATH_RESOURCE = ["E", [1, 1], "G", 2]


def ray_model(b_ub=math.inf, b_domain="I", b_cost=0.25, rows=()):
    """A and B as above and the row flow_A(v0) - flow_B(h.v1) <= 0 (each walk of A leaves vertex 0
    once, each path of B leaves vertex 1 once), and more rows if given."""
    return {"graphs": [{"n": 4, "edges": WALK_EDGES, "costs": [0.0] * 4, "resources": []},
                       {"n": 3, "edges": PATH_EDGES, "costs": [b_cost, b_cost], "resources": [PATH_RESOURCE]}],
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": -1.0, "lb": 0.0, "ub": math.inf,
                             "domain": "B"},
                            {"graph": 1, "source": 0, "target": 2, "obj": 0.0, "lb": 0.0, "ub": b_ub,
                             "domain": b_domain}],
            "variables": [],
            "rows": [{"terms": [["v", 0, 0, 1.0], ["v", 1, 1, -1.0]], "sense": "<=", "rhs": 0.0, "lazy": False}]
            + list(rows),
            "settings": {}}


# The model exactly as found: with TimeLimit 5 it returned True at cost -343, with TimeLimit 60 it
# held 870 MB and reading its solutions ran out of memory, and without a TimeLimit it never ended. A
# child process with a TimeLimit keeps a regression from hanging the suite or filling its memory.
EXACT_MODEL = """
import json, math, zerbin
S = zerbin.Constraint.Sense
m = zerbin.Model()
g = m.addGraph([0.0, 0.0, 0.0, 0.0], [(0, 1), (1, 2), (2, 1), (1, 3)])
a = m.addSubproblem(g, 0, 3, -1.0, 0.0, math.inf, "B")
h = m.addGraph([0.25, 0.25], [(0, 1), (1, 2)], [("E", [1, 1], "G", 2)])
b = m.addSubproblem(h, 0, 2, 0.0, 0.0, math.inf, "I")
m.addConstraint([(1.0, g.vertices[0]), (-1.0, h.vertices[1])], S.LessEqual, 0.0)
m.setParam("TimeLimit", 5)
found = m.solve()
print(json.dumps([found, m.getNumSolutions(), m.getSolution() is None, len(m.getSolutions())]))
"""


def test_walks_that_paths_of_another_subproblem_make_room_for_are_unbounded(run_python, tmp_path):
    result = run_python(EXACT_MODEL, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert json.loads(result.stdout.splitlines()[-1]) == [False, 0, True, 0]
    with open(tmp_path / "logs" / "zerbin.log") as log:
        lines = log.read().splitlines()
    critical = [line for line in lines if "critical" in line.lower()]
    assert len(critical) == 1 and UNBOUNDED_TEXT in critical[0], critical
    totals = [line for line in lines if "Objective value:" in line]
    assert totals and totals[-1].endswith("Objective value: -inf"), totals


# These models solve in milliseconds; a ray missed would run on to the time limit, storing solutions of
# ever more and ever longer walks, so the limit is short, yet far enough from milliseconds that a busy
# machine does not reach it.
TIME_LIMIT = 10


def solve(model):
    """property_models.solve under the short time limit: a plain record of what the solver answered."""
    return property_models.solve(zerbin, dict(model, time_limit=TIME_LIMIT))


# Variants by hand: unbounded wherever B's paths can grow without end at less than a walk saves.
BY_HAND = [
    ("Continuous paths make room", ray_model(b_domain="C"), ("unbounded",)),
    ("the row lazy", dict(ray_model(), rows=[dict(ray_model()["rows"][0], lazy=True)]), ("unbounded",)),
    ("paths at 0.9 a walk", ray_model(b_cost=0.45), ("unbounded",)),
    # B capped at 3: three walks at -1 and three paths at 0.5.
    ("B capped by its bound", ray_model(b_ub=3.0), ("optimal", -1.5)),
    ("B capped by a row", ray_model(rows=[{"terms": [["s", 1, 1.0]], "sense": "<=", "rhs": 3.0, "lazy": False}]),
     ("optimal", -1.5)),
    # A path costs what a walk saves, or more: no walk pays.
    ("paths at what a walk saves", ray_model(b_cost=0.5), ("optimal", 0.0)),
    ("paths dearer than a walk saves", ray_model(b_cost=0.75), ("optimal", 0.0)),
]


@pytest.mark.parametrize("name, model, answer", BY_HAND, ids=[case[0] for case in BY_HAND])
def test_rays_through_paths_by_hand(name, model, answer):
    result = solve(model)
    failures = property_models.check(model, answer, result)
    assert not failures, (failures, result.get("cost"), result.get("found"))


# ----------------------------------------------------------------------------------------------------
# The family: a model of unbounded_walks.draw_paid_binary_walks with one of its master variables made
# the paths of a subproblem on a graph of its own.

RAYS_THROUGH_PATHS = "rays through other subproblems' paths"
# The graph of the paths: e0 = 0 -> 1, e1 = 1 -> 3, e2 = 1 -> 2, e3 = 2 -> 3, e4 = 0 -> 2, from 0 to
# 3. The paths 0-1-3 and 0-1-2-3 leave vertex 1 once and use e0 once; 0-2-3 meets neither.
PATHS_GRAPH_EDGES = [[0, 1], [1, 3], [1, 2], [2, 3], [0, 2]]
PATHS_RESOURCE = ["E", [1] * 5, "G", 3]  # every path has at most three edges: it binds nothing


def draw_ray_through_paths(seed):
    """(model, reduced): the model of the family and the model of draw_paid_binary_walks it comes
    from. The variable x_j made paths has a lower bound of 0; it becomes a subproblem B from 0 to 3
    with x_j's bounds and domain (Integer or Continuous), whose cheapest path through an item (vertex
    1 or edge e0) costs x_j's cost, and every term of x_j a term of that item. Deterministic per
    seed."""
    for attempt in range(50):
        rng = random.Random("rays through paths %d %d" % (seed, attempt))
        reduced = unbounded_walks.draw_paid_binary_walks(rng.randrange(10 ** 9), property_models.draw_settings)
        eligible = [j for j, var in enumerate(reduced["variables"]) if var["lb"] == 0.0]
        if eligible:
            # Mostly the first variable: the one drawn to make room for the walks without end.
            j = 0 if 0 in eligible and rng.random() < 0.8 else rng.choice(eligible)
            return _paths_for_variable(rng, reduced, j), reduced
    raise RuntimeError("no model drawn for seed %d" % seed)


def _paths_for_variable(rng, reduced, j):
    var = reduced["variables"][j]
    cost = var["obj"]
    obj = rng.choice([0.0, cost])
    detour = float(rng.choice([0, 1]))  # 0-1-2-3 costs at least what 0-1-3 does
    aside = max(0.0, -obj) + float(rng.choice([0, 0.5, 2]))  # 0-2-3 costs 0 or more and meets no row
    costs = [cost - obj, 0.0, detour, 0.0, aside]
    item = rng.choice([["v", 1, 1], ["e", 1, 0]])
    model = copy.deepcopy(reduced)
    model["family"] = RAYS_THROUGH_PATHS
    model["paths_for"] = j
    model["graphs"].append({"n": 4, "edges": PATHS_GRAPH_EDGES, "costs": costs, "resources": [PATHS_RESOURCE]})
    model["subproblems"].append({"graph": 1, "source": 0, "target": 3, "obj": obj, "lb": 0.0, "ub": var["ub"],
                                 "domain": var["domain"]})
    del model["variables"][j]
    for row in model["rows"]:
        terms = []
        for term in row["terms"]:
            if term[0] == "x" and term[1] == j:
                terms.append(item + [term[2]])
            elif term[0] == "x":
                terms.append(["x", term[1] - (term[1] > j), term[2]])
            else:
                terms.append(term)
        row["terms"] = terms
    model["traits"] = reduced["traits"] + [item[0], var["domain"], "B bounded" if var["ub"] < math.inf else "B free"]
    return model


def ray_through_paths_answer(reduced):
    """The answer for the family's model, from the model it was made from. The paths of B that meet
    the item each count once there and cost at least x_j's cost, the cheapest exactly that; the
    other path meets no row and costs 0 or more. So an optimum (or a ray) of the model uses the
    cheapest paths through the item only, as many as x_j is in the reduced model, within the same
    bounds and of the same domain: B's paths are x_j. The reduced model's answer is
    unbounded_walks.paid_binary_walks_optimum's."""
    return unbounded_walks.paid_binary_walks_optimum(reduced)


NUM_SEEDS = 60


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_the_family_of_rays_through_paths_matches_its_oracle(seed):
    model, reduced = draw_ray_through_paths(seed)
    expected = ray_through_paths_answer(reduced)
    result = solve(model)
    failures = property_models.check(model, expected, result)
    assert not failures, "seed %d: %s\nexpected %s\nsolver %s\n%s" % (
        seed, failures, expected[:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
        property_models.snippet(model))


def test_the_family_draws_rays_and_bounded_variants():
    answers = [ray_through_paths_answer(draw_ray_through_paths(seed)[1])[0] for seed in range(NUM_SEEDS)]
    assert answers.count("unbounded") >= NUM_SEEDS // 5 and answers.count("optimal") >= NUM_SEEDS // 5, answers


# The oracle's reduction checked by brute force where the walks are finitely many in effect: every
# bound that could make room for walks without end finite (B's upper bound and the master variables'
# bounds on either side), so that at most `most` walks fit the counting row, and the walks with fewer
# rounds than that hold an optimum (a walk's first loop erased is a walk of no greater cost that meets
# the rows alike).

def draw_bounded_ray_through_paths(seed):
    """(model, reduced, most): a model of draw_ray_through_paths and the model it comes from, with every
    infinite bound of the master variables (B's among them, as x_j's) made finite alike in both, and
    the most walks the counting row lets A take."""
    model, reduced = draw_ray_through_paths(seed)
    model, reduced = copy.deepcopy(model), copy.deepcopy(reduced)
    rng = random.Random("bounded rays through paths %d" % seed)
    for var in reduced["variables"]:
        if var["lb"] == -math.inf:
            var["lb"] = -float(rng.randint(1, 2))
        if var["ub"] == math.inf:
            var["ub"] = float(rng.randint(1, 2))
    j = model["paths_for"]
    others = [var for i, var in enumerate(reduced["variables"]) if i != j]
    for var, bounded in zip(model["variables"], others):
        var["lb"], var["ub"] = bounded["lb"], bounded["ub"]
    model["subproblems"][1]["ub"] = reduced["variables"][j]["ub"]
    # The counting row as walks + sum(b_i * x_i) <= rhs: the walks are most where each x_i sits at
    # the bound that gives them most room.
    signs, rhs, _, _ = unbounded_walks._rows_of_paid_model(reduced)
    room = rhs + sum(max(-b * Fraction(repr(var["lb"])), -b * Fraction(repr(var["ub"])))
                     for b, var in zip(signs, reduced["variables"]))
    return model, reduced, max(int(math.floor(room)), 0)


@functools.lru_cache(maxsize=None)
def brute_force_of_bounded(seed):
    """(model, brute-force answer, the oracle's answer) of draw_bounded_ray_through_paths; None where the
    walks are too many for brute force."""
    model, reduced, most = draw_bounded_ray_through_paths(seed)

    def walks(graph, source, target):
        return [tuple(w) for w in walk_rules.enumerate_walks([tuple(e) for e in graph["edges"]], source, target,
                                                             graph["resources"], max_cycles=max(most - 1, 0))]
    try:
        return model, bruteforce.optimum(model, walks), ray_through_paths_answer(reduced)
    except (bruteforce.OracleLimit, walk_rules.WalkLimit):
        return None


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_the_reduction_of_the_oracle_agrees_with_brute_force_where_b_is_capped(seed):
    found = brute_force_of_bounded(seed)
    if found is None:
        pytest.skip("too many walks for brute force")
    _, brute, expected = found
    assert brute[0] == expected[0] and (brute[0] != "optimal" or abs(brute[1] - expected[1]) <= 1e-6), (
        brute[:2], expected[:2])


def test_brute_force_checks_most_bounded_draws():
    checked = [seed for seed in range(NUM_SEEDS) if brute_force_of_bounded(seed) is not None]
    assert len(checked) >= NUM_SEEDS * 3 // 4, checked


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_bounded_rays_through_paths_match_brute_force(seed):
    found = brute_force_of_bounded(seed)
    if found is None:
        pytest.skip("too many walks for brute force")
    model, brute, _ = found
    result = solve(model)
    failures = property_models.check(model, brute, result)
    assert not failures, "seed %d: %s\nexpected %s\nsolver %s\n%s" % (
        seed, failures, brute[:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
        property_models.snippet(model))
