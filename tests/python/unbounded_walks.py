"""The family of binary subproblems with no upper bound on graphs with zero-cost cycles, and its
oracle: such a subproblem has endlessly many distinct walks, and where a walk of negative cost can go
round a cycle that costs nothing, changes no bounded resource and that no row limits, the model is
unbounded. Beside it, the family whose walks meet a row with master variables, which may pay for
them: then the walks' cost and that of the variables they need decide."""

import math
import random
from fractions import Fraction

import bruteforce
import walk_rules
from model_families import graph_terms, two_way_edges

UNBOUNDED_BINARY_WALKS = "unbounded binary walks"


def draw_unbounded_binary_walks(seed, draw_settings):
    """A binary subproblem with no upper bound and a negative objective on a graph whose edges run
    both ways (so it has cycles) at integer costs of at least 0, many of them 0; a resource-free
    graph, or one with a resource that nothing consumes, or one that every edge consumes (then the
    walks are finitely many). Beside it, now and then, a row (lazy or not) that limits the flow
    through one vertex or edge to 0 or 1, or the number of walks; a graph without resources gets only
    rows that the sign test accepts. Deterministic per seed; the oracle is
    unbounded_binary_walks_optimum; a model it cannot answer (too many walks) is drawn again. The
    solver settings come from draw_settings(rng)."""
    for attempt in range(50):
        model = _draw_unbounded_binary_walks(random.Random("unbounded binary walks %d %d" % (seed, attempt)),
                                             draw_settings)
        model["seed"] = seed
        try:
            unbounded_binary_walks_optimum(model)
        except (bruteforce.OracleLimit, walk_rules.WalkLimit):
            continue
        return model
    raise RuntimeError("no model drawn for seed %d" % seed)


def _draw_unbounded_binary_walks(rng, draw_settings):
    model, kind = _draw_walk_graph(rng, draw_settings)
    model["family"] = UNBOUNDED_BINARY_WALKS
    limit = rng.choice(["none", "flow", "flow", "total"])
    lazy = rng.random() < 0.3
    if limit == "flow":
        item = rng.choice(graph_terms(model, 0))
        model["rows"].append({"terms": [list(item) + [1.0]], "sense": "<=", "rhs": float(rng.randint(0, 1)),
                              "lazy": lazy})
    elif limit == "total":
        model["rows"].append({"terms": [["s", 0, 1.0]], "sense": "<=", "rhs": float(rng.randint(1, 3)), "lazy": lazy})
    model["traits"] = [kind, limit]
    return model


def _draw_walk_graph(rng, draw_settings):
    """The graph and the binary subproblem of the families here, without rows, and the kind of its
    resource."""
    n = rng.randint(4, 6)
    edges = two_way_edges(rng, n)
    costs = [float(rng.choice([0, 0, 0, 0, 1, 2])) for _ in edges]
    kind = rng.choice(["none", "none", "nothing consumed", "grows"])
    resources = []
    if kind == "nothing consumed":
        resources.append(["E", [0] * len(edges), "G", rng.randint(0, 3)])
    elif kind == "grows":
        resources.append(["E", [rng.randint(1, 2) for _ in edges], "G", rng.randint(2, 5)])
    source, target = rng.sample(range(n), 2)
    model = {"graphs": [{"n": n, "edges": [list(e) for e in edges], "costs": costs, "resources": resources}],
             "subproblems": [{"graph": 0, "source": source, "target": target, "obj": float(rng.choice([-3, -3, -2, -1])),
                              "lb": 0.0, "ub": math.inf, "domain": "B"}],
             "variables": [], "rows": [], "settings": draw_settings(rng), "traits": []}
    return model, kind


def _walk_graph_without(model, row):
    """The edges of the model's graph that a walk may use without meeting the flow row (all of them
    without one): a walk that leaves a limited vertex or uses a limited edge meets it."""
    graph = model["graphs"][0]
    if row is None:
        return set(range(len(graph["edges"])))
    term = row["terms"][0]
    if term[0] == "e":
        return {e for e in range(len(graph["edges"])) if e != term[2]}
    return {e for e, (tail, _) in enumerate(graph["edges"]) if tail != term[2]}


def _shortest(graph, usable, start, allowed_vertex):
    """Least costs from start over the usable edges whose heads satisfy allowed_vertex (costs are at
    least 0: Bellman-Ford rounds suffice for these small graphs)."""
    distance = {start: 0.0}
    for _ in range(graph["n"]):
        for e in usable:
            tail, head = graph["edges"][e]
            if tail in distance and allowed_vertex(head):
                candidate = distance[tail] + graph["costs"][e]
                if candidate < distance.get(head, math.inf):
                    distance[head] = candidate
    return distance


def unbounded_binary_walks_optimum(model):
    """The answer for a model of draw_unbounded_binary_walks, worked out apart from the solver.

    With finitely many walks (a resource that every edge consumes), or a row on the number of walks,
    the plain oracle knows it (bruteforce.optimum). Otherwise let U be the edges that a walk may use
    without meeting the flow row (all edges without one). The model is unbounded exactly when some
    vertex u other than the source s and target t lies on a cycle of cost 0 over U that avoids s and
    t and the least cost of reaching u from s over U (not entering s or t) plus that of reaching t
    from u over U (not entering s, stopping at t) plus the objective is below 0: then the walks that
    go round that cycle k times are distinct, each of that negative cost and outside the row. If
    endlessly many walks were of negative cost, one of them would hold a closed part of cost 0 (costs
    are integers, so it has at most two edges of positive cost), which gives such a u. Otherwise the
    walks of negative cost that avoid the row have no closed part of cost 0, so at most two edges of
    positive cost and three simple stretches of cost 0: fewer than 3n edges; a row of right-hand side
    0 admits no walk that meets it, one of 1 admits one walk that meets it once, of which the
    cheapest has a simple stretch on each side of the meeting, fewer than 3n edges too. With a lower
    bound of 0, an optimum uses the walks of negative cost only, so the walks of fewer than 3n edges
    hold one."""
    graph = model["graphs"][0]
    sub = model["subproblems"][0]
    s, t = sub["source"], sub["target"]
    edges = [tuple(e) for e in graph["edges"]]
    flow_rows = [row for row in model["rows"] if row["terms"][0][0] in "ve"]
    if not walk_rules.endless_walks(edges, s, t, graph["resources"]) or not flow_rows and model["rows"]:
        return bruteforce.optimum(model)
    usable = _walk_graph_without(model, flow_rows[0] if flow_rows else None)
    inner = [e for e in usable if graph["costs"][e] == 0 and s not in edges[e] and t not in edges[e]]
    to_u = _shortest(graph, usable, s, lambda v: v != s and v != t)
    for u in range(graph["n"]):
        if u in (s, t) or u not in to_u:
            continue
        on_free_cycle = any(edges[e][1] == u and edges[e][0] in _shortest(graph, inner, u, lambda v: True)
                            for e in inner)
        from_u = _shortest(graph, [e for e in usable if edges[e][0] != t], u, lambda v: v != s)
        if on_free_cycle and t in from_u and to_u[u] + from_u[t] + sub["obj"] < 0:
            return ("unbounded",)
    walks = [tuple(w) for w in walk_rules.enumerate_walks(edges, s, t, graph["resources"],
                                                          max_edges=3 * graph["n"] - 1, limit=150)]
    return bruteforce.optimum(model, lambda g, source, target: walks)


# ----------------------------------------------------------------------------------------------------
# Walks paid for by master variables

PAID_BINARY_WALKS = "binary walks paid by master variables"
VARIABLE_COSTS = (-0.5, 0.0, 0.5, 0.5, 0.5, 1.0, 1.5, 2.0, 3.0)


def draw_paid_binary_walks(seed, draw_settings):
    """The graph and subproblem of draw_unbounded_binary_walks, and one or two master variables (Integer
    or Continuous, random costs, bounds finite or not on either side) in a row that counts the walks
    (by the subproblem's total or the flow out of its source, each walk once) against them: the
    walks more need some variables to rise or others to fall, `walks + sum(b_j * x_j) <= rhs` with
    b_j = +-1, written in either sense and times 1 or 2. Now and then a row capping a variable, and a
    row that keeps every walk off one vertex or edge; any row may be lazy. Deterministic per seed;
    the oracle is paid_binary_walks_optimum; a model it cannot answer is drawn again."""
    for attempt in range(50):
        model = _draw_paid_binary_walks(random.Random("paid binary walks %d %d" % (seed, attempt)), draw_settings)
        model["seed"] = seed
        try:
            paid_binary_walks_optimum(model)
        except (bruteforce.OracleLimit, walk_rules.WalkLimit):
            continue
        return model
    raise RuntimeError("no model drawn for seed %d" % seed)


def _draw_paid_binary_walks(rng, draw_settings):
    # Mostly a graph whose walks are endless, so that the variables decide.
    want_endless = rng.random() < 0.75
    for _ in range(20):
        model, kind = _draw_walk_graph(rng, draw_settings)
        graph, sub = model["graphs"][0], model["subproblems"][0]
        if not want_endless or walk_rules.endless_walks([tuple(e) for e in graph["edges"]], sub["source"],
                                                        sub["target"], graph["resources"]):
            break
    model["family"] = PAID_BINARY_WALKS
    source = model["subproblems"][0]["source"]
    for _ in range(rng.randint(1, 2)):
        lower = rng.choice([0.0, 0.0, -2.0, -math.inf])
        upper = rng.choice([math.inf, math.inf, 2.0, 4.0]) if lower > -math.inf else rng.choice([0.0, 3.0])
        # A variable without an upper bound costs at least 0, one without a lower bound at most 0:
        # else it would often be a ray alone.
        cost = rng.choice(VARIABLE_COSTS if upper < math.inf else VARIABLE_COSTS[1:])
        cost = -cost if lower == -math.inf else cost
        model["variables"].append({"obj": cost, "lb": lower, "ub": upper, "domain": rng.choice("IC")})
    counter = ["s", 0] if rng.random() < 0.5 else ["v", 0, source]
    signs = [float(rng.choice([-1, 1])) for _ in model["variables"]]
    first = model["variables"][0]
    if rng.random() < 0.8 and math.inf in (-first["lb"], first["ub"]):
        # Mostly a variable that can make room for walks without end: one that rises where it has
        # no upper bound, or falls where it has no lower bound.
        signs[0] = -1.0 if first["ub"] == math.inf else 1.0
    factor = float(rng.choice([1, 1, 2]))
    terms = [counter + [1.0]] + [["x", j, b] for j, b in enumerate(signs)]
    rhs = float(rng.randint(0, 2))
    if rng.random() < 0.5:
        row = {"terms": [t[:-1] + [factor * t[-1]] for t in terms], "sense": "<=", "rhs": factor * rhs}
    else:
        row = {"terms": [t[:-1] + [-factor * t[-1]] for t in terms], "sense": ">=", "rhs": -factor * rhs}
    model["rows"].append(dict(row, lazy=rng.random() < 0.3))
    traits = [kind, "total" if counter[0] == "s" else "source"]
    if rng.random() < 0.3:
        j = rng.randrange(len(model["variables"]))
        at_most = rng.random() < 0.5
        model["rows"].append({"terms": [["x", j, 1.0 if at_most else -1.0]], "sense": "<=",
                              "rhs": float(rng.randint(1, 4)) if at_most else 1.0, "lazy": rng.random() < 0.3})
        traits.append("cap")
    if rng.random() < 0.3:
        item = rng.choice(graph_terms(model, 0))
        model["rows"].append({"terms": [list(item) + [1.0]], "sense": "<=", "rhs": 0.0, "lazy": rng.random() < 0.3})
        traits.append("flow")
    model["traits"] = traits
    return model


def _moves(model, caps):
    """The directions in which each master variable can move without end, as (variable, +1 or -1):
    up where neither its upper bound nor a cap row bounds it, down likewise."""
    moves = []
    for j, var in enumerate(model["variables"]):
        upper = var["ub"] != math.inf or any(c[0] == j and c[1] > 0 for c in caps)
        lower = var["lb"] != -math.inf or any(c[0] == j and c[1] < 0 for c in caps)
        moves += ([(j, 1)] if not upper else []) + ([(j, -1)] if not lower else [])
    return moves


def walk_price(model, signs, caps):
    """("ray",) where the master variables alone have a direction that keeps the counting row
    (sum(b_j * x_j) <= ...) and the caps at a falling cost; else the least cost per walk of moving
    them so that the row keeps one walk more, exactly (math.inf where no move does). The cone of
    moves is small: its least cost over the half-space `relief >= 1` is at a single move, and a
    falling cost without end is along a single move or a pair of moves whose row changes cancel."""
    costs = [Fraction(repr(float(var["obj"]))) for var in model["variables"]]
    moves = [(costs[j] * d, signs[j] * d) for j, d in _moves(model, caps)]  # (cost, change of the row)
    for cost, change in moves:
        if change <= 0 and cost < 0:
            return ("ray",)
    for cost_up, change_up in moves:
        for cost_down, change_down in moves:
            if change_up > 0 > change_down and cost_up * -change_down + cost_down * change_up < 0:
                return ("ray",)
    prices = [cost / -change for cost, change in moves if change < 0]
    return min(prices) if prices else math.inf


def _rows_of_paid_model(model):
    """(signs b_j, rhs) of the counting row in the form walks + sum(b_j * x_j) <= rhs, the caps as
    (variable, +1 for an at-most cap / -1 for an at-least one, bound), and the flow row or None."""
    counting, caps, flow = None, [], None
    for row in model["rows"]:
        kinds = {t[0] for t in row["terms"]}
        if "x" in kinds and kinds != {"x"}:
            counting = row
        elif kinds == {"x"}:
            (_, j, a), = row["terms"]
            caps.append((j, 1 if a > 0 else -1, row["rhs"] / a))
        else:
            flow = row
    flip = 1 if counting["sense"] == "<=" else -1
    factor = flip * counting["terms"][0][-1]
    signs = [0] * len(model["variables"])
    for term in counting["terms"][1:]:
        signs[term[1]] = Fraction(repr(flip * term[2])) / Fraction(repr(factor))
    return signs, Fraction(repr(flip * counting["rhs"])) / Fraction(repr(factor)), caps, flow


def _variables_cost(model, signs, rhs, caps, walks):
    """The least cost of the master variables where `walks` walks are taken: an exact MIP over them
    alone (a variable without a lower bound enters negated), or its verdict."""
    costs, lower, upper, integer = [], [], [], set()
    negated = [var["lb"] == -math.inf for var in model["variables"]]
    for j, var in enumerate(model["variables"]):
        sign = -1 if negated[j] else 1
        costs.append(sign * var["obj"])
        low, up = (-var["ub"], math.inf) if negated[j] else (var["lb"], var["ub"])
        lower.append(low)
        upper.append(up)
        if var["domain"] != "C":
            integer.add(j)
    rows = [({j: sign * (-1 if negated[j] else 1) for j, sign in enumerate(signs) if sign != 0}, "<=", rhs - walks)]
    rows += [({j: direction * (-1 if negated[j] else 1)}, "<=", direction * bound) for j, direction, bound in caps]
    return bruteforce.solve_mip(costs, lower, upper, rows, integer, exact=True)


def paid_binary_walks_optimum(model):
    """The answer for a model of draw_paid_binary_walks, worked out apart from the solver.

    The counting row sees every walk once and only penalises walks, so the least cost of the master
    variables g(N) at N walks does not fall as N grows, and an optimum takes only walks of negative
    cost (the cheapest N of them, for its N). With walks w the edges that keep off the flow row (U,
    as in unbounded_binary_walks_optimum), let c* be the least cost that endlessly many walks over U
    share: the least cost of a walk through a vertex u on a cycle of cost 0 over U that avoids the
    source and target (costs are integers of at least 0). Walks cheaper than c* have no closed part
    of cost 0, so fewer than 3n edges. g is convex (the row and the caps have coefficients +-1 and
    integer bounds, so its LP has integral optima) with slope h per walk in the end: walk_price. The
    model is unbounded where the master variables alone are (and a point exists), or where
    c* + h < 0: N walks of cost c* and the moves cost N(c* + h) plus a constant. Otherwise the cost
    of N walks and their variables, F(N) + g(N), is convex in N and its least value is found by
    going up N until it rises."""
    graph = model["graphs"][0]
    sub = model["subproblems"][0]
    s, t = sub["source"], sub["target"]
    edges = [tuple(e) for e in graph["edges"]]
    signs, rhs, caps, flow = _rows_of_paid_model(model)
    alone = _variables_cost(model, signs, rhs, caps, 0)
    if alone[0] != "optimal":
        return alone
    price = walk_price(model, signs, caps)
    if price == ("ray",):
        return ("unbounded",)
    usable = _walk_graph_without(model, flow)
    least_endless = math.inf
    if walk_rules.endless_walks(edges, s, t, graph["resources"]):
        inner = [e for e in usable if graph["costs"][e] == 0 and s not in edges[e] and t not in edges[e]]
        to_u = _shortest(graph, usable, s, lambda v: v != s and v != t)
        for u in range(graph["n"]):
            if u in (s, t) or u not in to_u:
                continue
            if not any(edges[e][1] == u and edges[e][0] in _shortest(graph, inner, u, lambda v: True) for e in inner):
                continue
            from_u = _shortest(graph, [e for e in usable if edges[e][0] != t], u, lambda v: v != s)
            if t in from_u:
                least_endless = min(least_endless, to_u[u] + from_u[t] + sub["obj"])
    if least_endless + price < 0:
        return ("unbounded",)
    usable_set = set(usable)
    cheaper = sorted(bruteforce.walk_cost(graph, w) + sub["obj"]
                     for w in walk_rules.enumerate_walks(edges, s, t, graph["resources"], max_edges=3 * graph["n"] - 1,
                                                         limit=150)
                     if set(w) <= usable_set and bruteforce.walk_cost(graph, w) + sub["obj"] < min(least_endless, 0))
    best, spent, previous = None, 0, alone[1]
    for walks in range(0, 200):
        if walks > 0:
            if walks <= len(cheaper):
                spent += cheaper[walks - 1]
            elif least_endless < 0:
                spent += least_endless
            else:
                break
            variables = _variables_cost(model, signs, rhs, caps, walks)
            if variables[0] != "optimal":
                break
            if walks > len(cheaper) and least_endless + variables[1] - previous >= 0:
                break
            previous = variables[1]
        total = spent + previous
        best = total if best is None else min(best, total)
    else:
        raise bruteforce.OracleLimit("too many walks")
    return ("optimal", float(best))
