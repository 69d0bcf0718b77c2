"""An independent oracle for small branch-and-price models, computed without the solver.

A model is a plain description (see property_models.py):

- graphs: {"n", "edges" [(tail, head)], "costs", "resources"}; a resource is the tuple handed to
  Model.addGraph: (consumption "V"/"E", consumption list, "V", lower list, upper list) or
  (consumption "V"/"E", consumption list, "G", capacity).
- subproblems: {"graph", "source", "target", "obj", "lb", "ub", "domain"}, domain "B", "I" or "C".
- variables: {"obj", "lb", "ub", "domain"}.
- rows: {"terms": [("x", var, coef) | ("s", sub, coef) | ("v", graph, vertex, coef) |
  ("e", graph, edge, coef)], "sense": "<=" / ">=" / "==", "rhs", "lazy"}.

Rules the oracle applies:

- The walks of a subproblem are those of walk_rules.py with closed ends, on every graph type: they
  leave the source and never re-enter it, stop at the first arrival at the target and may repeat
  other vertices (within every resource, on a graph with resources). Where the rules let a walk go
  round a cycle without end (walk_rules.endless_walks), the walks are endlessly many:
  - on a graph with resources the oracle gives up (OracleLimit);
  - on a resource-free graph it needs the flow of the graph to be limited only: edge costs of at
    least 0 and no row term that can reward the flow (see rewards_flow), as the solver requires of
    such graphs; otherwise its answer is ("refused",). Erasing the first loop that closes in a walk (see
    walk_rules.py) leaves a shorter walk under the same rules with one cycle less and edge counts at
    most the walk's, so no higher cost and no broken row, since both grow with the edge counts.
    An integer or continuous subproblem may use a walk as often as it likes: erasing the loops of
    every walk of an optimum one by one leaves an optimum on its paths (walks without cycles). A
    binary one uses distinct walks, at most ub of them: while an optimum uses a walk w whose first
    loop erased leaves a walk w' that it does not use in that subproblem, use w' for w; the cost
    does not rise, every row holds and the total length falls, so this ends, with an optimum in
    which each used walk with c cycles comes with the c shorter walks its loop erasure passes
    through, so c <= ub - 1. The oracle enumerates the walks with at most ub - 1 cycles for binary
    subproblems, the paths for the others.
- A master variable lies within its bounds, which may be negative, or infinite but for the lower bound of
  an integer variable (OracleLimit); a binary one takes 0 or 1, so its bounds are intersected with
  [0, 1] (bounds that leave neither value make the model infeasible).
- A vertex term counts once for every edge of the walk that leaves the vertex (the source counts, the
  final target does not); an edge term once per occurrence of the edge; a subproblem term once per
  walk of the subproblem.
- The master is solved exactly over all walk columns: a dense two-phase simplex (Bland's rule) inside a
  depth-first branch and bound on the integer columns (integer master variables and the walks of
  integer or binary subproblems). A relaxation that is unbounded while an integer point exists makes
  the model unbounded.
"""

import contextlib
import math
from fractions import Fraction

import walk_rules

EPS = 1e-9
INTEGRALITY = 1e-6
MAX_WALKS = 400
MAX_NODES = 20000


class OracleLimit(Exception):
    """The model is too large for the oracle (too many walks or branch-and-bound nodes)."""


# ----------------------------------------------------------------------------------------------------
# Walks


def _edges(graph):
    return [tuple(edge) for edge in graph["edges"]]


def endless(graph, source, target):
    """Whether the walks of a subproblem are endlessly many (see walk_rules.endless_walks)."""
    for resource in graph["resources"]:
        if resource[2] not in ("G", "V"):
            raise ValueError("the oracle knows vertex and global bounds only")
    return walk_rules.endless_walks(_edges(graph), source, target, graph["resources"])


def enumerate_walks(graph, source, target, distinct=1):
    """The walks of a subproblem that hold an optimum, as tuples of edge ids: every walk where they
    are finitely many, and on a resource-free graph with endless walks those with fewer cycles than
    `distinct`, the number of distinct walks the subproblem may use (see the module's rules; the
    caller checks that the graph's flow is limited only)."""
    max_cycles = None
    if endless(graph, source, target):
        if graph["resources"]:
            raise OracleLimit("walks without end on a graph with resources")
        if distinct == math.inf:
            raise OracleLimit("endlessly many distinct walks")
        max_cycles = int(distinct) - 1
    try:
        found = walk_rules.enumerate_walks(_edges(graph), source, target, graph["resources"],
                                           max_cycles=max_cycles, limit=MAX_WALKS)
    except walk_rules.WalkLimit as error:
        raise OracleLimit(str(error))
    return [tuple(walk) for walk in found]


def subproblem_limit(model, k):
    """The most walks subproblem k may use: its upper bound, or less where a row on its total alone
    (c * total <= rhs with c > 0, or >= with c < 0) says so."""
    limit = model["subproblems"][k]["ub"]
    for row in model["rows"]:
        if len(row["terms"]) == 1 and row["terms"][0][:2] in (["s", k], ("s", k)):
            c = row["terms"][0][2]
            if (c > 0 and row["sense"] in ("<=", "==")) or (c < 0 and row["sense"] in (">=", "==")):
                limit = min(limit, math.floor(row["rhs"] / c + 1e-9))
    return limit


def subproblem_walks(model, k):
    """enumerate_walks for subproblem k of the model: a binary subproblem may use as many distinct
    walks as subproblem_limit allows, any other one a single walk as often as it likes."""
    sub = model["subproblems"][k]
    return enumerate_walks(model["graphs"][sub["graph"]], sub["source"], sub["target"],
                           subproblem_limit(model, k) if sub["domain"] == "B" else 1)


def lowers_reduced_cost(coefficient, sense):
    """Whether a vertex or edge term can reward the flow through it: a positive one in an at-least
    row, a negative one in an at-most row, any in an equality row."""
    return sense == "==" or (coefficient > 0 and sense == ">=") or (coefficient < 0 and sense == "<=")


def graph_coefficients(row, g):
    """The row's coefficient of each vertex and edge of graph g it names, {(kind, item): coefficient},
    the terms on one item summed: a row means its sum, however its terms are listed."""
    summed = {}
    for term in row["terms"]:
        if term[0] in "ve" and term[1] == g:
            summed[(term[0], term[2])] = summed.get((term[0], term[2]), 0.0) + term[-1]
    return summed


def rewards_flow(model, g):
    """Whether a walk on graph g can get cheaper or satisfy a row better by a longer way: an edge cost
    below 0 or a vertex or edge of the graph whose coefficient in a row lowers a reduced cost."""
    if any(cost < 0 for cost in model["graphs"][g]["costs"]):
        return True
    return any(coefficient != 0 and lowers_reduced_cost(coefficient, row["sense"])
               for row in model["rows"] for coefficient in graph_coefficients(row, g).values())


def walk_is_feasible(graph, source, target, walk):
    """The edge list is a walk of the subproblem under the rules."""
    return walk_rules.is_feasible(_edges(graph), list(walk), source, target, graph["resources"])


def walk_cost(graph, walk):
    return sum(graph["costs"][e] for e in walk)


def term_activity(model, sub_index, walk, term):
    """Coefficient of one walk of a subproblem in one row term."""
    sub = model["subproblems"][sub_index]
    kind = term[0]
    if kind == "s":
        return term[2] if term[1] == sub_index else 0.0
    if kind == "x":
        return 0.0
    graph_index = term[1]
    if graph_index != sub["graph"]:
        return 0.0
    edges = model["graphs"][graph_index]["edges"]
    if kind == "v":
        return term[3] * sum(1 for e in walk if edges[e][0] == term[2])
    return term[3] * sum(1 for e in walk if e == term[2])


# ----------------------------------------------------------------------------------------------------
# Linear programs


def _exact(value):
    """The number as written (the float's shortest decimal form) as a fraction; infinity stays."""
    return value if value in (math.inf, -math.inf) or isinstance(value, Fraction) else Fraction(repr(float(value)))


def _tolerances(exact):
    """(comparison, zero, integrality) tolerances: none in exact arithmetic."""
    return (0, 0, 0) if exact else (EPS, 1e-7, INTEGRALITY)


def solve_lp(costs, lower, upper, rows, exact=False):
    """min costs.x subject to rows [(coefficients dict {column: a}, sense, rhs)] and lower <= x <= upper
    (lower finite, upper finite or math.inf). Returns ("optimal", value, x), ("infeasible",) or
    ("unbounded",). In exact arithmetic (fractions, no tolerances) for models whose coefficients
    span magnitudes that floating point tolerances would blur."""
    eps, zero, _ = _tolerances(exact)
    one = Fraction(1) if exact else 1.0  # no float may enter the tableau in exact arithmetic
    if exact:
        costs, lower, upper = [_exact(c) for c in costs], [_exact(v) for v in lower], [_exact(v) for v in upper]
        rows = [({j: _exact(a) for j, a in coefficients.items()}, sense, _exact(rhs))
                for coefficients, sense, rhs in rows]
    n = len(costs)
    constraints = []
    for coefficients, sense, rhs in rows:
        shifted = rhs - sum(a * lower[j] for j, a in coefficients.items())
        constraints.append((dict(coefficients), sense, shifted))
    for j in range(n):
        if upper[j] != math.inf:
            if upper[j] - lower[j] < -eps:
                return ("infeasible",)
            constraints.append(({j: one}, "<=", upper[j] - lower[j]))
    # Columns: n structural, then one slack or surplus per inequality, then one artificial per row
    # that needs one.
    m = len(constraints)
    normalised = []
    for coefficients, sense, rhs in constraints:
        if rhs < 0:
            coefficients = {j: -a for j, a in coefficients.items()}
            rhs = -rhs
            sense = {"<=": ">=", ">=": "<=", "==": "=="}[sense]
        normalised.append((coefficients, sense, rhs))
    num_slacks = sum(1 for _, sense, _ in normalised if sense != "==")
    num_artificials = sum(1 for _, sense, _ in normalised if sense != "<=")
    width = n + num_slacks + num_artificials
    tableau = []
    basis = []
    slack = n
    artificial = n + num_slacks
    artificials = set()
    for coefficients, sense, rhs in normalised:
        row = [0 * one] * (width + 1)
        for j, a in coefficients.items():
            row[j] += a
        row[width] = rhs
        if sense == "<=":
            row[slack] = one
            basis.append(slack)
            slack += 1
        else:
            if sense == ">=":
                row[slack] = -one
                slack += 1
            row[artificial] = one
            basis.append(artificial)
            artificials.add(artificial)
            artificial += 1
        tableau.append(row)

    def pivot(r, e):
        pivot_row = tableau[r]
        factor = pivot_row[e]
        pivot_row = [a / factor for a in pivot_row]
        tableau[r] = pivot_row
        for i in range(m):
            if i != r:
                f = tableau[i][e]
                if f != 0.0:
                    tableau[i] = [a - f * b for a, b in zip(tableau[i], pivot_row)]
        basis[r] = e

    def run(objective, allowed):
        """Primal simplex on the current basis; objective is a list over columns. Returns False when
        unbounded."""
        while True:
            duals = [objective[b] for b in basis]
            in_basis = set(basis)
            entering = -1
            for j in range(width):
                if not allowed[j] or j in in_basis:
                    continue
                reduced = objective[j] - sum(d * tableau[i][j] for i, d in enumerate(duals) if d != 0.0)
                if reduced < -eps:
                    entering = j
                    break
            if entering < 0:
                return True
            best = None
            for i in range(m):
                a = tableau[i][entering]
                if a > eps:
                    ratio = tableau[i][width] / a
                    key = (ratio, basis[i])
                    if best is None or key[0] < best[0] - eps or (abs(key[0] - best[0]) <= eps and key[1] < best[1]):
                        best = (ratio, basis[i], i)
            if best is None:
                return False
            pivot(best[2], entering)

    if artificials:
        phase_one = [one if j in artificials else 0 * one for j in range(width)]
        run(phase_one, [True] * width)
        infeasibility = sum(tableau[i][width] for i in range(m) if basis[i] in artificials)
        if infeasibility > zero:
            return ("infeasible",)
        # Drive artificials at level zero out of the basis, or drop their redundant rows.
        i = 0
        while i < m:
            if basis[i] in artificials:
                for j in range(n + num_slacks):
                    if abs(tableau[i][j]) > zero and j not in basis:
                        pivot(i, j)
                        break
                else:
                    del tableau[i]
                    del basis[i]
                    m -= 1
                    continue
            i += 1
    allowed = [j not in artificials for j in range(width)]
    objective = list(costs) + [0 * one] * (width - n)
    if not run(objective, allowed):
        return ("unbounded",)
    x = [0 * one] * n
    for i, b in enumerate(basis):
        if b < n:
            x[b] = tableau[i][width]
    x = [value + lower[j] for j, value in enumerate(x)]
    return ("optimal", sum(c * v for c, v in zip(costs, x)), x)


def solve_mip(costs, lower, upper, rows, integer, exact=False):
    """Exact branch and bound over solve_lp. Returns ("optimal", value, x), ("infeasible",) or
    ("unbounded",)."""
    root = solve_lp(costs, lower, upper, rows, exact)
    if root[0] == "infeasible":
        return root
    if root[0] == "unbounded":
        feasible = _branch_and_bound([0.0] * len(costs), lower, upper, rows, integer, exact)
        return ("unbounded",) if feasible is not None else ("infeasible",)
    best = _branch_and_bound(costs, lower, upper, rows, integer, exact)
    if best is None:
        return ("infeasible",)
    return ("optimal", best[0], best[1])


def _branch_and_bound(costs, lower, upper, rows, integer, exact):
    eps, zero, integrality = _tolerances(exact)
    best = [None]
    nodes = [0]
    stop_at_first = all(c == 0.0 for c in costs)

    def visit(lo, up):
        nodes[0] += 1
        if nodes[0] > MAX_NODES:
            raise OracleLimit("too many branch-and-bound nodes")
        result = solve_lp(costs, lo, up, rows, exact)
        if result[0] != "optimal":
            return
        value, x = result[1], result[2]
        if best[0] is not None and value >= best[0][0] - zero:
            return
        fractional = None
        for j in integer:
            distance = abs(x[j] - round(x[j]))
            if distance > integrality and (fractional is None or distance > fractional[1]):
                fractional = (j, distance)
        if fractional is None:
            best[0] = (value, [round(v) if j in integer else v for j, v in enumerate(x)])
            return
        j = fractional[0]
        down, up_first = math.floor(x[j]), math.ceil(x[j])
        for side in (0, 1):
            new_lo, new_up = list(lo), list(up)
            if side == 0:
                new_up[j] = down
            else:
                new_lo[j] = up_first
            if new_lo[j] <= new_up[j]:
                visit(new_lo, new_up)
                if stop_at_first and best[0] is not None:
                    return

    visit(list(lower), list(upper))
    return best[0]


# ----------------------------------------------------------------------------------------------------
# The master over all walks


def variable_bounds(var):
    """(lower, upper) of a master variable: its own bounds, for a binary variable intersected with
    [0, 1]; lower > upper when no value is left."""
    lower, upper = float(var["lb"]), float(var["ub"])
    if var["domain"] == "B":
        lower, upper = max(lower, 0.0), min(upper, 1.0)
    return lower, upper


def master_columns(model, walks=None):
    """The columns of the full master: [(kind, index, walk)], kind "x" (master variable) or "s" (walk
    of subproblem index). `walks(graph, source, target)` lists the walks of a subproblem, by default
    subproblem_walks."""
    columns = [("x", i, None) for i in range(len(model["variables"]))]
    for k, sub in enumerate(model["subproblems"]):
        graph = model["graphs"][sub["graph"]]
        found = walks(graph, sub["source"], sub["target"]) if walks is not None else subproblem_walks(model, k)
        columns += [("s", k, walk) for walk in found]
    return columns


def unbounded_walks(model):
    """Whether a subproblem has walks without end on a resource-free graph whose flow may be rewarded
    (see the module's rules)."""
    return any(not model["graphs"][s["graph"]]["resources"] and rewards_flow(model, s["graph"])
               and endless(model["graphs"][s["graph"]], s["source"], s["target"]) for s in model["subproblems"])


# Magnitudes beyond which the master is solved in exact arithmetic: big-M rows and coefficients far
# below their row's largest would otherwise meet the simplex's tolerances.
EXACT_ABOVE = 1e4
EXACT_BELOW = 1e-3


def needs_exact(model):
    """Whether a number of the master (a coefficient, a right-hand side, a bound or a cost) is so large
    or so small that the master is solved in exact arithmetic, or a row names an item twice (its
    terms are summed as written: 0.1 + 0.2 - 0.3 is zero)."""
    if any(len({tuple(term[:-1]) for term in row["terms"]}) < len(row["terms"]) for row in model["rows"]):
        return True
    numbers = [term[-1] for row in model["rows"] for term in row["terms"]] + [row["rhs"] for row in model["rows"]]
    for item in model["variables"] + model["subproblems"]:
        numbers += [item["obj"], item["lb"], item["ub"]]
    numbers += [cost for graph in model["graphs"] for cost in graph["costs"]]
    return any(v != 0 and abs(v) != math.inf and not EXACT_BELOW <= abs(v) <= EXACT_ABOVE for v in numbers)


def _exact_rows(model):
    """The model with its row coefficients as fractions, so that the master's coefficients are summed
    exactly."""
    rows = [dict(row, terms=[list(term[:-1]) + [_exact(term[-1])] for term in row["terms"]]) for row in model["rows"]]
    return dict(model, rows=rows)


def column_coefficient(model, column, term):
    kind, index, walk = column
    if kind in ("x", "-x"):
        coefficient = term[2] if term[0] == "x" and term[1] == index else 0.0
        return coefficient if kind == "x" else -coefficient
    return term_activity(model, index, walk, term)


@contextlib.contextmanager
def exactly():
    """Within it, every optimum (and relaxation_unbounded) is computed in exact arithmetic unless the
    caller asks otherwise: for confirming an answer that floating point gave."""
    _ALWAYS_EXACT.append(True)
    try:
        yield
    finally:
        _ALWAYS_EXACT.pop()


_ALWAYS_EXACT = []


def optimum(model, walks=None, exact=None):
    """("optimal", value, {column: value}), ("infeasible",) or ("unbounded",); ("refused",) where
    unbounded_walks holds (the solver refuses such a graph, and the oracle has no answer for it).
    `walks` replaces the enumeration of a subproblem's walks (see master_columns); `exact` forces
    exact arithmetic (True) or floating point (False) instead of needs_exact's choice. In exact
    arithmetic a number is read as written (its shortest decimal form), a row's coefficient or
    right-hand side given as a fraction as that fraction (the exact value of a double, say)."""
    if walks is None and unbounded_walks(model):
        return ("refused",)
    columns, model, exact, (costs, lower, upper, rows, integer) = _master(model, walks, exact)
    result = solve_mip(costs, lower, upper, rows, integer, exact)
    if result[0] != "optimal":
        return result
    values = {}
    for j, v in enumerate(result[2]):
        kind, index, walk = columns[j]
        key = ("x", index, None) if kind == "-x" else columns[j]
        values[key] = values.get(key, 0.0) + (-float(v) if kind == "-x" else float(v))
    return ("optimal", float(result[1]), {key: v for key, v in values.items() if abs(v) > 1e-9})


def relaxation_unbounded(model, walks=None, exact=None):
    """Whether the master's LP relaxation over all walk columns is unbounded (None where the oracle
    refuses the model, as optimum does)."""
    if walks is None and unbounded_walks(model):
        return None
    _, _, exact, (costs, lower, upper, rows, _) = _master(model, walks, exact)
    return solve_lp(costs, lower, upper, rows, exact)[0] == "unbounded"


def _master(model, walks, exact):
    """(columns, model, exact, (costs, lower, upper, rows, integer)): the master over all walk columns
    as handed to solve_mip, the model with exact row coefficients where exact arithmetic is chosen."""
    columns = master_columns(model, walks)
    # A continuous variable without a lower bound is the difference of two columns from 0 (the simplex
    # takes finite lower bounds): its own, up to its upper bound, less its negative part ("-x"). An
    # integer one would leave branch and bound endless pairs of parts to try.
    free = [i for i, var in enumerate(model["variables"]) if variable_bounds(var)[0] == -math.inf]
    if any(model["variables"][i]["domain"] != "C" for i in free):
        raise OracleLimit("an integer variable without a lower bound")
    columns += [("-x", i, None) for i in free]
    if exact is None:
        exact = True if _ALWAYS_EXACT else needs_exact(model)
    if exact:
        model = _exact_rows(model)
    costs, lower, upper, integer = [], [], [], set()
    for j, (kind, index, walk) in enumerate(columns):
        if kind in ("x", "-x"):
            var = model["variables"][index]
            low, up = variable_bounds(var)
            if low == -math.inf:
                low, up = (0.0, up) if kind == "x" else (0.0, math.inf)
            costs.append(float(var["obj"]) if kind == "x" else -float(var["obj"]))
            lower.append(low)
            upper.append(up)
            if var["domain"] in ("B", "I"):
                integer.add(j)
        else:
            sub = model["subproblems"][index]
            graph = model["graphs"][sub["graph"]]
            costs.append(walk_cost(graph, walk) + sub["obj"])
            lower.append(0.0)
            upper.append(1.0 if sub["domain"] == "B" else math.inf)
            if sub["domain"] in ("B", "I"):
                integer.add(j)
    rows = []
    for k, sub in enumerate(model["subproblems"]):
        members = {j: 1.0 for j, c in enumerate(columns) if c[0] == "s" and c[1] == k}
        rows.append((members, ">=", float(sub["lb"])))
        if sub["ub"] != math.inf:
            rows.append((members, "<=", float(sub["ub"])))
    for row in model["rows"]:
        coefficients = {}
        for j, column in enumerate(columns):
            # Zeros left out: a float 0.0 would turn an exact sum of fractions into a float.
            a = sum(c for c in (column_coefficient(model, column, term) for term in row["terms"]) if c != 0)
            if a != 0.0:
                coefficients[j] = a
        rhs = row["rhs"] if isinstance(row["rhs"], Fraction) else float(row["rhs"])
        rows.append((coefficients, row["sense"], rhs))
    return columns, model, exact, (costs, lower, upper, rows, integer)


