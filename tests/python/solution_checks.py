"""Judging one solve of a drawn model against the oracle's answers: a refusal where the model is
refused, the ending its log names, the optimum within the gaps the solve asks for, and every stored
solution a feasible solution of the model (paths that are walks under the rules, exact integers,
bounds, rows within their tolerance, the reported cost). Each failure is a (kind, detail) pair, so
that the long run can count faults by kind."""

import math
import re
import sys

import bruteforce
import documented_refusals
from model_building import (FIXED_SETTINGS, INFEASIBLE, OPTIMAL, OPTIMAL_VERDICTS, OPTIMAL_WITHIN_COST_TOLERANCE,
                            TIME_LIMIT_KEPT, TIME_LIMIT_NONE, UNBOUNDED, UNBOUNDED_OR_NO_INTEGRAL, time_limit,
                            user_model)
from row_tolerance import loosened_unbounded, row_holds, tolerance_answer, unlisted_magnitude
from solver_refusals import model_check_refusals, refusal_texts, refused_with_a_true_cause

# How far below the optimum a cost may lie: the oracle's floating-point answer (exact arithmetic is
# used only for extreme numbers) may miss the exact one by its own tolerances. Less than the optimum
# by more is judged against the rows' tolerance (tolerance_answer), and every solution's rows are
# checked anyway.
TOLERANCE = 1e-6
# The cost tolerance by which GUB - LLB may pass MIPGapAbs (docs/parameters.md): absolute at any
# cost, so a cost of 5e6 still may not lie 4 above its optimum.
GAP_COST_TOLERANCE = 1e-6
# Units of rounding per path in a subproblem's total: the listed paths sum to it in floating point.
BOUND_ROUNDING = 4 * sys.float_info.epsilon
# Units of rounding per term in a solution's cost, against the sum of the terms' magnitudes: the
# solver sums the listed columns' costs times their values in an order of its own.
COST_ROUNDING = 4 * sys.float_info.epsilon
# How far the values a solution leaves out of its listing may move its cost together, per unit of
# max(1, |cost|) (docs/numerics.md, "What a solution lists").
LISTING_BUDGET = 1e-6
# How far above its bound, relative to the cost, a node that the LP cannot split further is settled
# (docs/numerics.md): the cost and the bound of an ending that names the cost tolerance lie within it.
SETTLED_TOLERANCE = 1e-6
# The endings of docs/log.md by their names in failure kinds.
VERDICT_NAMES = {OPTIMAL: "optimal", OPTIMAL_WITHIN_COST_TOLERANCE: "optimal", INFEASIBLE: "infeasible",
                 UNBOUNDED: "unbounded", TIME_LIMIT_KEPT: "time limit", TIME_LIMIT_NONE: "time limit"}


def gaps(model):
    """(MIPGapAbs, MIPGap) of the model's solves: the fixed settings win over the drawn ones."""
    settings = dict(model.get("settings", {}), **FIXED_SETTINGS)
    return settings["MIPGapAbs"], settings["MIPGap"]


def relative_gap(upper, lower):
    """The relative gap of docs/parameters.md, |GUB - LLB| / max(|GUB|, |LLB|) (0 where they are
    equal, infinite where either is)."""
    if upper == lower:
        return 0.0
    if not (math.isfinite(upper) and math.isfinite(lower)):
        return math.inf
    return abs(upper - lower) / max(abs(upper), abs(lower))


def within_gap(model, cost, optimum):
    """Whether a cost is no higher above the optimum than the solve's gaps allow: a node closes where
    either gap is met, so the absolute one (which docs/parameters.md lets pass by the absolute cost
    tolerance) or the relative one."""
    absolute, relative = gaps(model)
    return cost - optimum - absolute <= GAP_COST_TOLERANCE or relative_gap(cost, optimum) <= relative


def within_ending(model, cost, optimum, verdict=None):
    """within_gap, or, for an ending that names the cost tolerance (docs/log.md), a cost no higher
    above the optimum than SETTLED_TOLERANCE * max(1, |cost|): the one place where "optimal" may lie
    beyond the gaps (docs/numerics.md)."""
    if within_gap(model, cost, optimum):
        return True
    return verdict == OPTIMAL_WITHIN_COST_TOLERANCE and cost - optimum <= SETTLED_TOLERANCE * max(1.0, abs(cost))


def _above_optimum(model, cost, optimum, verdict=None):
    """The optimum that a cost lies above by more than the ending allows (within_ending), or None
    where it lies within. An optimum that the oracle computed in floating point is confirmed in exact
    arithmetic first (a float branch and bound may take a point within its tolerances of an integer
    for that integer)."""
    if within_ending(model, cost, optimum, verdict):
        return None
    if bruteforce.needs_exact(model):
        return optimum
    import value_families  # the answers of every family; it imports this module's importer
    try:
        with bruteforce.exactly():
            exact = value_families.answers(model)[0]
    except bruteforce.OracleLimit:
        return optimum
    if exact[0] == "optimal" and within_ending(model, cost, exact[1], verdict):
        return None
    return exact[1] if exact[0] == "optimal" else optimum


def is_integral(x):
    """Integer and Binary values, and the path counts of Integer and Binary subproblems, are exact
    integers in every stored solution (README): no tolerance."""
    return x == round(x)


def check_answers(model, expected, result):
    """check against every answer of answers(model): no failure when one of them holds, else the
    failures against the first. Where none holds, a solution that keeps every row within the
    README's tolerance at a cost between the optimum of the rows so loosened and the exact optimum
    holds too, and so does the unbounded ending of a model infeasible as written whose rows so
    loosened leave it unbounded."""
    found = [check(model, answer, result) for answer in expected]
    if any(not failures for failures in found):
        return []
    # The loosened rows may lower the optimum, never raise it: a cost above the optimum by more than
    # the gaps allow fails that answer too (and its exact branch and bound may take minutes).
    above = expected[0][0] == "optimal" and "cost" in result and \
        _above_optimum(model, result["cost"], expected[0][1], result.get("verdict")) is not None
    if result.get("found") and "cost" in result and not above:
        try:
            loose = tolerance_answer(model, expected[0])
        except bruteforce.OracleLimit:
            loose = None
        if loose is not None and not check(model, loose, result):
            return []
    # A model infeasible as written may have solutions within the rows' tolerance, and their cost may
    # fall without end: "the model is unbounded" is then the promise kept.
    if expected[0][0] == "infeasible" and result.get("verdict") == UNBOUNDED:
        try:
            if loosened_unbounded(model) and not check(model, ("unbounded",), result):
                return []
        except bruteforce.OracleLimit:
            pass
    return found[0]


def check(model, expected, result):
    """Failures of one solve as a list of (kind, detail); empty when the answer is right. expected is
    one answer of answers(model) (bruteforce.optimum(model) or an edge answer), unused for a refused
    model; ("within", lowest, highest) asks for a solution that keeps its rows within their tolerance
    at a cost in that range."""
    graph_refusals = refusal_texts(model)
    checks = model_check_refusals(model)
    if graph_refusals or checks:
        if refused_with_a_true_cause(model, result.get("exception"), graph_refusals):
            return []
        if documented_refusals.refused_by_model_check(checks, result.get("exception")):
            return []
        kind = "refused graph not refused" if graph_refusals else "refused model not refused"
        return [(kind, "%s; expected one of %s" % (result.get("exception", "solved"),
                                                   sorted(graph_refusals) + sorted(checks)))]
    if "exception" in result:
        text = result["exception"]
        if documented_refusals.edge_ending_holds(expected[0], text):
            return []
        # The kind keeps the start of the message with its numbers blotted out, so that one fault is
        # one kind whatever the numbers of a model.
        message = re.sub(r"[-+]?\d+(\.\d*)?(e[-+]?\d+)?", "#", text.split(":", 1)[1].strip())
        return [("exception " + text.split(":")[0] + ": " + message[:60], text)]
    status = expected[0]
    failures = check_verdict(model, status, result) + check_record(result)
    if status in documented_refusals.EDGE_TEXTS:
        return failures + [("not the edge ending", "solve() %s" % result["found"])]
    lowest, highest = (expected[1], expected[2]) if status == "within" else (None, None)
    if status == "within":
        status, expected = "optimal", ("optimal", lowest)
    best = None
    if status != "optimal":
        if result["found"] or result["num_solutions"]:
            # No solution may be stored at all: checking each of them would add nothing.
            return failures + [("solved an %s model" % status,
                                "solve() %s, %d solutions, cost %s" % (result["found"], result["num_solutions"],
                                                                        result.get("cost")))]
    elif not result["found"] or "cost" not in result:
        failures.append(("no solution for a feasible model", "optimum %g; solve() %s, %d solutions"
                         % (expected[1], result["found"], result["num_solutions"])))
    else:
        cost = result["cost"]
        if lowest is not None:
            if cost < lowest - TOLERANCE * max(1.0, abs(lowest)) or not within_ending(model, cost, highest,
                                                                                       result.get("verdict")):
                failures.append(("cost beyond the rows' tolerance", "cost %.17g, between %.17g and %.17g"
                                 % (cost, lowest, highest)))
        elif cost < expected[1] - TOLERANCE * max(1.0, abs(expected[1])):
            failures.append(("wrong optimum (too low)", "cost %.17g, optimum %.17g" % (cost, expected[1])))
        else:
            above = _above_optimum(model, cost, expected[1], result.get("verdict"))
            if above is not None:
                absolute, relative = gaps(model)
                failures.append(("wrong optimum (too high)", "cost %.17g, optimum %.17g: %.3g above, MIPGapAbs %g, "
                                 "MIPGap %g" % (cost, above, cost - above, absolute, relative)))
        failures += check_solution(model, result)
        best = {key: result[key] for key in ("cost", "paths", "variables")}
    if status == "optimal":
        failures += check_ending_figures(model, highest if lowest is not None else expected[1], result)
    for i, stored in enumerate(result.get("stored", [])):
        if stored == best:
            continue
        if status == "optimal" and stored["cost"] < expected[1] - TOLERANCE * max(1.0, abs(expected[1])):
            failures.append(("stored solution below the optimum", "solution %d: cost %.9g" % (i, stored["cost"])))
        failures += [("stored solution: " + kind, "solution %d: %s" % (i, detail))
                     for kind, detail in check_solution(model, stored)]
    return failures


def check_verdict(model, status, result):
    """Failures of the ending the solve's log names (docs/log.md) against the oracle's answer: a solve
    that ran into its TimeLimit is stuck (these models take milliseconds); otherwise an optimum (or
    an answer within the rows' tolerance) is "optimal", an unbounded model "the LP relaxation is
    unbounded", and an infeasible one "the model is infeasible", or that unbounded ending where
    the relaxation is unbounded and the log says the model may have no integral solution. An edge
    answer (an exception) asks for no verdict: check reports the missing exception."""
    verdict = result.get("verdict")
    if verdict is None:
        return [("no verdict in the log", "solve() %s, %d solutions" % (result.get("found"), result.get("num_solutions")))]
    if verdict in (TIME_LIMIT_KEPT, TIME_LIMIT_NONE) or result.get("seconds", 0.0) >= 0.9 * time_limit(model):
        return [("time limit reached", "%.1f s: %s" % (result.get("seconds", math.nan), verdict))]
    found_by_verdict = {OPTIMAL: True, OPTIMAL_WITHIN_COST_TOLERANCE: True, INFEASIBLE: False, UNBOUNDED: False}
    if verdict not in found_by_verdict:
        return [("unknown verdict", verdict)]
    failures = []
    if bool(result.get("found")) != found_by_verdict[verdict]:
        failures.append(("solve() contradicts the verdict", "solve() %s, logged %s" % (result.get("found"), verdict)))
    if status in documented_refusals.EDGE_TEXTS:
        return failures
    wanted = {"optimal": OPTIMAL, "within": OPTIMAL, "infeasible": INFEASIBLE, "unbounded": UNBOUNDED}[status]
    if verdict == wanted or (wanted == OPTIMAL and verdict in OPTIMAL_VERDICTS):
        return failures
    if status == "infeasible" and verdict == UNBOUNDED and result.get("relaxation") == UNBOUNDED_OR_NO_INTEGRAL:
        try:
            if bruteforce.relaxation_unbounded(model):
                return failures
        except bruteforce.OracleLimit:
            pass
    return failures + [("logged %s on an %s model" % (VERDICT_NAMES[verdict], status if status != "within" else
                                                     "optimal"), verdict)]


def check_record(result):
    """Failures of what a solve returned against itself (README, Solutions; docs/log.md): solve() True
    exactly where a solution is stored, getNumSolutions() the number getSolutions() lists, the
    solutions sorted by cost with getSolution() the first of them, and the ending line's cost the
    best solution's cost to the last bit. A record made before the ending's figures were read (no
    "ending_cost") is held to the rest."""
    failures = []
    stored = result.get("stored", [])
    if result.get("found") and (not stored or not result.get("num_solutions") or "cost" not in result):
        failures.append(("solve() True without a stored solution", "%d solutions, %d listed, cost %s"
                         % (result.get("num_solutions", 0), len(stored), result.get("cost"))))
    if result.get("num_solutions", 0) != len(stored):
        failures.append(("solution count differs from the solutions listed", "getNumSolutions() %d, %d listed"
                         % (result.get("num_solutions", 0), len(stored))))
    costs = [solution["cost"] for solution in stored]
    if any(later < earlier for earlier, later in zip(costs, costs[1:])):
        failures.append(("solutions not sorted by cost", "costs %s" % costs))
    if stored and "cost" in result and {key: result[key] for key in ("cost", "paths", "variables")} != stored[0]:
        failures.append(("getSolution() is not the first solution", "cost %r, first %r" % (result["cost"], costs[0])))
    if "ending_cost" in result and result.get("ending_cost") != result.get("cost"):
        failures.append(("ending cost is not the stored cost", "ending %r, getSolution().cost %r"
                         % (result.get("ending_cost"), result.get("cost"))))
    return failures


def check_ending_figures(model, optimum, result):
    """Failures of the figures of an ending of a model with this optimum (docs/log.md): the bound is
    no higher than the cost, nor than the optimum by more than the gaps the solve asks for (the cost
    tolerance of every comparison included; _above_optimum), and the words of an optimal ending say what its cost and bound show: "within MIPGap or MIPGapAbs" where
    they pass the gap test (within_gap), the cost tolerance where they do not but lie within
    SETTLED_TOLERANCE * max(1, |cost|) of each other."""
    if "ending_cost" not in result:
        return []
    failures = []
    cost, bound, verdict = result.get("ending_cost"), result.get("ending_bound"), result.get("verdict")
    if bound is not None and cost is not None and bound > cost:
        failures.append(("bound above the cost", "bound %.17g, cost %.17g" % (bound, cost)))
    if bound is not None and math.isfinite(optimum):
        above = _above_optimum(model, bound, optimum)
        if above is not None:
            failures.append(("bound above the optimum", "bound %.17g, optimum %.17g" % (bound, above)))
    if verdict not in OPTIMAL_VERDICTS:
        return failures
    if cost is None or bound is None:
        return failures + [("optimal ending without its cost and bound", "cost %s, bound %s" % (cost, bound))]
    # The solver tests the gaps in floating point: only a pair that lies beyond (or within) them by
    # more than the rounding of that test contradicts the words.
    absolute, relative = gaps(model)
    gap, larger = cost - bound, max(abs(cost), abs(bound))
    slack = 4 * sys.float_info.epsilon * (abs(gap) + absolute + GAP_COST_TOLERANCE + relative * larger)
    beyond = gap - absolute > GAP_COST_TOLERANCE + slack and gap > relative * larger + slack
    within = gap - absolute < GAP_COST_TOLERANCE - slack or gap < relative * larger - slack
    if verdict == OPTIMAL and beyond:
        failures.append(("optimal within the gaps, its cost and bound are not", "cost %.17g, bound %.17g, "
                         "MIPGapAbs %g, MIPGap %g" % (cost, bound, absolute, relative)))
    if verdict == OPTIMAL_WITHIN_COST_TOLERANCE and (within or gap > SETTLED_TOLERANCE * max(1.0, abs(cost)) + slack):
        failures.append(("the cost tolerance named, its cost and bound are %s" % ("within the gaps" if within else
                                                                                 "beyond it"),
                         "cost %.17g, bound %.17g" % (cost, bound)))
    return failures


def check_solution(model, solution):
    """The paths and variables of a solution (a record of solve) form a feasible solution of the
    model as handed to the solver, in its own terms, whose cost is the reported cost: integer and
    binary values and the path totals of integer and binary subproblems integral, every bound kept,
    the walks of a binary subproblem distinct, each path a walk under the rules, and every row held
    with the integer values rounded (so that no binary variable carries a flow through a rounding
    error)."""
    model = user_model(model)
    failures = []
    totals = [0.0] * len(model["subproblems"])
    counts = [0] * len(model["subproblems"])
    cost = 0.0
    # The magnitudes of the cost's terms (each edge of a path one), for the rounding of their sum.
    magnitudes = []
    used = []
    for path in solution["paths"]:
        k = path["sub"]
        if not (isinstance(k, int) and 0 <= k < len(model["subproblems"])):
            failures.append(("path of an unknown subproblem", "subproblem %r: edges %s" % (k, path["edges"])))
            continue
        sub = model["subproblems"][k]
        graph = model["graphs"][sub["graph"]]
        if any(not 0 <= e < len(graph["edges"]) for e in path["edges"]):
            failures.append(("path with unknown edges", "subproblem %d: edges %s" % (k, path["edges"])))
            continue
        if not bruteforce.walk_is_feasible(graph, sub["source"], sub["target"], path["edges"]):
            failures.append(("infeasible path", "subproblem %d: edges %s" % (k, path["edges"])))
        x = path["x"]
        if not x > 0.0:  # a listed path is a used path
            failures.append(("unused path listed", "subproblem %d: edges %s at %r" % (k, path["edges"], x)))
        if sub["domain"] != "C":
            if not is_integral(x):
                failures.append(("fractional path", "subproblem %d: x %.9g" % (k, x)))
            x = round(x)
            counts[k] += x
        if sub["domain"] == "B" and (x > 1 or any(k == other and path["edges"] == edges for other, _, edges in used)):
            failures.append(("binary walk used twice", "subproblem %d: edges %s" % (k, path["edges"])))
        totals[k] += path["x"]
        cost += path["x"] * (bruteforce.walk_cost(graph, path["edges"]) + sub["obj"])
        magnitudes += [abs(path["x"] * c) for c in [graph["costs"][e] for e in path["edges"]] + [sub["obj"]]]
        used.append((k, x, path["edges"]))
    for k, sub in enumerate(model["subproblems"]):
        # Bounds hold exactly; a total is a sum of the listed paths, so it may carry the rounding of
        # that sum.
        terms = BOUND_ROUNDING * max(1, len(solution["paths"]))
        if (totals[k] < sub["lb"] - terms * max(1.0, abs(sub["lb"]))
                or totals[k] > sub["ub"] + terms * max(1.0, abs(sub["ub"]))):
            failures.append(("subproblem bounds violated", "subproblem %d: %g paths" % (k, totals[k])))
        if sub["domain"] != "C" and totals[k] != counts[k]:
            failures.append(("fractional subproblem total", "subproblem %d: %.9g paths" % (k, totals[k])))
    reported = {int(i): x for i, x in solution["variables"].items()}
    unknown = sorted(i for i in reported if not 0 <= i < len(model["variables"]))
    if unknown:
        failures.append(("unknown variable listed", "ids %s of %d variables" % (unknown, len(model["variables"]))))
    # A continuous variable left out of the listing may hold a value below the listing's threshold,
    # which the cost still counts (no row needs it: the rows are read as listed), as long as all of
    # them together move the cost by no more than the listing's budget.
    unlisted = {i: unlisted_magnitude(var) for i, var in enumerate(model["variables"])
                if i not in reported and var["domain"] == "C"}
    values = {}
    for i, var in enumerate(model["variables"]):
        x = reported.get(i, 0.0)  # a variable left out of the solution is read as 0
        lower, upper = bruteforce.variable_bounds(var)
        if x < lower or x > upper:  # bounds hold exactly
            failures.append(("variable bounds violated", "variable %d: %.9g" % (i, x)))
        if var["domain"] != "C" and not is_integral(x):
            failures.append(("fractional variable", "variable %d: %.9g" % (i, x)))
        values[i] = x if var["domain"] == "C" else round(x)
        cost += var["obj"] * x
        magnitudes.append(abs(var["obj"] * x))
    for r, row in enumerate(model["rows"]):
        # Read as listed: a value that a row needs is listed, however small.
        holds, _, lhs = row_holds(model, row, values, used)
        if not holds:
            failures.append(("row violated" + (" (lazy)" if row["lazy"] else ""),
                             "row %d: %.9g %s %.9g" % (r, lhs, row["sense"], row["rhs"])))
    hidden = min(sum(abs(model["variables"][i]["obj"]) * magnitude for i, magnitude in unlisted.items()),
                 LISTING_BUDGET * max(1.0, abs(solution["cost"])))
    rounding = COST_ROUNDING * (len(magnitudes) + 1) * sum(magnitudes)
    if abs(cost - solution["cost"]) > hidden + rounding:
        failures.append(("cost does not match the solution", "reported %.17g, paths and variables %.17g"
                         % (solution["cost"], cost)))
    return failures
