"""Models whose only solution puts values exactly at their bounds (at_bound_families.py): a feasible
model is solved, never called infeasible, whatever the LP library makes of a row that its scaling
rounds apart from the point; and a lazy row whose only slack is a continuous value at its bound gets
its answer, also where the LP holds that value past its bound by its tolerance. Each answer is
judged against the brute-force oracle in exact arithmetic on the doubles as they are
(at_bound_families.exact_optimum), with the checks of property_models.check: the optimum, or a
solution that keeps every row within its tolerance, and every stored solution feasible as listed."""

import pytest

import at_bound_families as families
import property_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

# Drawn models per family: each takes a few milliseconds.
DRAWS = 60


def judge(name, model, optimum=None):
    """Fails unless the solve gives the oracle's answer (property_models.check_answers: the optimum,
    or the answer within the rows' tolerance)."""
    expected = families.exact_optimum(model)
    assert expected[0] == "optimal", (name, expected)
    if optimum is not None:
        assert expected[1] == pytest.approx(optimum, rel=1e-9), (name, expected)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, [expected], result)
    if failures:
        pytest.fail("%s: %s\nexpected %s\nsolver %s\n%s" % (
            name, failures, expected[:2], {k: v for k, v in result.items() if k not in ("paths", "stored")},
            property_models.snippet(model)), pytrace=False)


# `1789*x + 0.000339508056640625*b >= 1789000.000339508056640625`: x in [0, 1000] at cost 10, b
# Binary at cost 1. A Binary x takes the coefficient 1789000. The three-term row is
# `512*n + 767/2^22*b + 969*z >= 512 + 767/2^22 + 9690000` with the paths n of an Integer
# subproblem fixed to [1, 1] and z Continuous in [0, 1e4] at cost 10.
ONE_ROW = {
    "x Integer": dict(x_kind="I"),
    "x Continuous": dict(x_kind="C"),
    "x Binary": dict(x_kind="B", big=1789000.0, bound=1.0),
    "paths on their total, a third term": dict(x_kind="total", big=512.0, bound=1.0, small=767 / 2 ** 22,
                                               third=(969.0, 1e4)),
    "paths on their edge, a third term": dict(x_kind="edge", big=512.0, bound=1.0, small=767 / 2 ** 22,
                                              third=(969.0, 1e4)),
}


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
@pytest.mark.parametrize("sense", [">=", "<=", "=="])
@pytest.mark.parametrize("kind", sorted(ONE_ROW))
def test_one_row_met_exactly_at_the_bounds_is_feasible(kind, sense, lazy, threads):
    shape = ONE_ROW[kind]
    model = families.one_row(sense=sense, lazy=lazy, threads=threads, **shape)
    judge(kind, model, families.one_row_optimum(shape["x_kind"], shape.get("bound", 1000.0), shape.get("third")))


# Written in decimals, the row's right-hand side is rounded by its double: `512*n + 1.829e-4*b +
# 969*z >= 9690512.0001829`, n the paths of an Integer subproblem fixed to [1, 1] (edge cost 1), b
# Binary at cost 1, z Continuous in [0, 1e4] at cost 10, met at b = 1, z = 1e4 within the rows'
# tolerance (cost 100002). The oracle reads the decimals as written.
@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
@pytest.mark.parametrize("sense", [">=", "<="])
def test_a_decimal_row_met_at_the_bounds_is_feasible(sense, lazy, threads):
    model = families.one_row("total", ">=", lazy, threads, big=512.0, bound=1.0, small=2.0 ** -12,
                             third=(969.0, 1e4))
    row = model["rows"][0]
    row["terms"][1][-1] = 1.829e-4
    row["rhs"] = 9690512.0001829
    if sense == "<=":
        row["terms"] = [t[:-1] + [-t[-1]] for t in row["terms"]]
        row["rhs"] = -row["rhs"]
        row["sense"] = "<="
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", pytest.approx(100002.0, rel=1e-12)), expected
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(model, expected, result)
    assert not failures, (failures, {k: v for k, v in result.items() if k not in ("paths", "stored")})


# `-0.012420654296875*x1 - 5242*x2 == -35707.298065185546875` and
# `1.1708984375*x2 - 9233*x0 <= -9225.024111986160278...`: x0 = x1 = 1, x2 = 6.811767578125, cost
# 8.311767578125 (the second row within its tolerance lets x1 fall to 0: 7.3117699...).
@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
@pytest.mark.parametrize("domains", ["CC", "BC", "CB", "BB"])
def test_two_rows_met_exactly_at_the_bounds_are_feasible(domains, lazy, threads):
    judge("x0 %s, x1 %s" % tuple(domains), families.chain(domains[0], domains[1], lazy, threads),
          8.311767578125)


@pytest.mark.parametrize("seed", range(DRAWS))
def test_drawn_rows_met_exactly_at_the_bounds_match_the_oracle(seed):
    judge("one row, seed %d" % seed, families.draw_one_row(seed))
    judge("two rows, seed %d" % seed, families.draw_chain(seed))


# A forced path of cost 2.5, y Continuous in [0, 1] at cost 0, x Continuous in [0, 5] at cost 3:
# `big*y + small*x == big + 0.75*small` needs y = 1, x = 0.75 (cost 4.75). From big = 3e6 on (and
# at the smaller pairs below) x's share of the row over big lies below the LP's tolerance on y's
# bound.
SLACK = [(4e6, 0.4), (3e6, 0.4), (1e6, 0.12), (5e5, 0.05), (1e7, 1.0), (2.5e6, 0.4)]


@pytest.mark.parametrize("lazy", [True, False], ids=["lazy", "in the LP"])
@pytest.mark.parametrize("sense", ["==", ">="])
@pytest.mark.parametrize("big, small", SLACK)
def test_a_row_whose_only_slack_is_a_value_at_its_bound(big, small, sense, lazy):
    judge("%g*y + %g*x" % (big, small), families.slack_at_bound(big, small, 0.75, sense, lazy), 4.75)


@pytest.mark.parametrize("seed", range(DRAWS))
def test_drawn_rows_whose_only_slack_is_a_value_at_its_bound_match_the_oracle(seed):
    judge("seed %d" % seed, families.draw_slack_at_bound(seed))


def tight_row_beside_paths(threads, lazy):
    """`0.00294*b + 0.007994*flow(e0) + 7487*x0 >= 7487000.026922`: b Binary at cost 3, x0 Continuous
    in [0, 1000] at cost 0, flow(e0) the 1 to 3 paths of an Integer subproblem on a one-edge graph
    (edge cost 1, objective 1), beside a forced path of cost 2 on another graph. The row needs
    x0 = 1000, 3 paths and b = 1: cost 11. Phase I's big-M weight puts duals of 3e6 on the row,
    and HiGHS's objective gap of that LP's optimum passes its tolerance by cancellation alone."""
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": {"NumThreads": threads}}
    model["graphs"].append({"n": 2, "edges": [[0, 1]], "costs": [1.0], "resources": [["E", [1], "G", 1]]})
    model["subproblems"].append({"graph": 0, "source": 0, "target": 1, "obj": 1.0, "lb": 1.0, "ub": 3.0,
                                 "domain": "I"})
    families.forced_path(model)
    model["variables"] += [{"obj": 3.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                           {"obj": 0.0, "lb": 0.0, "ub": 1000.0, "domain": "C"}]
    model["rows"].append({"terms": [["x", 0, 0.00294], ["e", 0, 0, 0.007994], ["x", 1, 7487.0]], "sense": ">=",
                          "rhs": 7487000.026922, "lazy": lazy})
    return model


@pytest.mark.parametrize("lazy", [False, True], ids=["in the LP", "lazy"])
@pytest.mark.parametrize("threads", [1, 2])
def test_an_optimum_whose_objective_gap_comes_from_cancellation_is_an_optimum(threads, lazy):
    model = tight_row_beside_paths(threads, lazy)
    result = property_models.solve(zerbin, model)
    assert result.get("found") and result["cost"] == pytest.approx(11.0, abs=1e-6), result
    # The decimal reading of the row (the oracle's) has the same optimum.
    expected = property_models.answers(model)
    assert expected[0][:2] == ("optimal", pytest.approx(11.0, abs=1e-9))
    assert not property_models.check_answers(model, expected, result)
