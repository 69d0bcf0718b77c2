"""The answers the README and docs/numerics.md document for models at the edge of what the solver
takes, for the property oracle (property_models.answers): the refusals of the model check that runs
before any work, which come before a resource-free graph's refusal, and the edge endings that
docs/numerics.md names.

Written from the documented rules, not from the solver's code paths: a row enters the LP with each
master column multiplied by its column scale (a continuous variable whose largest finite bound
magnitude is at most 1e-2 is rescaled by the power of two at or just above it) and divided by the
geometric mean of its extreme coefficient magnitudes, like terms summed."""

import math

LP_DROPPED = 1e-9  # a coefficient the LP drops, after row scaling
LP_LARGE_ENTRY = 1e15  # a coefficient the LP takes for infinite, after row scaling
LP_INFINITE = 1e20  # bounds, costs and right-hand sides the LP takes for infinite
COLUMN_SCALE_FROM = 1e-2
# A sum of like terms within this many units in the last place of its largest term (per term) is
# only the rounding of terms that cancel: zero.
ROUNDING_ULPS = 4

# The endings of docs/numerics.md that say the solve cannot decide: on rows whose coefficients span
# NUMERIC_SPAN or more (big-M rows and spans toward 1e12).
NUMERIC_SPAN = 1e10
NUMERIC_TEXTS = ("RuntimeError: The model is numerically beyond what the LP can decide",
                 'RuntimeError: The master LP could not be solved: HiGHS model status "unknown"',
                 'RuntimeError: The master LP could not be solved: HiGHS model status "not set"',
                 'RuntimeError: The master LP could not be solved: HiGHS model status "solve error"',
                 "RuntimeError: The master LP could not be solved: the phase-I LP is unbounded")
NUMERIC_EDGE = "cannot decide: rows spanning 1e10 or more"
# The limit of the README: where only flows that are not branched on are left.
NO_BRANCH_TEXT = "RuntimeError: No strong branch candidate"
NO_BRANCH_EDGE = "no strong branch candidate: shared graphs or binary walks"


def column_scale(var):
    """The factor by which a master variable's column enters the LP (1 where it is not rescaled)."""
    if var["domain"] != "C":
        return 1.0
    bound = max([abs(b) for b in (var["lb"], var["ub"]) if math.isfinite(b)], default=0.0)
    if bound == 0.0 or bound > COLUMN_SCALE_FROM:
        return 1.0
    return 2.0 ** math.ceil(math.log2(bound))


def summed_like_terms(coefficients):
    """The sum of the coefficients of one item, zero where it is only the rounding of terms that
    cancel (a few units in the last place of the largest of them)."""
    ordered = sorted(coefficients)
    total = 0.0
    for c in ordered:
        total += c
    largest = max(abs(c) for c in ordered)
    if len(ordered) > 1 and abs(total) <= ROUNDING_ULPS * len(ordered) * math.ulp(largest):
        return 0.0
    return total


def row_items(row):
    """{item: coefficient as written, like terms summed} of a row; items whose terms cancel are left
    out."""
    grouped = {}
    for term in row["terms"]:
        grouped.setdefault(tuple(term[:-1]), []).append(term[-1])
    summed = {item: summed_like_terms(values) for item, values in grouped.items()}
    return {item: c for item, c in summed.items() if c != 0.0}


def model_check_refusals(model):
    """Markers (substrings of the ValueError text) of every refusal of the documented model check
    that the model (as handed to the solver, see property_models.user_model) triggers: objective
    coefficients and bounds the LP takes for infinite, and rows whose coefficients, scaled, the LP
    would drop or take for infinite or whose right-hand side it would take for infinite."""
    markers = []
    for kind, items in (("subproblem", model["subproblems"]), ("variable", model["variables"])):
        for i, item in enumerate(items):
            if abs(item["obj"]) >= LP_INFINITE:
                markers.append("the objective coefficient of %s %d is" % (kind, i))
            if item["lb"] >= LP_INFINITE:
                markers.append("%s %d has lower bound" % (kind, i))
            if item["ub"] <= -LP_INFINITE:
                markers.append("%s %d has upper bound" % (kind, i))
    scales = [column_scale(var) for var in model["variables"]]
    for j, row in enumerate(model["rows"]):
        what = "constraint %d" % j
        lp = []  # (magnitude in the LP, rescaled)
        for item, c in row_items(row).items():
            scale = scales[item[1]] if item[0] == "x" else 1.0
            lp.append((abs(c * scale), scale != 1.0))
        if not lp:
            if abs(row["rhs"]) >= LP_INFINITE:
                markers.append("the right-hand side of %s is" % what)
            continue
        smallest = min(m for m, _ in lp)
        largest = max(m for m, _ in lp)
        scale = math.sqrt(smallest) * math.sqrt(largest)
        if any(not rescaled and m / scale <= LP_DROPPED for m, rescaled in lp):
            markers.append("%s has coefficients" % what)
        if largest / scale >= LP_LARGE_ENTRY:
            markers.append("%s has the coefficient" % what)
        if abs(row["rhs"]) >= LP_INFINITE * smallest:
            markers.append("the right-hand side of %s is" % what)
    return markers


def refused_by_model_check(markers, exception):
    """Whether a solve's exception text ("ValueError: ...") is one of the refusals named by markers."""
    if not exception or not exception.startswith("ValueError: "):
        return False
    text = exception[len("ValueError: "):]
    return any(text.startswith(marker) for marker in markers)


def spans_toward_big(model):
    """Whether a row's coefficients (like terms summed) span NUMERIC_SPAN or more."""
    for row in model["rows"]:
        magnitudes = [abs(c) for c in row_items(row).values()]
        if magnitudes and max(magnitudes) >= NUMERIC_SPAN * min(magnitudes):
            return True
    return False


def branching_may_end(model):
    """Whether the README's limit on branching can be met: a graph that carries an integer or binary
    subproblem beside another subproblem (its flows are not branched on beside a continuous one, and
    integral only together beside an integral one), or a binary subproblem that may use several
    walks (an integral flow of it may split into no set of distinct walks)."""
    subproblems = [s for s in model["subproblems"] if s["ub"] > 0]
    for s in subproblems:
        if s["domain"] == "B" and s["ub"] > 1:
            return True
        if s["domain"] != "C" and sum(1 for t in subproblems if t["graph"] == s["graph"]) > 1:
            return True
    return False


def edge_answers(model):
    """The edge endings of docs/numerics.md that a feasible model may meet, as answers
    (property_models.check accepts them)."""
    found = []
    if spans_toward_big(model):
        found.append((NUMERIC_EDGE,))
    if branching_may_end(model):
        found.append((NO_BRANCH_EDGE,))
    return found


EDGE_TEXTS = {NUMERIC_EDGE: NUMERIC_TEXTS, NO_BRANCH_EDGE: (NO_BRANCH_TEXT,)}
