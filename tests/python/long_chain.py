"""A model whose only path is long: one subproblem on a chain of n edges, with a load consumed on
vertices under a global bound and a time consumed on edges under vertex windows, and one row on the
middle vertex. Every step of a solve handles a path of n edges; its optimum is n."""

import zerbin


def long_chain_model(n):
    m = zerbin.Model()
    load = ("V", [1] * (n + 1), "G", 2 * n)
    time_use = ("E", [1] * n, "V", [0] * (n + 1), [10 * n] * (n + 1))
    g = m.addGraph([1.0] * n, [(v, v + 1) for v in range(n)], [load, time_use])
    m.addSubproblem(g, 0, n, 0.0, 0.0, 1.0, "I")
    m += g.vertices[n // 2] == 1
    return m


def resource_free_chain(costs):
    """One Integer subproblem in [1, 1] on the resource-free chain 0 -> 1 -> ... -> len(costs) with the
    given edge costs, no rows: its one path costs the sum of the edges."""
    n = len(costs)
    m = zerbin.Model()
    g = m.addGraph(list(costs), [(v, v + 1) for v in range(n)], [])
    m.addSubproblem(g, 0, n, 0.0, 1.0, 1.0, "I")
    return m
