"""The ending line gives the best cost, the bound the search proved and the gap between them, after
the verdict ("Solve ended: optimal (within MIPGap or MIPGapAbs), cost 6.5, bound 6.5, gap 0 %"),
also for a TimeLimit stop; "no bound proven" where there is none. The cost and the bound read back
(float()) as the values themselves: the cost is getSolution().cost to the last bit. Judged against
the brute-force oracle on drawn models: the cost is the optimum, the bound lies between the LP
relaxation over every walk and the optimum, and an optimal ending's bound lies within MIPGap or
MIPGapAbs of its cost."""

import contextlib
import io
import math
import re

import pytest

import bruteforce
import model_building
import ordinary_numbers
import property_models
import solution_checks
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

ENDING = re.compile(r"^(?P<verdict>Solve ended: .*?)(?:, cost (?P<cost>[^,]+))?"
                    r"(?:, bound (?P<bound>[^,]+)(?:, gap (?P<gap>[^,]+) %)?|(?P<none>, no bound proven))?$")
OPTIMAL = "Solve ended: optimal (within MIPGap or MIPGapAbs)"
# Where the gaps asked for more than the LP can tell and a node was settled within the cost tolerance.
WITHIN_COST_TOLERANCE = "Solve ended: " + model_building.OPTIMAL_WITHIN_COST_TOLERANCE
# The oracle's optimum and the solver's figures may part by roundoff (the printed figures themselves
# are exact).
PRINTED = 1e-5


def ending(log_lines):
    """The ending line's parts: verdict, cost, bound and gap (floats, None where the line has none) and
    whether it says "no bound proven"."""
    (line,) = [text.split("] ", 2)[-1] for text in log_lines() if "Solve ended: " in text]
    match = ENDING.match(line)
    assert match, line
    number = lambda name: float(match.group(name)) if match.group(name) is not None else None  # noqa: E731
    return match.group("verdict"), number("cost"), number("bound"), number("gap"), match.group("none") is not None


def close(printed, value):
    return abs(printed - value) <= PRINTED * max(1.0, abs(value))


def relative_gap_percent(cost, bound):
    """The node lines' GGap, in percent: 0 within 1e-6, 100 across zero."""
    if cost - bound <= 1e-6:
        return 0.0
    if cost * bound <= -1e-4:
        return 100.0
    return 100.0 * abs(cost - bound) / max(abs(cost), abs(bound))


def relaxed(model):
    """The model with every domain continuous: its optimum is at most the LP bound of the master over
    every walk."""
    return dict(model, subproblems=[dict(s, domain="C") for s in model["subproblems"]],
                variables=[dict(v, domain="C") for v in model["variables"]])


def check_figures(cost, bound, gap, none, found):
    """The figures agree with one another: a cost exactly where a solution was found, a bound or "no
    bound proven", and the gap of the cost and the bound."""
    assert (cost is not None) == found
    assert (bound is not None) != none
    assert (gap is not None) == (found and bound is not None)
    if gap is not None:
        assert bound <= cost
        assert gap == pytest.approx(relative_gap_percent(cost, bound), rel=1e-2, abs=1e-3)


@pytest.mark.parametrize("seed", range(300))
def test_the_ending_figures_agree_with_the_oracle(seed, log_lines):
    model = property_models.draw_model(seed)
    if property_models.refusal_texts(model) or property_models.model_check_refusals(model):
        pytest.skip("refused")
    try:
        expected = bruteforce.optimum(model)
    except bruteforce.OracleLimit:
        pytest.skip("beyond the oracle")
    m = property_models.build(zerbin, model)
    # Every other model under a loose gap: the search may then close nodes well above their bounds.
    mip_gap, mip_gap_abs = (0.05, 1e-7) if seed % 2 else (1e-9, 1e-7)
    m.setParam("MIPGap", mip_gap)
    try:
        found = m.solve()
    except (RuntimeError, ValueError):
        pytest.skip("an ending of its own (docs/numerics.md)")
    best = m.getSolution().cost if found else None
    del m
    verdict, cost, bound, gap, none = ending(log_lines)
    if verdict.startswith("Solve ended: the model is infeasible") or verdict.startswith(
            "Solve ended: the LP relaxation is unbounded"):
        assert (cost, bound, gap, none) == (None, None, None, False)
        assert expected[0] != "optimal" or not found
        return
    check_figures(cost, bound, gap, none, found)
    if cost is not None:
        assert cost == best
    if expected[0] != "optimal":
        return
    optimum = expected[1]
    if bound is not None:
        assert bound <= optimum + PRINTED * max(1.0, abs(optimum)), (bound, optimum)
        lp = bruteforce.optimum(relaxed(model))
        if lp[0] == "optimal" and verdict in (OPTIMAL, WITHIN_COST_TOLERANCE):
            assert bound >= lp[1] - PRINTED * max(1.0, abs(lp[1])), (bound, lp[1])
    if verdict == WITHIN_COST_TOLERANCE:
        # Settled within 1e-6 * max(1, |cost|) of its bound, beyond the gaps.
        assert bound is not None and cost - bound <= 1e-6 * max(1.0, abs(cost)) * (1 + PRINTED), (cost, bound)
        assert cost - bound > mip_gap_abs + 1e-6 and relative_gap_percent(cost, bound) > 100.0 * mip_gap
    if verdict == OPTIMAL:
        # The search closed every node within the gaps, so the cost and the bound it proved lie
        # within them too; under the tight gap that makes the cost the optimum.
        assert bound is not None and cost >= optimum - PRINTED * max(1.0, abs(optimum))
        slack = PRINTED * max(1.0, abs(cost))
        assert (cost - bound <= mip_gap_abs + slack
                or relative_gap_percent(cost, bound) <= 100.0 * mip_gap + 100.0 * PRINTED), (cost, bound)
        if mip_gap < 1e-6:
            assert close(cost, optimum)


def test_a_stop_before_any_work_proves_nothing(log_lines):
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    m.setParam("TimeLimit", 0)
    assert m.solve() is False
    del m
    assert ending(log_lines) == ("Solve ended: stopped by TimeLimit, no solution found", None, None, None, True)


def test_the_readme_model_ends_with_its_hand_solved_cost(log_lines):
    # The README's model: the two paths 0 -> 2 -> 3 and 0 -> 1 -> 3 cost 6.5 together.
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0, 1.5, 1.0, 2.5], [(0, 1), (0, 2), (1, 2), (2, 3), (1, 3)],
                   [("E", [2, 3, 1, 2, 4], "V", [0, 1, 2, 0], [10, 8, 9, 12]), ("V", [0, 3, 4, 0], "G", 6)])
    m.addSubproblem(g, 0, 3, 0.0, 0.0, 2.0, "I")
    vertices = g.vertices
    for customer in (1, 2):
        m += vertices[customer] == 1
    assert m.solve() is True
    del m
    verdict, cost, bound, gap, none = ending(log_lines)
    assert verdict == OPTIMAL and cost == 6.5 and not none
    assert 6.5 * (1 - 1e-4) <= bound <= 6.5 and gap <= 1e-2


def test_a_cost_of_ten_million_reads_back_to_the_unit(log_lines):
    # Worked by hand: x1 (cost -2, at most 3) may be positive only with x0 (cost 2) at 1, so x1 = 3
    # and x0 = 1 give -4; x2 (cost -1) takes 4 (179000 * 4 <= 800000 < 179000 * 5): -4; a path
    # 1 -> 0 costs 1 - 2 = -1 and may carry a flow of up to 1e7 once x3 (cost 2) is 1: -1e7 + 2.
    # The optimum -10,000,006; a cost 6 worse, -10,000,000, must not read the same.
    optimum = -10_000_006.0
    m = zerbin.Model()
    x0 = m.addVariable(2.0, 0.0, 1.0, "B")
    x1 = m.addVariable(-2.0, 0.0, 3.0, "I")
    x2 = m.addVariable(-1.0, 0.0, math.inf, "I")
    x3 = m.addVariable(2.0, 0.0, 1.0, "I")
    g = m.addGraph([1.0], [(1, 0)])
    m.addSubproblem(g, 1, 0, -2.0, 0.0, math.inf, "C")
    m += x1 - 5e6 * x0 <= 0
    m += 179000 * x2 <= 800000
    m += g.vertices[1] - 1e7 * x3 <= 0
    mip_gap, mip_gap_abs = 1e-9, 1e-7
    m.setParam("MIPGap", mip_gap)
    m.setParam("MIPGapAbs", mip_gap_abs)
    assert m.solve() is True
    best = m.getSolution().cost
    del m
    verdict, cost, bound, gap, none = ending(log_lines)
    assert verdict == OPTIMAL and not none
    assert cost == best
    assert cost == pytest.approx(optimum, abs=1e-3)
    # The search closed within the gaps: the bound lies within them below the cost, so it too tells
    # the optimum from -10,000,000.
    assert cost - max(mip_gap_abs, mip_gap * abs(cost)) <= bound <= cost
    assert gap <= 100 * mip_gap * 1.01


# ----------------------------------------------------------------------------------------------------
# The cost the line gives is the stored one, and its words say what its cost and bound show

# Models whose ending once gave another double than getSolution().cost: the search found a solution
# equal to a stored one within the tolerance (its values a hair apart, its cost summed from them in
# another order) and took that twin's cost for its upper bound, which the line was written from
# ("cost 2" beside 2.0000000000000004).
TWIN_SOLUTIONS = [("families", 9901318), ("families", 9901696), ("families", 9904630), ("families", 9905544),
                  ("ordinary numbers", 212), ("ordinary numbers", 282), ("ordinary numbers", 348)]
# Ordinary numbers that MIPGap 0 settles within the cost tolerance of 1e-6 relative, beyond the gaps.
SETTLED_BEYOND_THE_GAPS = [("ordinary numbers", seed) for seed in (73, 84, 194, 328, 393)]
# A small draw of each family beside them.
DRAWN = [(family, seed) for family in ("families", "ordinary numbers") for seed in range(16)]


def drawn(family, seed):
    if family == "families":
        return property_models.draw_model(seed, families=True)
    return ordinary_numbers.draw(seed)


@pytest.mark.parametrize("gaps", [None, (0.0, 1e-10)], ids=["test gaps", "MIPGap 0"])
@pytest.mark.parametrize("family, seed", TWIN_SOLUTIONS + SETTLED_BEYOND_THE_GAPS + DRAWN,
                         ids=lambda case: str(case))
def test_the_ending_reads_back_as_the_stored_cost_in_words_its_figures_show(family, seed, gaps, monkeypatch):
    if gaps is not None:
        monkeypatch.setitem(model_building.FIXED_SETTINGS, "MIPGap", gaps[0])
        monkeypatch.setitem(model_building.FIXED_SETTINGS, "MIPGapAbs", gaps[1])
    model = drawn(family, seed)
    console = io.StringIO()
    with contextlib.redirect_stdout(console):
        result = property_models.solve(zerbin, model)
    if "exception" in result:
        pytest.skip("an ending of its own: %s" % result["exception"][:80])
    (on_console,) = [line for line in console.getvalue().splitlines() if line.startswith("Solve ended: ")]
    with open(model_building.LOG_FILE) as log:
        (in_log,) = [line.split("] ", 2)[-1] for line in log.read().splitlines() if "Solve ended: " in line]
    assert on_console == in_log
    if result["found"]:
        assert float(on_console.split(", cost ", 1)[1].split(",")[0]) == result["cost"], on_console
    assert solution_checks.check_record(result) == []
    # The words against the figures whatever the oracle says (a model infeasible as written may have a
    # solution within the rows' tolerance); the bound against the optimum where there is one.
    expected = property_models.answers(model)[0]
    optimum = expected[1] if expected[0] == "optimal" else math.inf
    assert solution_checks.check_ending_figures(model, optimum, result) == [], (on_console, expected)
