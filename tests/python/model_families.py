"""The families of random models that the property test draws beside its plain models (see
property_models.py), each applied with a share of its own: binary subproblems that must use several
distinct walks of a resource-free graph with cycles, big-M rows that switch a binary variable on for a
flow, coefficients of 1e-9 to 1e-5 of their row's largest, scaled columns (a variable with
"scale": k, whose column the solver gets multiplied by 10^k), continuous columns with bounds down to
1e-300 beside coefficients up to 1e15, small terms beside big coefficients in feasible rows,
numeric extremes (big-M rows up to 1e12 in every sense, rows spanning 1e12 beside large values,
integer bounds near integers, items named twice in a row), integers rounded beside continuous columns
in rows that lose their small terms to presolve, and lazy big-M rows of 1e8 to 1e12 beside the
dive."""

import math

BINARY_WALKS_SHARE = 0.1
BIG_M_SHARE = 0.1
TINY_SHARE = 0.1
COLUMN_SCALING_SHARE = 0.1
NUMERIC_EXTREMES_SHARE = 0.1
TINY_COLUMNS_SHARE = 0.05
SMALL_BESIDE_BIG_SHARE = 0.05
ROUNDING_BESIDE_CONTINUOUS_SHARE = 0.05
LAZY_BIG_M_DIVE_SHARE = 0.05
# Coefficients below this magnitude are the tiny ones of their family; a row is read on its own scale
# however small they are.
TINY_COEFFICIENT = 1e-4


def graph_terms(model, graph_index):
    graph = model["graphs"][graph_index]
    return ([("v", graph_index, v) for v in range(graph["n"])] +
            [("e", graph_index, e) for e in range(len(graph["edges"]))])


def two_way_edges(rng, n, extra_both_ways=True):
    """A random tree-like skeleton on n vertices with edges both ways, and up to two more edges
    between random vertices, both ways or one way."""
    edges = []
    for v in range(1, n):
        u = rng.randrange(v)
        edges += [(u, v), (v, u)]
    for _ in range(rng.randint(0, 2)):
        u, v = rng.sample(range(n), 2)
        if (u, v) not in edges:
            edges += [(u, v), (v, u)] if extra_both_ways else [(u, v)]
    return edges


def draw_binary_walks(rng, settings):
    """A resource-free graph with cycles (edges both ways, costs that may be 0) on which a binary
    subproblem must use at least two distinct walks, its bound written as a bound or as a row, and
    now and then an integer subproblem beside it."""
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": settings}
    n = rng.randint(3, 6)
    edges = two_way_edges(rng, n, extra_both_ways=False)
    rng.shuffle(edges)
    model["graphs"].append({"n": n, "edges": [list(e) for e in edges], "resources": [],
                            "costs": [float(rng.choice([0, 0, 1, 2, 3, 5, 9])) for _ in edges]})
    source, target = rng.sample(range(n), 2)
    lb = rng.choice([2, 2, 3])
    ub = lb + rng.choice([0, 0, 1])
    if rng.random() < 0.3:
        # The bound as a row, whose right-hand side lies just beyond the integer it means.
        model["subproblems"].append({"graph": 0, "source": source, "target": target, "obj": float(rng.randint(-3, 3)),
                                     "lb": 0.0, "ub": math.inf, "domain": "B"})
        model["rows"].append({"terms": [["s", 0, -3.0]], "sense": "<=", "rhs": -3.0 * (lb - 1) - 0.999999,
                              "lazy": rng.random() < 0.3})
        model["rows"].append({"terms": [["s", 0, 1.0]], "sense": "<=", "rhs": float(ub), "lazy": rng.random() < 0.3})
    else:
        model["subproblems"].append({"graph": 0, "source": source, "target": target, "obj": float(rng.randint(-3, 3)),
                                     "lb": float(lb), "ub": float(ub), "domain": "B"})
    if rng.random() < 0.3:
        source, target = rng.sample(range(n), 2)
        model["subproblems"].append({"graph": 0, "source": source, "target": target, "obj": float(rng.randint(0, 3)),
                                     "lb": 1.0, "ub": 2.0, "domain": "I"})
    return model


def _flow_items(model):
    """The vertex and edge terms of the graphs that subproblems use."""
    items = []
    for g in sorted({s["graph"] for s in model["subproblems"]}):
        items += graph_terms(model, g)
    return items


def draw_transforms(rng, model):
    """Applies the families of the module that the draw picks to a general model with its rows;
    returns their names."""
    traits = []
    items = _flow_items(model)
    if rng.random() < BIG_M_SHARE and items:
        traits.append("big-M rows")
        for _ in range(rng.randint(1, 2)):
            model["variables"].append({"obj": float(rng.randint(1, 5)), "lb": 0.0, "ub": 1.0, "domain": "B"})
            y = len(model["variables"]) - 1
            big_m = float("%.2g" % 10 ** rng.uniform(3, 9))
            flow = list(rng.choice(items))
            if rng.random() < 0.5:
                row = {"terms": [["x", y, big_m], flow + [-1.0]], "sense": ">=", "rhs": 0.0}
            else:
                row = {"terms": [flow + [1.0], ["x", y, -big_m]], "sense": "<=", "rhs": 0.0}
            model["rows"].append(dict(row, lazy=rng.random() < 0.3))
    if rng.random() < TINY_SHARE and items:
        traits.append("tiny coefficients")
        inequalities = [row for row in model["rows"] if row["sense"] != "=="]
        for row in rng.sample(inequalities, min(len(inequalities), rng.randint(1, 2))):
            largest = max(abs(term[-1]) for term in row["terms"])
            row["terms"].append(list(rng.choice(items)) + [_tiny(rng, largest)])
        if rng.random() < 0.5:
            # A variable held at 0 that a row with a tiny flow term asks to cover the flow.
            model["variables"].append({"obj": 0.0, "lb": 0.0, "ub": 0.0, "domain": "C"})
            model["rows"].append({"terms": [["x", len(model["variables"]) - 1, 1.0],
                                            list(rng.choice(items)) + [-abs(_tiny(rng, 1.0))]],
                                  "sense": ">=", "rhs": 0.0, "lazy": False})
    if rng.random() < COLUMN_SCALING_SHARE:
        traits.append("column scaling")
        continuous = [var for var in model["variables"] if var["domain"] == "C"]
        if not continuous and model["rows"]:
            model["variables"].append({"obj": float(rng.randint(-2, 4)), "lb": 0.0, "ub": float(rng.randint(1, 4)),
                                       "domain": "C"})
            rng.choice(model["rows"])["terms"].append(["x", len(model["variables"]) - 1,
                                                       float(rng.choice([-3, -1, 1, 2]))])
            continuous = model["variables"][-1:]
        for var in continuous:
            var["scale"] = rng.choice([-3, -2, -1, 1, 2, 3, 4, 5, 6, 7])
    if rng.random() < TINY_COLUMNS_SHARE and items:
        traits.append("tiny columns")
        add_tiny_column(rng, model, list(rng.choice(items)))
    if rng.random() < SMALL_BESIDE_BIG_SHARE and items:
        traits.append("small beside big")
        add_small_beside_big(rng, model, list(rng.choice(items)), list(rng.choice(items)))
    if rng.random() < NUMERIC_EXTREMES_SHARE:
        traits += draw_numeric_extremes(rng, model)
    if rng.random() < ROUNDING_BESIDE_CONTINUOUS_SHARE:
        traits.append("rounding beside continuous columns")
        add_rounding_beside_continuous(rng, model)
    if rng.random() < LAZY_BIG_M_DIVE_SHARE:
        traits.append("lazy big-M rows beside the dive")
        add_lazy_big_m_rows(rng, model, _flow_items(model))
    return traits


def draw_numeric_extremes(rng, model):
    """Rows and bounds where the LP's tolerances can hide what the model says: big-M rows (M from 1e3
    to 1e12, at least, at most or equal with a slack, lazy or not) that switch a binary variable on for
    a flow or an integer variable; a row whose coefficients span up to 1e12 beside a row that forces a
    large value; integer bounds within 1e-4 (but not within 1e-6) of an integer; a row that names one
    of its items twice. Returns the names of what it added."""
    traits = []
    flows = _flow_items(model)
    resource_graphs = {g for g, graph in enumerate(model["graphs"]) if graph["resources"]}

    def new_variable(obj, lb, ub, domain):
        model["variables"].append({"obj": float(obj), "lb": float(lb), "ub": float(ub), "domain": domain})
        return len(model["variables"]) - 1

    if rng.random() < 0.6:
        traits.append("big-M rows to 1e12")
        for _ in range(rng.randint(1, 2)):
            y = new_variable(rng.randint(1, 5), 0, 1, "B")
            big_m = float("%.2g" % 10 ** rng.uniform(3, 12))
            sense = rng.choice(("<=", ">=", "=="))
            usable = [f for f in flows if sense != "==" or f[1] in resource_graphs]
            if usable and rng.random() < 0.6:
                item = list(rng.choice(usable))
            else:
                item = ["x", new_variable(rng.randint(-3, 1), 0, rng.randint(1, 3), "I")]
            if sense == ">=":
                terms = [["x", y, big_m], item + [-1.0]]
            elif sense == "<=":
                terms = [item + [1.0], ["x", y, -big_m]]
            else:
                slack = new_variable(0, 0, math.inf, "C")
                terms = [["x", y, big_m], item + [-1.0], ["x", slack, -1.0]]
            model["rows"].append({"terms": terms, "sense": sense, "rhs": 0.0, "lazy": rng.random() < 0.4})
    if rng.random() < 0.4:
        traits.append("rows spanning 1e12")
        # z (binary) or a large w covers the row; a second row ties w to a flow or an integer at a large
        # factor, so that w takes large values where it is used.
        z = new_variable(rng.randint(1, 6), 0, 1, "B")
        w = new_variable(rng.choice([0.001, 0.01]), 0, math.inf, "C")
        small, large = 10.0 ** -rng.randint(0, 4), 10.0 ** rng.randint(4, 8)
        model["rows"].append({"terms": [["x", z, large], ["x", w, small]], "sense": ">=", "rhs": large,
                              "lazy": rng.random() < 0.3})
        item = list(rng.choice(flows)) if flows and rng.random() < 0.5 else ["x", new_variable(1, 0, 2, "I")]
        if item[0] in "ve" and item[1] not in resource_graphs:
            item = ["x", new_variable(1, 0, 2, "I")]
        model["rows"].append({"terms": [["x", w, 1.0], item + [-10.0 ** rng.randint(2, 6)]], "sense": ">=",
                              "rhs": 0.0, "lazy": False})
    if rng.random() < 0.4:
        traits.append("integer bounds near integers")
        for _ in range(rng.randint(1, 2)):
            k = rng.randint(-1, 2)
            near = rng.choice([1e-6 * 1.5, 1e-5, 5e-5, 9.9e-5])
            lb = k + rng.choice([-near, near, 0.0])
            ub = k + rng.choice([0, 1]) + rng.choice([-near, near, 0.0])
            x = new_variable(rng.randint(-2, 2), lb, ub, "I")
            if model["rows"] and rng.random() < 0.5:
                rng.choice(model["rows"])["terms"].append(["x", x, float(rng.choice([-2, -1, 1, 2]))])
    if rng.random() < 0.4 and model["rows"]:
        traits.append("items named twice")
        for row in rng.sample(model["rows"], min(len(model["rows"]), rng.randint(1, 2))):
            term = rng.choice(row["terms"])
            share = rng.choice([0.25, 0.5, 0.75])
            # The same item in two terms of the same sign, summing to the coefficient it had.
            row["terms"].append(term[:-1] + [term[-1] * (1 - share)])
            term[-1] *= share
    return traits


def _rescale_factor(bound):
    """The power of two by which the solver rescales a continuous column whose largest bound magnitude
    is `bound` (1 where it does not)."""
    return 2.0 ** math.ceil(math.log2(bound)) if 0 < bound <= 1e-2 else 1.0


def add_tiny_column(rng, model, flow):
    """A continuous x in [0, b] of cost -1 to -3, b from 1e-2 down to 1e-300, that may cover a flow in
    flow - C*x - y <= 0 (C up to 1e15) instead of y >= 0 of cost 10. Where x, rescaled, would lie too
    far below the flow's 1 for the LP to take their row (the solver refuses such a row), x gets a row
    of its own, C*x >= C*b/2, beside its huge coefficient."""
    bound = float("%.2g" % 10 ** -rng.uniform(2, 300 if rng.random() < 0.5 else 16))
    big = float("%.2g" % 10 ** rng.uniform(0, 15))
    model["variables"].append({"obj": float(rng.randint(-3, -1)), "lb": 0.0, "ub": bound, "domain": "C"})
    x = len(model["variables"]) - 1
    lp_coefficient = big * _rescale_factor(bound)
    if lp_coefficient > 1e-28:
        model["variables"].append({"obj": 10.0, "lb": 0.0, "ub": math.inf, "domain": "C"})
        terms = [flow + [1.0], ["x", x, -big], ["x", x + 1, -1.0]]
        model["rows"].append({"terms": terms, "sense": "<=", "rhs": 0.0, "lazy": rng.random() < 0.3})
    else:
        model["rows"].append({"terms": [["x", x, big]], "sense": ">=", "rhs": big * bound / 2, "lazy": False})


def add_small_beside_big(rng, model, first, second):
    """small*first + c*second - c*x <= 0 and big*second - x <= 1 with x >= 0 of cost 1: a term of 1e-9
    to 1e-5 beside coefficients of 10 to 1e5 and 1e4 to 1e8. Always feasible (x covers both rows),
    though reaching feasibility takes x at about big times the flow."""
    small = float("%.2g" % 10 ** -rng.uniform(5, 9))
    big = float("%.2g" % 10 ** rng.uniform(4, 8))
    coefficient = rng.choice([10.0, 1e3, 1e5])
    model["variables"].append({"obj": 1.0, "lb": 0.0, "ub": math.inf, "domain": "C"})
    x = len(model["variables"]) - 1
    model["rows"].append({"terms": [first + [small], second + [coefficient], ["x", x, -coefficient]],
                          "sense": "<=", "rhs": 0.0, "lazy": rng.random() < 0.3})
    model["rows"].append({"terms": [second + [big], ["x", x, -1.0]], "sense": "<=", "rhs": 1.0, "lazy": False})


def _tiny(rng, largest):
    """A coefficient of 1e-9 to 1e-5 of the largest magnitude of its row, of either sign."""
    return rng.choice([-1.0, 1.0]) * float("%.2g" % (largest * 10 ** -rng.uniform(5, 9)))


def _dead_subproblem(rng, model):
    """A graph with a resource whose source has no outgoing edge and a subproblem on it: it has no walk,
    so presolve drops every row term on its items and rescales what the row has left. Returns the
    terms on its items (the subproblem and the vertices of the graph)."""
    model["graphs"].append({"n": 3, "edges": [[1, 2], [2, 1]], "costs": [1.0, 2.0],
                            "resources": [["E", [1, 1], "G", 2]]})
    g = len(model["graphs"]) - 1
    model["subproblems"].append({"graph": g, "source": 0, "target": 2, "obj": float(rng.randint(-3, 3)), "lb": 0.0,
                                 "ub": rng.choice([1.0, math.inf]), "domain": rng.choice("BIC")})
    return [["s", len(model["subproblems"]) - 1]] + [["v", g, v] for v in range(3)]


def add_rounding_beside_continuous(rng, model):
    """An Integer x that the LP can leave eps (2e-7 to 9e-7) below an integer k, in rows of coefficients
    1.3e4 to 1e6 that also weigh a continuous y and items without flow at 1e-3 to 1: either x of cost -1
    under a*x <= a*(k - eps) (optimum x = k - 1), or x of cost 10 held up by a*x >= a*(k - eps) beside
    c*x + b*y <= c*k + b*y0 with y in [-3, 3] of cost -1 (optimum x = k, y = y0). Rounding x to k
    breaks the row by a*eps, far more than 1e-6 on the scale the row was written in, but not on the
    scale presolve leaves it at once the items without flow are gone."""
    dead = _dead_subproblem(rng, model)
    k = rng.randint(1, 5)
    eps = rng.uniform(2e-7, 9e-7)

    def big():
        # Beyond bruteforce.EXACT_ABOVE: the oracle then reads x = k - eps as fractional, which its
        # floating-point integrality tolerance (1e-6) would not.
        return float("%.4g" % 10 ** rng.uniform(4.1, 6))

    def small_terms():
        return [item + [rng.choice([-1.0, 1.0]) * float("%.4g" % 10 ** -rng.uniform(0, 3))]
                for item in rng.sample(dead, rng.randint(1, 2))]

    if rng.random() < 0.4:
        model["variables"].append({"obj": -1.0, "lb": 0.0, "ub": rng.choice([math.inf, float(k + 2)]), "domain": "I"})
        x = len(model["variables"]) - 1
        a = big()
        model["rows"].append({"terms": [["x", x, a]] + small_terms(), "sense": "<=", "rhs": a * (k - eps),
                              "lazy": rng.random() < 0.3})
        return
    model["variables"].append({"obj": 10.0, "lb": 0.0, "ub": float(k + rng.randint(0, 2)), "domain": "I"})
    x = len(model["variables"]) - 1
    model["variables"].append({"obj": -1.0, "lb": -3.0, "ub": 3.0, "domain": "C"})
    y = x + 1
    a, c, b = big(), big(), big()
    y0 = round(rng.uniform(-2.5, 2.5), 3)
    model["rows"].append({"terms": [["x", x, a]] + small_terms(), "sense": ">=", "rhs": a * (k - eps), "lazy": False})
    model["rows"].append({"terms": [["x", x, c], ["x", y, b]] + small_terms(), "sense": "<=", "rhs": c * k + b * y0,
                          "lazy": rng.random() < 0.3})


def add_lazy_big_m_rows(rng, model, flows):
    """Lazy big-M rows beside the dive, M from 1e8 to 1e12: a free x of cost 1 under the lazy rows
    M*x - flow >= -1 and M*x >= -50 (a flow of the model, or an item without flow that presolve drops,
    the row then rescaled on M alone), so that the dive's LP without the first row stores x = -50 / M;
    Integer variables in big-M rows of 1e11 and 1e3 on flows for the dive to round; and a continuous
    subproblem without an upper bound whose walk costs -1, bounded only by the lazy row
    flow(source) - M*z <= 0 with z Integer in [0, 1] of cost 2."""
    big_m = rng.choice([1e8, 3e8, 1e9, 1e10, 1e12])
    items = flows + _dead_subproblem(rng, model)[1:]
    model["variables"].append({"obj": 1.0, "lb": -math.inf, "ub": math.inf, "domain": "C"})
    x = len(model["variables"]) - 1
    model["rows"].append({"terms": [["x", x, big_m], list(rng.choice(items)) + [-1.0]], "sense": ">=", "rhs": -1.0,
                          "lazy": True})
    model["rows"].append({"terms": [["x", x, big_m]], "sense": ">=", "rhs": -50.0, "lazy": True})
    # A switch at 0 beside one unit of flow breaks a row of 1e12 by exactly 1e-6 on its scale, which the
    # README's promise admits; 1e11 keeps the switch's answer decided.
    for switch in (1e11, 1e3):
        if flows:
            model["variables"].append({"obj": float(rng.randint(1, 5)), "lb": 0.0, "ub": 3.0, "domain": "I"})
            model["rows"].append({"terms": [["x", len(model["variables"]) - 1, switch],
                                            list(rng.choice(flows)) + [-1.0]],
                                  "sense": ">=", "rhs": 0.0, "lazy": rng.random() < 0.3})
    if rng.random() < 0.5:
        model["graphs"].append({"n": 2, "edges": [[1, 0]], "costs": [1.0], "resources": [["E", [1], "G", 5]]})
        model["subproblems"].append({"graph": len(model["graphs"]) - 1, "source": 1, "target": 0, "obj": -2.0,
                                     "lb": rng.choice([0.0, 2.0]), "ub": math.inf, "domain": "C"})
        model["variables"].append({"obj": 2.0, "lb": 0.0, "ub": 1.0, "domain": "I"})
        model["rows"].append({"terms": [["v", len(model["graphs"]) - 1, 1, 1.0],
                                        ["x", len(model["variables"]) - 1, -big_m]],
                              "sense": "<=", "rhs": 0.0, "lazy": True})
