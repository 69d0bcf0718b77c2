"""Models whose integral solution is settled by searches as deep as the graph or the flow: what the
tests run under a small stack and bench/deep_search.py runs at full size."""

import math

import zerbin

# The binary-loops model of test_integral_flows.py: a Binary subproblem whose integral flow must be
# split into distinct walks that keep both resources; its optimum is 31.
LOOP_EDGES = [(1, 2), (2, 3), (3, 4), (2, 2), (3, 2)]
LOOP_COSTS = [9.0, 1.0, 0.0, 8.0, 2.0]
LOOP_EDGE_USE = [1, 1, 2, 1, 3]
LOOP_VERTEX_USE = [1, 1, 1, 2, 3]
LADDER_OPTIMUM = 31.0


def ladder_model(steps):
    """The binary-loops model with its edge 0 -> 1 (cost 0, resource use 0) replaced by a ladder
    0 -> 5 -> 6 -> ... -> 4+steps -> 1 of steps + 1 such edges, each also bridged by an edge of cost
    1000 to the vertex after next, so that nothing contracts the ladder into one edge. No optimal walk
    takes a bridge, so the optimum stays 31, and every walk of the split is as long as the ladder."""
    ladder = [0] + list(range(5, 5 + steps)) + [1]
    edges = LOOP_EDGES + list(zip(ladder, ladder[1:])) + list(zip(ladder, ladder[2:]))
    costs = LOOP_COSTS + [0.0] * (len(ladder) - 1) + [1000.0] * (len(ladder) - 2)
    edge_use = LOOP_EDGE_USE + [0] * (len(edges) - len(LOOP_EDGES))
    vertex_use = LOOP_VERTEX_USE + [0] * steps
    m = zerbin.Model()
    g = m.addGraph(costs, edges, [("V", vertex_use, "G", 8), ("E", edge_use, "G", 8)])
    m.addSubproblem(g, 0, 4, 0.0, 0.0, math.inf, "B")
    m += g.vertices[2] >= 3.177917
    return m


def repeated_path_model(copies):
    """One Integer subproblem on a single edge of cost 1 with at least `copies` paths: its
    integral solution repeats one path `copies` times, and its optimum is `copies`."""
    m = zerbin.Model()
    g = m.addGraph([1.0], [(0, 1)])
    m.addSubproblem(g, 0, 1, 0.0, float(copies), math.inf, "I")
    return m
