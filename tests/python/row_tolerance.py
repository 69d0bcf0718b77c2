"""What the README lets a solution keep of a row, for the property oracle: the scale on which a row
is read (row_scale), a row's violation at a solution's values (in exact fractions where floating point
cannot tell), the magnitude a solution may leave out of its listing, and the answer of a solver that
keeps every row within its tolerance (tolerance_answer: the optimum of the loosened model)."""

import functools
import json
import math
from fractions import Fraction

import bruteforce
import documented_refusals
import model_families
from model_building import describe, user_model
from model_shrinking import copy_model, rewrite_rows

# What the README promises for every row of a stored solution, on the row's scale (row_scale), and
# for every bound.
FEASIBILITY = 1e-6
# The same as the decimal the README writes, for judging in exact arithmetic (the double 1e-6 lies a
# little below it).
EXACT_FEASIBILITY = Fraction(1, 10 ** 6)
LISTED_FROM = 1e-6  # a solution lists a master variable from this magnitude on, in its LP column's terms
COLUMN_SCALE_FROM = 1e-2  # a continuous variable with bounds of at most this magnitude enters the LP rescaled


def row_scale(row):
    """The scale on which the solver promises a row within its tolerance: the geometric mean of the
    row's smallest and largest coefficient magnitudes, an item named twice counted once with the sum
    of its coefficients (zero where they cancel up to rounding), as the README says: a row of tiny
    coefficients is read on its own small scale (1 where every term cancels)."""
    magnitudes = [abs(c) for c in documented_refusals.row_items(row).values()]
    if not magnitudes:
        return 1.0
    return math.sqrt(min(magnitudes)) * math.sqrt(max(magnitudes))


def _products(model, row, values, used):
    """The row's terms at these values as (value, coefficient, count) triples, each product exact in
    fractions: a master variable's value and coefficient, or a path's multiplicity, the term's
    coefficient and how often the path passes the term's item."""
    products = []
    for term in row["terms"]:
        if term[0] == "x":
            products.append((values[term[1]], term[2], 1))
        else:
            unit = list(term[:-1]) + [1.0]
            for k, x, edges in used:
                count = int(bruteforce.term_activity(model, k, edges, unit))
                if count:
                    products.append((x, term[-1], count))
    return products


def row_violation(model, row, values, used):
    """(violation, activity) of a row at these values in floating point: variables by index, paths as
    (subproblem, value, edges). Where floating point cannot tell the violation from the row's
    tolerance, the violation is computed again in exact fractions (then rounded to a float, which may
    hide a miss of the tolerance by less than its last place: row_holds decides)."""
    return row_holds(model, row, values, used)[1:]


def row_holds(model, row, values, used):
    """(holds, violation, activity) of a row at these values (as row_violation): whether the row holds
    within FEASIBILITY on its scale, as the README promises it, in exact arithmetic of the listed
    doubles. Floating point decides where it can; near the tolerance the violation v is computed in
    fractions and held to the decimal 1e-6 times the scale sqrt(smallest * largest) without rounding
    (v^2 <= 1e-12 * smallest * largest): a value of 1e-12 as a double lies below 1e-12 and may miss
    a row at 1e12 by 2e-17 beyond its tolerance, which a float cannot show."""
    products = _products(model, row, values, used)
    lhs = sum(a * b * n for a, b, n in products)
    violation = _violation(row, lhs, row["rhs"])
    allowed = FEASIBILITY * row_scale(row)
    error = 1e-15 * (len(products) + 2) * (sum(abs(a * b * n) for a, b, n in products) + abs(row["rhs"]))
    if abs(violation - allowed) > error + 1e-15 * allowed:
        return violation <= allowed, violation, lhs
    exact = sum(Fraction(a) * Fraction(b) * n for a, b, n in products)
    missed = _violation(row, exact, Fraction(row["rhs"]))
    magnitudes = [Fraction(abs(c)) for c in documented_refusals.row_items(row).values()]
    square = min(magnitudes) * max(magnitudes) if magnitudes else Fraction(1)
    return missed * missed <= EXACT_FEASIBILITY ** 2 * square, float(missed), lhs


def _violation(row, lhs, rhs):
    if row["sense"] == "<=":
        return max(lhs - rhs, 0)
    if row["sense"] == ">=":
        return max(rhs - lhs, 0)
    return abs(lhs - rhs)


def unlisted_magnitude(var):
    """The largest magnitude of a continuous variable that a solution leaves out of its listing: the
    listing's threshold of 1e-6 in the LP column's terms, times the power of two at or just above the
    largest finite bound magnitude where that is at most 1e-2 (the column's rescaling)."""
    bound = max([abs(b) for b in (var["lb"], var["ub"]) if math.isfinite(b)], default=0.0)
    scale = 2.0 ** math.ceil(math.log2(bound)) if 0.0 < bound <= COLUMN_SCALE_FROM else 1.0
    return LISTED_FROM * scale


def within_row_tolerance(model):
    """The model with every row loosened by what the README lets a stored solution keep of it,
    FEASIBILITY on the row's scale (row_scale): an equality row becomes a range."""
    new = copy_model(model)
    rows = []
    # The scale is that of the row as handed to the solver (a rescaled column's coefficient counted as
    # the user writes it), the slack the same in either terms.
    for row, written in zip(new["rows"], user_model(model)["rows"]):
        slack = FEASIBILITY * row_scale(written)
        if row["sense"] in ("<=", "=="):
            rows.append(dict(row, sense="<=", rhs=row["rhs"] + slack))
        if row["sense"] in (">=", "=="):
            rows.append(dict(row, sense=">=", rhs=row["rhs"] - slack))
    new["rows"] = rows
    return new


def tolerance_answer(model, exact):
    """The answer a solver that keeps every row within its tolerance may give beside the exact one:
    ("within", lowest, highest), a cost between the optimum of the loosened model (computed in exact
    arithmetic) and the exact optimum (infinite where the model as written is infeasible); None where
    the loosened model has no optimum either."""
    if exact[0] not in ("optimal", "infeasible"):
        return None
    loose = _loosened_optimum(describe(model))
    if loose is None:
        return None
    return ("within", loose, exact[1] if exact[0] == "optimal" else math.inf)


def loosened_unbounded(model):
    """Whether the loosened model (within_row_tolerance) is unbounded: it has solutions that keep
    every row within the README's tolerance at costs without end, so that "the model is unbounded"
    is a true verdict for it even where the model as written is infeasible."""
    return _loosened_answer(describe(model))[0] == "unbounded"


def _loosened_optimum(described):
    """The optimum of within_row_tolerance of the model (given as describe gives it) in exact
    arithmetic, or None."""
    loose = _loosened_answer(described)
    return loose[1] if loose[0] == "optimal" else None


@functools.lru_cache(maxsize=16)
def _loosened_answer(described):
    """bruteforce.optimum of within_row_tolerance of the model (given as describe gives it) in exact
    arithmetic; kept for the model's next solves (exact branch and bound takes seconds)."""
    return bruteforce.optimum(within_row_tolerance(json.loads(described)), exact=True)


def without_tiny_terms(model):
    """The model without its row terms of magnitude below model_families.TINY_COEFFICIENT (the same object when it
    has none). No answer of answers(): the README reads a row on its own scale, however small its
    terms."""
    if not any(0 < abs(term[-1]) < model_families.TINY_COEFFICIENT for row in model["rows"] for term in row["terms"]):
        return model
    return rewrite_rows(copy_model(model), lambda t: not 0 < abs(t[-1]) < model_families.TINY_COEFFICIENT, lambda t: t)
