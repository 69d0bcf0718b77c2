"""A stored solution read in exact arithmetic of the values it lists (the exact fractions of their
doubles), for the tests of edge numbers: every row as written (like terms summed as the solver sums
them) within 1e-6 on its scale, the geometric mean of its extreme coefficient magnitudes, compared
squared so that no root is rounded; every bound held exactly; integer values exact integers."""

import math
from fractions import Fraction

import bruteforce
import documented_refusals
from model_building import user_model

# The promise on a row, on its scale, as an exact number.
TOLERANCE = Fraction(1, 10 ** 6)


def listed_values(solution):
    """({variable: exact value}, [(subproblem, exact value, edges)]) of a solution record."""
    variables = {int(i): Fraction(x) for i, x in solution["variables"].items()}
    paths = [(p["sub"], Fraction(p["x"]), p["edges"]) for p in solution["paths"]]
    return variables, paths


def activity(model, items, variables, paths):
    """The exact value of a row's terms (row_items: like terms summed) at the listed values."""
    total = Fraction(0)
    for item, coefficient in items.items():
        c = Fraction(coefficient)
        if item[0] == "x":
            total += c * variables.get(item[1], 0)
            continue
        for k, x, edges in paths:
            count = bruteforce.term_activity(model, k, edges, list(item) + [1])
            if count:
                total += c * Fraction(count) * x
    return total


def distances(row, value):
    """(how far below its lower side, how far above its upper side) the activity lies; <= 0 within."""
    rhs = Fraction(row["rhs"])
    below = rhs - value if row["sense"] in (">=", "==") else -math.inf
    above = value - rhs if row["sense"] in ("<=", "==") else -math.inf
    return below, above


def within_tolerance(distance, items):
    """Whether a distance past a bound is at most 1e-6 times the row's scale, exactly."""
    if distance <= 0:
        return True
    magnitudes = [abs(Fraction(c)) for c in items.values()]
    if not magnitudes:
        return distance <= TOLERANCE
    return distance * distance <= TOLERANCE * TOLERANCE * min(magnitudes) * max(magnitudes)


def holds(row, items, value):
    """Whether the row holds within its tolerance at this activity."""
    return all(within_tolerance(distance, items) for distance in distances(row, value))


def failures(model, solution):
    """What a stored solution breaks in exact arithmetic of its listed values: a list of texts."""
    model = user_model(model)
    variables, paths = listed_values(solution)
    found = []
    for i, var in enumerate(model["variables"]):
        x = variables.get(i, Fraction(0))
        lower, upper = bruteforce.variable_bounds(var)
        if not lower <= x <= upper:
            found.append("variable %d at %r lies outside [%r, %r]" % (i, float(x), lower, upper))
        if var["domain"] != "C" and x.denominator != 1:
            found.append("variable %d at %r is no integer" % (i, float(x)))
    for k, sub in enumerate(model["subproblems"]):
        total = sum((x for j, x, _ in paths if j == k), Fraction(0))
        if not sub["lb"] <= total <= sub["ub"]:
            found.append("subproblem %d uses %r paths, outside [%r, %r] (exactly %s)"
                         % (k, float(total), sub["lb"], sub["ub"], total))
        if sub["domain"] != "C" and any(j == k and x.denominator != 1 for j, x, _ in paths):
            found.append("subproblem %d has a path at no integer" % k)
    for r, row in enumerate(model["rows"]):
        items = documented_refusals.row_items(row)
        value = activity(model, items, variables, paths)
        if not holds(row, items, value):
            magnitudes = [abs(c) for c in items.values()] or [1.0]
            scale = math.sqrt(min(magnitudes)) * math.sqrt(max(magnitudes))
            found.append("row %d (%s) misses by %.17g on its scale" % (
                r, "lazy" if row["lazy"] else "in the LP", float(max(distances(row, value))) / scale))
    return found


def stored_failures(model, result):
    """failures() of every solution a solve stored, each prefixed with its place."""
    return ["solution %d: %s" % (i, text) for i, stored in enumerate(result.get("stored", []))
            for text in failures(model, stored)]
