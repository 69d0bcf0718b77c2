"""The family of binary subproblems with no upper bound on graphs with zero-cost cycles, and its
oracle: such a subproblem has endlessly many distinct walks, and where a walk of negative cost can go
round a cycle that costs nothing, changes no bounded resource and that no row limits, the model is
unbounded."""

import math
import random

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
             "variables": [], "rows": [], "settings": draw_settings(rng), "family": UNBOUNDED_BINARY_WALKS,
             "traits": []}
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
