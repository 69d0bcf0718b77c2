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

- The walks of a subproblem on a graph with resources are those of walk_rules.py with closed ends
  (they never re-enter the source, stop at the first arrival at the target and may repeat other
  vertices, within every resource). One resource has strictly positive consumptions, so the walks
  are finite.
- On a resource-free graph the walks are the simple source-target paths (the generator keeps edge costs
  non-negative and lets rows only penalise flows there, so repeating a vertex never pays off).
- A master variable lies within its bounds, which may be negative; a binary one takes 0 or 1, so its
  bounds are intersected with [0, 1] (bounds that leave neither value make the model infeasible).
- A vertex term counts once for every edge of the walk that leaves the vertex (the source counts, the
  final target does not); an edge term once per occurrence of the edge; a subproblem term once per
  walk of the subproblem.
- The master is solved exactly over all walk columns: a dense two-phase simplex (Bland's rule) inside a
  depth-first branch and bound on the integer columns (integer master variables and the walks of
  integer or binary subproblems). A relaxation that is unbounded while an integer point exists makes
  the model unbounded.
"""

import math

import walk_rules

EPS = 1e-9
INTEGRALITY = 1e-6
MAX_WALKS = 400
MAX_NODES = 20000


class OracleLimit(Exception):
    """The model is too large for the oracle (too many walks or branch-and-bound nodes)."""


# ----------------------------------------------------------------------------------------------------
# Walks


def _check_finite(graph):
    """Raises ValueError unless a resource of the graph grows on every edge, which keeps walks finite."""
    for resource in graph["resources"]:
        if resource[2] not in ("G", "V"):
            raise ValueError("the oracle knows vertex and global bounds only")
    if not any(min(resource[1], default=1) > 0 for resource in graph["resources"]):
        raise ValueError("the oracle needs a resource with strictly positive consumptions")


def enumerate_walks(graph, source, target):
    """Every walk of a subproblem as a tuple of edge ids (see the module's rules)."""
    edges = [tuple(edge) for edge in graph["edges"]]
    try:
        if not graph["resources"]:
            found = walk_rules.enumerate_walks(edges, source, target, simple=True, limit=MAX_WALKS)
        else:
            _check_finite(graph)
            found = walk_rules.enumerate_walks(edges, source, target, graph["resources"], limit=MAX_WALKS)
    except walk_rules.WalkLimit as error:
        raise OracleLimit(str(error))
    return [tuple(walk) for walk in found]


def walk_is_feasible(graph, source, target, walk):
    """The edge list is a walk of the subproblem (resource rules for graphs with resources; any
    source-target walk for resource-free graphs)."""
    edges = [tuple(edge) for edge in graph["edges"]]
    resources = graph["resources"]
    return walk_rules.is_feasible(edges, list(walk), source, target, resources, closed_ends=bool(resources))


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


def solve_lp(costs, lower, upper, rows):
    """min costs.x subject to rows [(coefficients dict {column: a}, sense, rhs)] and lower <= x <= upper
    (lower finite, upper finite or math.inf). Returns ("optimal", value, x), ("infeasible",) or
    ("unbounded",)."""
    n = len(costs)
    constraints = []
    for coefficients, sense, rhs in rows:
        shifted = rhs - sum(a * lower[j] for j, a in coefficients.items())
        constraints.append((dict(coefficients), sense, shifted))
    for j in range(n):
        if upper[j] != math.inf:
            if upper[j] - lower[j] < -EPS:
                return ("infeasible",)
            constraints.append(({j: 1.0}, "<=", upper[j] - lower[j]))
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
        row = [0.0] * (width + 1)
        for j, a in coefficients.items():
            row[j] += a
        row[width] = rhs
        if sense == "<=":
            row[slack] = 1.0
            basis.append(slack)
            slack += 1
        else:
            if sense == ">=":
                row[slack] = -1.0
                slack += 1
            row[artificial] = 1.0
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
                if reduced < -EPS:
                    entering = j
                    break
            if entering < 0:
                return True
            best = None
            for i in range(m):
                a = tableau[i][entering]
                if a > EPS:
                    ratio = tableau[i][width] / a
                    key = (ratio, basis[i])
                    if best is None or key[0] < best[0] - EPS or (abs(key[0] - best[0]) <= EPS and key[1] < best[1]):
                        best = (ratio, basis[i], i)
            if best is None:
                return False
            pivot(best[2], entering)

    if artificials:
        phase_one = [1.0 if j in artificials else 0.0 for j in range(width)]
        run(phase_one, [True] * width)
        infeasibility = sum(tableau[i][width] for i in range(m) if basis[i] in artificials)
        if infeasibility > 1e-7:
            return ("infeasible",)
        # Drive artificials at level zero out of the basis, or drop their redundant rows.
        i = 0
        while i < m:
            if basis[i] in artificials:
                for j in range(n + num_slacks):
                    if abs(tableau[i][j]) > 1e-7 and j not in basis:
                        pivot(i, j)
                        break
                else:
                    del tableau[i]
                    del basis[i]
                    m -= 1
                    continue
            i += 1
    allowed = [j not in artificials for j in range(width)]
    objective = list(costs) + [0.0] * (width - n)
    if not run(objective, allowed):
        return ("unbounded",)
    x = [0.0] * n
    for i, b in enumerate(basis):
        if b < n:
            x[b] = tableau[i][width]
    x = [value + lower[j] for j, value in enumerate(x)]
    return ("optimal", sum(c * v for c, v in zip(costs, x)), x)


def solve_mip(costs, lower, upper, rows, integer):
    """Exact branch and bound over solve_lp. Returns ("optimal", value, x), ("infeasible",) or
    ("unbounded",)."""
    root = solve_lp(costs, lower, upper, rows)
    if root[0] == "infeasible":
        return root
    if root[0] == "unbounded":
        feasible = _branch_and_bound([0.0] * len(costs), lower, upper, rows, integer)
        return ("unbounded",) if feasible is not None else ("infeasible",)
    best = _branch_and_bound(costs, lower, upper, rows, integer)
    if best is None:
        return ("infeasible",)
    return ("optimal", best[0], best[1])


def _branch_and_bound(costs, lower, upper, rows, integer):
    best = [None]
    nodes = [0]
    stop_at_first = all(c == 0.0 for c in costs)

    def visit(lo, up):
        nodes[0] += 1
        if nodes[0] > MAX_NODES:
            raise OracleLimit("too many branch-and-bound nodes")
        result = solve_lp(costs, lo, up, rows)
        if result[0] != "optimal":
            return
        value, x = result[1], result[2]
        if best[0] is not None and value >= best[0][0] - 1e-7:
            return
        fractional = None
        for j in integer:
            distance = abs(x[j] - round(x[j]))
            if distance > INTEGRALITY and (fractional is None or distance > fractional[1]):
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
    enumerate_walks."""
    walks = walks or enumerate_walks
    columns = [("x", i, None) for i in range(len(model["variables"]))]
    for k, sub in enumerate(model["subproblems"]):
        graph = model["graphs"][sub["graph"]]
        for walk in walks(graph, sub["source"], sub["target"]):
            columns.append(("s", k, walk))
    return columns


def column_coefficient(model, column, term):
    kind, index, walk = column
    if kind == "x":
        return term[2] if term[0] == "x" and term[1] == index else 0.0
    return term_activity(model, index, walk, term)


def optimum(model, walks=None):
    """("optimal", value, {column: value}), ("infeasible",) or ("unbounded",). `walks` replaces the
    enumeration of a subproblem's walks (see master_columns)."""
    columns = master_columns(model, walks)
    costs, lower, upper, integer = [], [], [], set()
    for j, (kind, index, walk) in enumerate(columns):
        if kind == "x":
            var = model["variables"][index]
            costs.append(float(var["obj"]))
            low, up = variable_bounds(var)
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
            a = sum(column_coefficient(model, column, term) for term in row["terms"])
            if a != 0.0:
                coefficients[j] = a
        rows.append((coefficients, row["sense"], float(row["rhs"])))
    result = solve_mip(costs, lower, upper, rows, integer)
    if result[0] != "optimal":
        return result
    return ("optimal", result[1], {columns[j]: v for j, v in enumerate(result[2]) if abs(v) > 1e-9})
