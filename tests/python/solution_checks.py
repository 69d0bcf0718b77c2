"""Judging one solve of a drawn model against the oracle's answers: a refusal where the model is
refused, the right ending, the optimum, and every stored solution a feasible solution of the model
(paths that are walks under the rules, integral values, bounds, rows within their tolerance, the
reported cost). Each failure is a (kind, detail) pair, so that the long run can count faults by kind."""

import re
import sys

import bruteforce
import documented_refusals
from model_building import time_limit, user_model
from row_tolerance import FEASIBILITY, row_scale, row_violation, tolerance_answer, unlisted_magnitude
from solver_refusals import model_check_refusals, refusal_texts, refused_with_a_true_cause

TOLERANCE = 1e-6
INTEGRALITY = 1e-6
# Units of rounding per path in a subproblem's total: the listed paths sum to it in floating point.
BOUND_ROUNDING = 4 * sys.float_info.epsilon


def _close(a, b):
    return abs(a - b) <= TOLERANCE * max(1.0, abs(a), abs(b))


def check_answers(model, expected, result):
    """check against every answer of answers(model): no failure when one of them holds, else the
    failures against the first. Where none holds, a solution that keeps every row within the
    README's tolerance at a cost between the optimum of the rows so loosened and the exact optimum
    holds too."""
    found = [check(model, answer, result) for answer in expected]
    if any(not failures for failures in found):
        return []
    if result.get("found") and "cost" in result:
        try:
            loose = tolerance_answer(model, expected[0])
        except bruteforce.OracleLimit:
            loose = None
        if loose is not None and not check(model, loose, result):
            return []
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
    failures = []
    if result["seconds"] >= 0.9 * time_limit(model):
        # These models take milliseconds; a solve that runs into the time limit is stuck in a loop.
        failures.append(("time limit reached", "%.1f s" % result["seconds"]))
    status = expected[0]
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
        if lowest is not None:
            if result["cost"] < lowest - TOLERANCE * max(1.0, abs(lowest)) or \
                    result["cost"] > highest + TOLERANCE * max(1.0, abs(highest)):
                failures.append(("cost beyond the rows' tolerance", "cost %.9g, between %.9g and %.9g"
                                 % (result["cost"], lowest, highest)))
        elif not _close(result["cost"], expected[1]):
            kind = "wrong optimum (too high)" if result["cost"] > expected[1] else "wrong optimum (too low)"
            failures.append((kind, "cost %.9g, optimum %.9g" % (result["cost"], expected[1])))
        failures += check_solution(model, result)
        best = {key: result[key] for key in ("cost", "paths", "variables")}
    for i, stored in enumerate(result.get("stored", [])):
        if stored == best:
            continue
        if status == "optimal" and stored["cost"] < expected[1] - TOLERANCE * max(1.0, abs(expected[1])):
            failures.append(("stored solution below the optimum", "solution %d: cost %.9g" % (i, stored["cost"])))
        failures += [("stored solution: " + kind, "solution %d: %s" % (i, detail))
                     for kind, detail in check_solution(model, stored)]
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
    used = []
    for path in solution["paths"]:
        k = path["sub"]
        sub = model["subproblems"][k]
        graph = model["graphs"][sub["graph"]]
        if any(not 0 <= e < len(graph["edges"]) for e in path["edges"]):
            failures.append(("path with unknown edges", "subproblem %d: edges %s" % (k, path["edges"])))
            continue
        if not bruteforce.walk_is_feasible(graph, sub["source"], sub["target"], path["edges"]):
            failures.append(("infeasible path", "subproblem %d: edges %s" % (k, path["edges"])))
        x = path["x"]
        if sub["domain"] != "C":
            if abs(x - round(x)) > INTEGRALITY:
                failures.append(("fractional path", "subproblem %d: x %.9g" % (k, x)))
            x = round(x)
            counts[k] += x
        if sub["domain"] == "B" and (x > 1 or any(k == other and path["edges"] == edges for other, _, edges in used)):
            failures.append(("binary walk used twice", "subproblem %d: edges %s" % (k, path["edges"])))
        totals[k] += path["x"]
        cost += path["x"] * (bruteforce.walk_cost(graph, path["edges"]) + sub["obj"])
        used.append((k, x, path["edges"]))
    for k, sub in enumerate(model["subproblems"]):
        # Bounds hold exactly; a total is a sum of the listed paths, so it may carry the rounding of
        # that sum.
        terms = BOUND_ROUNDING * max(1, len(solution["paths"]))
        if (totals[k] < sub["lb"] - terms * max(1.0, abs(sub["lb"]))
                or totals[k] > sub["ub"] + terms * max(1.0, abs(sub["ub"]))):
            failures.append(("subproblem bounds violated", "subproblem %d: %g paths" % (k, totals[k])))
        if sub["domain"] != "C" and abs(totals[k] - counts[k]) > INTEGRALITY:
            failures.append(("fractional subproblem total", "subproblem %d: %.9g paths" % (k, totals[k])))
    reported = {int(i): x for i, x in solution["variables"].items()}
    # A continuous variable left out of the listing may hold a value below the listing's threshold,
    # which the cost still counts (no row needs it: the rows are read as listed).
    unlisted = {i: unlisted_magnitude(var) for i, var in enumerate(model["variables"])
                if i not in reported and var["domain"] == "C"}
    values = {}
    for i, var in enumerate(model["variables"]):
        x = reported.get(i, 0.0)  # a variable left out of the solution is read as 0
        lower, upper = bruteforce.variable_bounds(var)
        if x < lower or x > upper:  # bounds hold exactly
            failures.append(("variable bounds violated", "variable %d: %.9g" % (i, x)))
        if var["domain"] != "C" and abs(x - round(x)) > INTEGRALITY:
            failures.append(("fractional variable", "variable %d: %.9g" % (i, x)))
        values[i] = x if var["domain"] == "C" else round(x)
        cost += var["obj"] * x
    for r, row in enumerate(model["rows"]):
        # Read as listed: a value that a row needs is listed, however small.
        violation, lhs = row_violation(model, row, values, used)
        if violation > FEASIBILITY * row_scale(row):
            failures.append(("row violated" + (" (lazy)" if row["lazy"] else ""),
                             "row %d: %.9g %s %.9g" % (r, lhs, row["sense"], row["rhs"])))
    hidden = sum(abs(model["variables"][i]["obj"]) * magnitude for i, magnitude in unlisted.items())
    if not _close(cost, solution["cost"]) and abs(cost - solution["cost"]) > hidden:
        failures.append(("cost does not match the solution", "reported %.9g, paths and variables %.9g"
                         % (solution["cost"], cost)))
    return failures
