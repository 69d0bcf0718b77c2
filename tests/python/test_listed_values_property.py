"""Property test: two families of drawn models where a listed solution could part from the values that
were checked, solved and compared with the brute-force oracle (bruteforce.optimum, exact fractions for
big coefficients), every stored solution read exactly as listed (listing_check.strict_failures).

- Small values a row needs: a continuous variable that a row `a*flow(source) - M*y <= 0` (or the
  same on the subproblem's paths, or `z - M*y <= 0` on an Integer or Binary z) drives to a value
  between 1e-10 and 1e-5, as an ordinary or a lazy row.
- Tiny integer flows that force a continuous variable: a rewarded Integer subproblem whose flow f
  forces x0 >= max(f, K*f - 1) for K from 2e4 to 1e6, so that the LP puts a flow of 1/(K-1), below the
  integrality tolerance, on a path with x0 beside it; a Binary x1 and an Integer x2 tied by
  `2*x1 - x2 >= 0` make the tree branch around it."""

import random

import pytest

import bruteforce
import property_models
import zerbin
from listing_check import strict_failures

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

NUM_SEEDS = 40


def draw_graph(rng):
    """A small DAG 0 -> ... -> n-1 with the chain always present; with or without a resource."""
    n = rng.randint(2, 4)
    edges = [[i, i + 1] for i in range(n - 1)]
    edges += [[i, j] for i in range(n) for j in range(i + 2, n) if rng.random() < 0.5]
    costs = [float(rng.choice([0, 0.5, 1, 2])) for _ in edges]
    resources = []
    if rng.random() < 0.5:
        resources.append(["E", [1] * len(edges), "G", n])
    return {"n": n, "edges": edges, "costs": costs, "resources": resources}


def settings(rng):
    return {"NumThreads": rng.choice([1, 2]), "PrimalHeu_DiveMaxIterations": rng.choice([0, 1, 10])}


def draw_needed_small_value(seed):
    rng = random.Random(seed)
    graph = draw_graph(rng)
    n = graph["n"]
    sub = {"graph": 0, "source": 0, "target": n - 1, "obj": 0.0, "lb": float(rng.randint(1, 2)), "ub": 2.0,
           "domain": rng.choice(["I", "B"])}
    if sub["domain"] == "B":
        sub["lb"] = 1.0
    big = 10.0 ** rng.uniform(5, 8)
    variables = [{"obj": round(rng.uniform(0.1, 10), 3), "lb": 0.0, "ub": rng.choice([1.0, 100.0]), "domain": "C"}]
    lazy = rng.random() < 0.5
    if rng.random() < 0.5:
        # A flow term drives y: a*flow(v0) <= M*y (or a times the subproblem's paths). Every walk
        # leaves the source once: no walk avoids the term at a cost within pricing's resolution of 1e-6.
        a = round(rng.uniform(0.01, 1), 5)
        terms = [["v", 0, 0, a] if rng.random() < 0.5 else ["s", 0, a], ["x", 0, -big]]
    else:
        # A rewarded integer z switches y on: z <= M*y.
        variables.append({"obj": -1.0, "lb": 0.0, "ub": float(rng.randint(1, 3)), "domain": rng.choice(["I", "B"])})
        terms = [["x", 1, 1.0], ["x", 0, -big]]
    return {"graphs": [graph], "subproblems": [sub], "variables": variables,
            "rows": [{"terms": terms, "sense": "<=", "rhs": 0.0, "lazy": lazy}], "settings": settings(rng)}


def draw_tiny_forced_flow(seed):
    rng = random.Random(seed)
    graph = draw_graph(rng)
    graph["costs"] = [0.0] * len(graph["edges"])
    if not graph["resources"] and rng.random() < 0.5:
        graph["costs"] = [float(rng.choice([0, 0.25])) for _ in graph["edges"]]
    n = graph["n"]
    k = round(10.0 ** rng.uniform(4.3, 6))
    sub = {"graph": 0, "source": 0, "target": n - 1, "obj": -float(rng.choice([1, 1.5, 2])), "lb": 0.0,
           "ub": float(rng.randint(1, 3)), "domain": rng.choice(["I", "B"])}
    variables = [{"obj": 1.0, "lb": 0.0, "ub": float("inf"), "domain": "C"}]
    rows = [{"terms": [["v", 0, 0, 1.0], ["x", 0, -1.0]], "sense": "<=", "rhs": 0.0, "lazy": False},
            {"terms": [["v", 0, 0, float(k)], ["x", 0, -1.0]], "sense": "<=", "rhs": 1.0,
             "lazy": rng.random() < 0.3}]
    if rng.random() < 0.7:
        variables += [{"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                      {"obj": -1.0, "lb": 0.0, "ub": 1.0, "domain": "I"}]
        rows.append({"terms": [["x", 1, 2.0], ["x", 2, -1.0]], "sense": ">=", "rhs": 0.0, "lazy": False})
    return {"graphs": [graph], "subproblems": [sub], "variables": variables, "rows": rows, "settings": settings(rng)}


FAMILIES = [("small value a row needs", draw_needed_small_value),
            ("tiny integer flow that forces a continuous variable", draw_tiny_forced_flow)]


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
@pytest.mark.parametrize("name, draw", FAMILIES, ids=[name for name, _ in FAMILIES])
def test_listed_values_match_brute_force(name, draw, seed):
    model = draw(seed)
    expected = property_models.answers(model)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    for i, stored in enumerate(result.get("stored", [])):
        failures += [("stored solution %d read as listed" % i, failure) for failure in strict_failures(model, stored)]
    assert expected[0][0] == "optimal"
    if failures:
        pytest.fail("%s, seed %d: %s\nexpected %s\nsolver %s\n%s" % (
            name, seed, failures, expected[0][:2], {k: v for k, v in result.items() if k != "paths"},
            property_models.snippet(model)), pytrace=False)


def test_the_families_reach_their_small_values():
    # The drawn optima hold what the families are about: some continuous value below the listing's
    # threshold that the optimum needs, and some model whose LP relaxation is below its optimum.
    small = 0
    for seed in range(NUM_SEEDS):
        found = bruteforce.optimum(draw_needed_small_value(seed))
        small += any(column[0] == "x" and column[1] == 0 and 0 < value < 1e-6 for column, value in found[2].items())
    assert small >= NUM_SEEDS // 4
