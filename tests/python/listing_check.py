"""The check of a stored solution read exactly as listed (see strict_failures), shared by the tests of
listed values."""

import bruteforce
import property_models


def strict_failures(model, solution):
    """What breaks in a stored solution (a record of property_models.solve) read exactly as listed:
    its rows at 1e-6 on their scale with unlisted variables at 0, the bounds of every variable and
    subproblem, integrality, and its cost against the cost of its listed values."""
    model = property_models.user_model(model)
    failures = []
    used = []
    cost = 0.0
    totals = [0.0] * len(model["subproblems"])
    for path in solution["paths"]:
        k = path["sub"]
        sub = model["subproblems"][k]
        graph = model["graphs"][sub["graph"]]
        x = path["x"]
        if sub["domain"] != "C":
            if x != round(x):
                failures.append("fractional path of subproblem %d: %r" % (k, x))
            x = round(x)
        totals[k] += x
        cost += x * (bruteforce.walk_cost(graph, path["edges"]) + sub["obj"])
        used.append((k, x, path["edges"]))
    for k, sub in enumerate(model["subproblems"]):
        if not sub["lb"] - 1e-6 <= totals[k] <= sub["ub"] + 1e-6:
            failures.append("subproblem %d outside its bounds: %r" % (k, totals[k]))
    listed = {int(i): x for i, x in solution["variables"].items()}
    values = {}
    for i, var in enumerate(model["variables"]):
        x = listed.get(i, 0.0)
        lower, upper = bruteforce.variable_bounds(var)
        if not lower - 1e-6 <= x <= upper + 1e-6:
            failures.append("variable %d outside its bounds: %r" % (i, x))
        if var["domain"] != "C" and x != round(x):
            failures.append("fractional variable %d: %r" % (i, x))
        values[i] = x
        cost += var["obj"] * x
    for r, row in enumerate(model["rows"]):
        holds, _, lhs = property_models.row_holds(model, row, values, used)
        if not holds:
            failures.append("row %d broken by the listed values: %r %s %r" % (r, lhs, row["sense"], row["rhs"]))
    if abs(cost - solution["cost"]) > 1e-9 * max(1.0, abs(cost)):
        failures.append("cost %r is not the cost of the listed values %r" % (solution["cost"], cost))
    return failures
