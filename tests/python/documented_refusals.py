"""The answers the README and docs/numerics.md document for models at the edge of what the solver
takes, for the property oracle (property_models.answers): the refusals of the model check that runs
before any work, which come before a resource-free graph's refusal, and the edge endings that
docs/numerics.md names.

Written from the documented rules, not from the solver's code paths: a row enters the LP with each
master column multiplied by its column scale (a continuous variable whose largest finite bound
magnitude is at most 1e-2 is rescaled by the power of two at or just above it) and divided by the
geometric mean of its extreme coefficient magnitudes, like terms summed."""

import math

import bruteforce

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
# The limit of the README: where only flows that are not branched on are left, the solve raises this
# error naming its cause. Each documented cause is an edge answer of its own, accepted only where the
# model has what the cause needs and the message names it (see no_branch_causes).
NO_BRANCH_TEXT = "RuntimeError: No strong branch candidate"
NO_BRANCH_EDGE = "no strong branch candidate: shared graphs or binary walks"
NO_BRANCH_CONTINUOUS = "no strong branch candidate: flows a continuous subproblem can reach"
NO_BRANCH_BINARY_WALKS = "no strong branch candidate: a binary flow that splits into no distinct walks"
NO_BRANCH_TOGETHER = "no strong branch candidate: flows integral only together"
# The words by which the message names each cause.
NO_BRANCH_WORDS = {
    NO_BRANCH_CONTINUOUS: ("shared with a continuous subproblem",),
    NO_BRANCH_BINARY_WALKS: ("does not split into walks",),
    NO_BRANCH_TOGETHER: ("integral vertex and edge flows only together",),
}
# The refusal of the README's table for duals of the master LP beyond the pricing integers. The model
# alone does not tell whether its duals pass that range, so the property tests count it as a fault;
# the long run (bench/property_run.py) counts it apart, as a documented refusal.
PRICING_SCALE_TEXT = "ValueError: Cost or dual cannot be scaled to a pricing integer"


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
    coefficients and bounds the LP takes for infinite, bounds with lb above ub, and rows whose
    coefficients, scaled, the LP would drop or take for infinite or whose right-hand side it would
    take for infinite."""
    markers = []
    for kind, items in (("subproblem", model["subproblems"]), ("variable", model["variables"])):
        for i, item in enumerate(items):
            if abs(item["obj"]) >= LP_INFINITE:
                markers.append("the objective coefficient of %s %d is" % (kind, i))
            if item["lb"] >= LP_INFINITE:
                markers.append("%s %d has lower bound" % (kind, i))
            if item["ub"] <= -LP_INFINITE:
                markers.append("%s %d has upper bound" % (kind, i))
            # Refused where the item is added (Model.addVariable, Model.addSubproblem).
            if item["lb"] > item["ub"]:
                markers.append("%s %d has lb " % (kind, i))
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


def reach(graph, source, target):
    """(edges, vertices) that a walk of a subproblem from source to target can use, read from the graph
    alone, resources aside: an edge on a way from the source to the target that neither re-enters
    the source nor leaves the target, and the vertices such an edge leaves."""
    edges = [tuple(edge) for edge in graph["edges"]]
    usable = [e for e, (tail, head) in enumerate(edges) if head != source and tail != target]
    forward, backward = {source}, {target}
    for found, start, end in ((forward, 0, 1), (backward, 1, 0)):
        grown = True
        while grown:
            grown = False
            for e in usable:
                if edges[e][start] in found and edges[e][end] not in found:
                    found.add(edges[e][end])
                    grown = True
    used = {e for e in usable if edges[e][0] in forward and edges[e][1] in backward}
    return used, {edges[e][0] for e in used}


def _meets(first, second):
    return bool(first[0] & second[0]) or bool(first[1] & second[1])


def no_branch_causes(model):
    """The causes of the README's limit on branching that the model has (subproblems of upper bound
    0 carry no flow and count for none):

    - NO_BRANCH_CONTINUOUS: a graph carries an integer or binary subproblem and a continuous one whose
      reach meets the integral one's (docs/numerics.md: the flows a continuous walk can reach are
      not branched on);
    - NO_BRANCH_TOGETHER: a graph carries two integer or binary subproblems whose reaches meet (their
      flows may be integral only together, and flows are branched on per graph);
    - NO_BRANCH_BINARY_WALKS: a binary subproblem may use two walks or more (bruteforce.subproblem_limit),
      so that its integral flow may split into no set of distinct walks."""
    causes = set()
    subproblems = [(k, s) for k, s in enumerate(model["subproblems"]) if s["ub"] > 0]
    reaches = {k: reach(model["graphs"][s["graph"]], s["source"], s["target"]) for k, s in subproblems}
    for k, s in subproblems:
        if s["domain"] == "C":
            continue
        if s["domain"] == "B" and bruteforce.subproblem_limit(model, k) >= 2:
            causes.add(NO_BRANCH_BINARY_WALKS)
        for j, t in subproblems:
            if j == k or t["graph"] != s["graph"] or not _meets(reaches[k], reaches[j]):
                continue
            causes.add(NO_BRANCH_CONTINUOUS if t["domain"] == "C" else NO_BRANCH_TOGETHER)
    return causes


def branching_may_end(model):
    """Whether the README's limit on branching can be met: the model has one of its causes (see
    no_branch_causes)."""
    return bool(no_branch_causes(model))


def edge_answers(model):
    """The edge endings of docs/numerics.md that a feasible model may meet, as answers
    (property_models.check accepts them): each only where the model has what it needs."""
    found = []
    if spans_toward_big(model):
        found.append((NUMERIC_EDGE,))
    found += [(cause,) for cause in sorted(no_branch_causes(model))]
    return found


def edge_ending_holds(answer, exception):
    """Whether a solve's exception text is the edge ending of an answer of edge_answers: the
    "numerically beyond" family by its texts, "No strong branch candidate" only where its message
    names the answer's cause."""
    if not exception:
        return False
    if answer in NO_BRANCH_WORDS:
        return exception.startswith(NO_BRANCH_TEXT) and any(words in exception for words in NO_BRANCH_WORDS[answer])
    return exception.startswith(EDGE_TEXTS.get(answer, ()))


EDGE_TEXTS = {NUMERIC_EDGE: NUMERIC_TEXTS, NO_BRANCH_EDGE: (NO_BRANCH_TEXT,),
              **{cause: (NO_BRANCH_TEXT,) for cause in NO_BRANCH_WORDS}}


# The pricing integers' range at the least factor a pricing call may choose (1): an edge reduced cost
# beyond it, or one that is not finite, is refused (docs/numerics.md, "Costs, duals and pricing").
PRICING_LIMIT = 2.0 ** 53
# What a unit of a row's violation costs in phase I at most (its big-M weight), and the factor of that
# weight over the costliest column: an LP of the model holds no column cost beyond these.
PHASE_ONE_MAX_WEIGHT = 1e9
PHASE_ONE_WEIGHT_FACTOR = 1e6  # the first weight (1e3) raised once (by 1e3)


def _refused_value(exception):
    """The value a pricing-integer refusal names (the message ends with it), or None."""
    try:
        return float(exception[len(PRICING_SCALE_TEXT):].lstrip(": ").split()[0])
    except (IndexError, ValueError):
        return None


def pricing_dual_reach(model):
    """How large an edge reduced cost of the model's LPs can grow, to first order: the largest cost an
    LP of it holds (a column's, or phase I's weight on a unit of violation) times the span of its
    row coefficients (like terms summed; the 1 of a subproblem's total counted), the size of a dual
    that one row's small coefficient puts on another's large one."""
    costs = [abs(c) for graph in model["graphs"] for c in graph["costs"]]
    costs += [abs(item["obj"]) for item in model["subproblems"] + model["variables"]]
    largest = max([c for c in costs if math.isfinite(c)], default=0.0)
    weight = min(PHASE_ONE_MAX_WEIGHT, PHASE_ONE_WEIGHT_FACTOR * max(1.0, largest))
    magnitudes = [1.0] + [abs(c) for row in model["rows"] for c in row_items(row).values()]
    return max(largest, weight) * max(magnitudes) / min(magnitudes)


def usable_item_terms(model):
    """Whether a row has a vertex or edge term on an item that some walk can use (reach): the duals
    of other rows (on subproblem totals, on master variables alone) never enter an edge's reduced
    cost."""
    reaches = [reach(model["graphs"][s["graph"]], s["source"], s["target"]) + (s["graph"],)
               for s in model["subproblems"] if s["ub"] > 0]
    for row in model["rows"]:
        for item in row_items(row):
            if item[0] == "e" and any(g == item[1] and item[2] in edges for edges, _, g in reaches):
                return True
            if item[0] == "v" and any(g == item[1] and item[2] in vertices for _, vertices, g in reaches):
                return True
    return False


def pricing_refusal_cause(model, exception):
    """Whether the model (as handed to the solver) has what docs/numerics.md ties the pricing-integer
    refusal to, and the message names it: a value beyond PRICING_LIMIT or not finite, a vertex or
    edge term that some walk can use, and numbers whose duals can reach that range there
    (pricing_dual_reach)."""
    if not exception or not exception.startswith(PRICING_SCALE_TEXT):
        return False
    value = _refused_value(exception)
    if value is None or (math.isfinite(value) and abs(value) <= PRICING_LIMIT):
        return False
    return usable_item_terms(model) and pricing_dual_reach(model) >= PRICING_LIMIT


def documented_refusal(model, result):
    """The documented refusal (PRICING_SCALE_TEXT) that a solve's record ended with where the model
    (as handed to the solver) has its cause (pricing_refusal_cause), or None. Not an answer of the
    property tests' oracle (the model does not tell whether its duals pass the range); the long run
    counts it apart from faults."""
    exception = result.get("exception") or ""
    if pricing_refusal_cause(model, exception):
        return "refused: cost or dual beyond pricing integers"
    return None
