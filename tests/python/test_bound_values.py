"""Values at their bounds beside a row whose coefficients lie 1e7 apart or more: the LP library holds
a bound to an absolute tolerance, which on such a row's scale is worth far more than the row's own
tolerance. Every listed value lies within its bounds (a variable's, and a continuous subproblem's
bounds on its number of paths), the rows hold with the values as listed, and a model whose optimum
puts a value exactly at its bound is solved, not called infeasible. Optima are worked out by hand and
confirmed by the brute-force oracle in exact arithmetic; bound_families.py draws more such rows."""

import math

import pytest

import bound_families
import bruteforce
import property_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def forced_path(model, cost=2.0):
    """A graph with one edge 0 -> 1 of this cost and an Integer subproblem that must use it once."""
    model["graphs"].append({"n": 2, "edges": [[0, 1]], "costs": [cost], "resources": [["E", [1], "G", 1]]})
    model["subproblems"].append({"graph": len(model["graphs"]) - 1, "source": 0, "target": 1, "obj": 0.0,
                                 "lb": 1.0, "ub": 1.0, "domain": "I"})


def empty():
    return {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": {"NumThreads": 1}}


def var(model, obj, lb, ub, domain):
    model["variables"].append({"obj": obj, "lb": lb, "ub": ub, "domain": domain})
    return len(model["variables"]) - 1


def row(model, terms, sense, rhs, lazy):
    model["rows"].append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy})


def leak_above_zero(with_graph, lazy):
    """y <= 0 in `5e6*y + 0.8357*x >= 0.41785`: x must be 1 (cost 3), y may fall to -8.357e-8 (cost
    653.4 each); beside a forced path of cost 2. A y of +8.357e-8, within the LP's bound tolerance,
    would let x be 0."""
    model = empty()
    if with_graph:
        forced_path(model)
    x = var(model, 3.0, 0.0, 5.0, "I")
    y = var(model, 653.4, -1.0, 0.0, "C")
    row(model, [["x", y, 5e6], ["x", x, 0.8357]], ">=", 0.41785, lazy)
    return model, (2.0 if with_graph else 0.0) + 3.0 - 653.4 * 0.41785 / 5e6


def leak_beside_another_row():
    """`0.482462*x + 5e6*y >= 0.241231` with y <= 0 needs x >= 1 (cost 3); z1, z2 Integer of cost -1
    under `2*z1 + 3*z2 <= 7` (not lazy) give -3 at best; y (cost 1) may fall to -0.241231/5e6: optimum
    about 0, where a leak of y gives -3."""
    model = empty()
    x = var(model, 3.0, 0.0, 5.0, "I")
    y = var(model, 1.0, -1.0, 0.0, "C")
    z1 = var(model, -1.0, 0.0, 3.0, "I")
    z2 = var(model, -1.0, 0.0, 3.0, "I")
    row(model, [["x", x, 0.482462], ["x", y, 5e6]], ">=", 0.241231, True)
    row(model, [["x", z1, 2.0], ["x", z2, 3.0]], "<=", 7.0, False)
    return model, 3.0 - 0.241231 / 5e6 - 3.0


def pure_lp(lazy):
    """All continuous: y in [0, 1] of cost -1 in `5e6*y + 0.8357*x >= 5e6 + 0.41785` with x in [0, 5]
    of cost 3: y = 1, x = 0.5, cost -1 + 1.5."""
    model = empty()
    y = var(model, -1.0, 0.0, 1.0, "C")
    x = var(model, 3.0, 0.0, 5.0, "C")
    row(model, [["x", y, 5e6], ["x", x, 0.8357]], ">=", 5e6 + 0.41785, lazy)
    return model, -1.0 + 1.5


def continuous_total(item, lazy):
    """A Continuous subproblem in [0, 1] whose one walk 0 -> 1 -> 2 costs 653.4; the row
    `5e6*item + 0.8357*x >= 5e6 + 0.41785` on its total, the flow through vertex 1 or the edge 1 -> 2
    needs x = 1 (cost 3) and all but 0.41785/5e6 of a path; the forced path costs 2."""
    model = empty()
    forced_path(model)
    model["graphs"].append({"n": 3, "edges": [[0, 1], [1, 2]], "costs": [653.4, 0.0],
                            "resources": [["E", [1, 1], "G", 2]]})
    model["subproblems"].append({"graph": 1, "source": 0, "target": 2, "obj": 0.0, "lb": 0.0, "ub": 1.0,
                                 "domain": "C"})
    x = var(model, 3.0, 0.0, 5.0, "I")
    term = {"s": ["s", 1, 5e6], "v": ["v", 1, 1, 5e6], "e": ["e", 1, 1, 5e6]}[item]
    row(model, [term, ["x", x, 0.8357]], ">=", 5e6 + 0.41785, lazy)
    return model, 653.4 * (1.0 - 0.41785 / 5e6) + 3.0 + 2.0


LEAKS = [pytest.param(*leak_above_zero(True, True), id="lazy row, with a graph"),
         pytest.param(*leak_above_zero(False, True), id="lazy row, no graph"),
         pytest.param(*leak_above_zero(True, False), id="row in the LP, with a graph"),
         pytest.param(*leak_beside_another_row(), id="lazy row beside a row in the LP"),
         pytest.param(*pure_lp(False), id="pure LP"),
         pytest.param(*pure_lp(True), id="pure LP, lazy row")]
LEAKS += [pytest.param(*continuous_total(item, lazy), id="continuous subproblem, %s term%s" % (
    {"s": "total", "v": "vertex", "e": "edge"}[item], ", lazy" if lazy else ""))
    for item in "sve" for lazy in (False, True)]


def at_bound(first, y_domain, x_domain, a, big):
    """A forced path (cost 2), y in [0, 1] of cost 1, x in [0, 5] of cost 3 and the row
    `a*x + big*y == big + a`: x = y = 1 meets it exactly (y cannot pass 1, so x cannot fall below 1);
    cost 6. `first` names the variable made first."""
    model = empty()
    forced_path(model)
    made = {}
    for name in (first, "x" if first == "y" else "y"):
        made[name] = var(model, *({"y": (1.0, 0.0, 1.0, y_domain), "x": (3.0, 0.0, 5.0, x_domain)}[name]))
    row(model, [["x", made["x"], a], ["x", made["y"], big]], "==", big + a, False)
    return model, 6.0


def two_binaries(first, big, small, cost0=2.0, cost1=3.0):
    """Binaries b0, b1 beside a forced path (cost 2) in the lazy row `big*b0 + small*b1 >= big + small`:
    both must be 1."""
    model = empty()
    forced_path(model)
    b = {}
    for name in (first, 1 - first):
        b[name] = var(model, (cost0, cost1)[name], 0.0, 1.0, "B")
    row(model, [["x", b[0], big], ["x", b[1], small]], ">=", big + small, True)
    return model, 2.0 + cost0 + cost1


AT_BOUND = [pytest.param(*at_bound(first, yd, xd, a, big), id="y %s, x %s, y made %s, %g beside %g" % (
    yd, xd, "first" if first == "y" else "second", big, a))
    for first in "yx" for yd, xd in (("C", "I"), ("I", "I"), ("C", "C"))
    for a, big in ((0.04707, 1e6), (5e-4, 1e4))]
AT_BOUND += [pytest.param(*two_binaries(first, big, small, *costs), id="binaries, b%d first, %g beside %g, costs %s"
                          % (first, big, small, costs))
             for first in (0, 1) for big, small in ((9e6, 0.6366), (2e6, 0.1), (8e6, 0.5123))
             for costs in ((2.0, 3.0), (5.0, 1.0))]


def bounds_kept(model, result):
    """What breaks a bound as listed, exactly: a variable's, a continuous subproblem's total."""
    broken = []
    for i, x in result.get("variables", {}).items():
        v = model["variables"][int(i)]
        if not v["lb"] <= x <= v["ub"]:
            broken.append("variable %s = %r outside [%r, %r]" % (i, x, v["lb"], v["ub"]))
    totals = {}
    for path in result.get("paths", []):
        totals[path["sub"]] = totals.get(path["sub"], 0.0) + path["x"]
        if path["x"] < 0.0:
            broken.append("a path of subproblem %d at %r" % (path["sub"], path["x"]))
    for k, total in totals.items():
        sub = model["subproblems"][k]
        if not sub["lb"] <= total <= sub["ub"]:
            broken.append("subproblem %d carries %r paths outside [%r, %r]" % (k, total, sub["lb"], sub["ub"]))
    return broken


def judge(model, optimum):
    oracle = bruteforce.optimum(model, exact=True)
    assert oracle[0] == "optimal" and oracle[1] == pytest.approx(optimum, rel=1e-9, abs=1e-9), oracle
    result = property_models.solve(zerbin, model)
    assert result.get("found"), result
    assert result["cost"] == pytest.approx(optimum, rel=1e-9, abs=1e-6), result
    assert not bounds_kept(model, result), (bounds_kept(model, result), result)
    for stored in result["stored"]:
        assert not bounds_kept(model, stored), stored
    failures = property_models.check(model, oracle, result)
    assert not failures, (failures, result)


@pytest.mark.parametrize("model, optimum", LEAKS)
def test_a_listed_value_lies_within_its_bounds(model, optimum):
    judge(model, optimum)


@pytest.mark.parametrize("model, optimum", AT_BOUND)
def test_a_value_at_its_bound_is_feasible(model, optimum):
    judge(model, optimum)


# Drawn models: a few seconds for the lot.
DRAWS = 80


@pytest.mark.parametrize("seed", range(DRAWS))
def test_a_term_at_its_bound_beside_a_small_one_matches_the_oracle(seed):
    model = bound_families.draw(seed)
    oracle = bruteforce.optimum(model, exact=True)
    result = property_models.solve(zerbin, model)
    failures = property_models.check(model, oracle, result) + bounds_kept(model, result)
    for stored in result.get("stored", []):
        failures += bounds_kept(model, stored)
    if failures:
        pytest.fail("seed %d: %s\nexpected %s\nsolver %s\n%s" % (
            seed, failures, oracle[:2], {k: v for k, v in result.items() if k != "stored"},
            property_models.snippet(model)), pytrace=False)
