"""Resource-free graphs whose reduced costs turn negative: negative edge costs on acyclic graphs, and
at-least rows on edges of two-way graphs (every edge on a cycle). Checked against enumeration."""

import random

import pytest

import zerbin
import oracle


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def new_model():
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    return m


@pytest.mark.parametrize("seed", range(20))
def test_negative_costs_on_an_acyclic_graph(seed):
    _, edges, costs = oracle.random_dag(seed, 7, cost_range=(-6, 9))
    best = min(oracle.path_cost(costs, p) for p in oracle.enumerate_paths(edges, 0, 6))
    m = new_model()
    g = m.addGraph(costs, edges)
    m.addSubproblem(g, 0, 6, 0.0, 1.0, 1.0, "B")
    assert m.solve()
    assert m.getSolution().cost == pytest.approx(best)


def walks(edges, source, target, max_edges):
    """Every walk source -> target of at most max_edges edges that never re-enters the source."""
    found = []
    stack = [(source, [])]
    while stack:
        vertex, walk = stack.pop()
        if vertex == target and walk:
            found.append(walk)
        if len(walk) == max_edges:
            continue
        for index, (tail, head) in enumerate(edges):
            if tail == vertex and head != source:
                stack.append((head, walk + [index]))
    return found


@pytest.mark.parametrize("seed", range(25))
def test_at_least_rows_on_two_way_edges(seed):
    # A two-way ring with chords: two commodities, each edge used at least once by some path where
    # a row asks for it; the optimum may need a walk around a cycle.
    rng = random.Random(seed)
    n = 5
    edges = []
    for v in range(n):
        edges += [(v, (v + 1) % n), ((v + 1) % n, v)]
    edges.append((0, 2))
    costs = [float(rng.randint(1, 9)) for _ in edges]
    required = rng.sample(range(len(edges)), 2)
    commodities = [(0, 3), (1, 4)]
    options = [walks(edges, s, t, n) for s, t in commodities]
    best = None
    for first in options[0]:
        for second in options[1]:
            if all(e in first or e in second for e in required):
                cost = oracle.path_cost(costs, first) + oracle.path_cost(costs, second)
                best = cost if best is None else min(best, cost)
    m = new_model()
    g = m.addGraph(costs, edges)
    for s, t in commodities:
        m.addSubproblem(g, s, t, 0.0, 1.0, 1.0, "B")
    for e in required:
        m += g.edges[e] >= 1
    assert m.solve() == (best is not None)
    if best is not None:
        assert m.getSolution().cost == pytest.approx(best)
