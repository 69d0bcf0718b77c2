"""Brute-force answers for small models, computed without the solver: random acyclic graphs, the best
partition of customers into routes (whose walks come from walk_rules.py), VRPTW optima, and integer
master solutions."""

import itertools
import math
import random

import walk_rules


def path_cost(costs, path):
    return sum(costs[i] for i in path)


def random_dag(seed, vertices, density=0.5, cost_range=(1, 20)):
    """A random DAG over 0..vertices-1 (edges only from lower to higher ids) with integer costs; the
    chain 0->1->...->n-1 is always present so that the last vertex is reachable."""
    rng = random.Random(seed)
    edges = []
    for tail in range(vertices):
        for head in range(tail + 1, vertices):
            if head == tail + 1 or rng.random() < density:
                edges.append((tail, head))
    costs = [float(rng.randint(*cost_range)) for _ in edges]
    return rng, edges, costs


def best_partition(customers, routes, max_routes):
    """Cheapest set of routes (each a (cost, frozenset of customers)) covering every customer exactly
    once with at most max_routes routes: (cost, number of routes), or None."""
    full = frozenset(customers)
    order = sorted(customers)
    by_first = {}
    for cost, covered in routes:
        by_first.setdefault(min(covered), []).append((cost, covered))
    memo = {}

    def front(covered):
        """Pareto front of (cost, routes) over the ways to cover the rest, always covering the smallest
        uncovered customer next (by a route whose smallest customer it is)."""
        if covered == full:
            return [(0.0, 0)]
        if covered in memo:
            return memo[covered]
        first = next(c for c in order if c not in covered)
        options = []
        for cost, route in by_first.get(first, []):
            if not route & covered:
                options.extend((cost + rest, count + 1) for rest, count in front(covered | route))
        options.sort()
        result = []
        for cost, count in options:
            if not result or count < result[-1][1]:
                result.append((cost, count))
        memo[covered] = result
        return result

    candidates = [option for option in front(frozenset()) if option[1] <= max_routes]
    return min(candidates) if candidates else None


def integer_assignments(bounds):
    """Every integer point of a box given as [(lb, ub), ...]."""
    ranges = [range(int(math.ceil(lb)), int(math.floor(ub)) + 1) for lb, ub in bounds]
    return itertools.product(*ranges)


def vrptw_optimum(instance):
    """(cost, number of routes) of the best VRPTW plan, by enumeration of every feasible route over the
    complete graph (the depot as vertex 0 and as vertex n + 1), with the literature's conventions
    computed here: distance floor(10 d) / 10, times scaled by 10, waiting allowed. Only simple routes
    count: one that visits a customer twice covers it twice."""
    n = instance.customers
    nodes = list(instance.nodes) + [instance.nodes[0]]
    arcs = [(i, j) for i in range(n + 1) for j in range(1, n + 2) if i != j and (i, j) != (0, n + 1)]

    def tenths(i, j):
        return math.floor(10 * math.hypot(nodes[i].x - nodes[j].x, nodes[i].y - nodes[j].y))

    costs = [tenths(i, j) / 10 for i, j in arcs]
    load = ("V", [node.demand for node in nodes[:-1]] + [0], "G", None, instance.capacity)
    time = ("E", [nodes[i].service * 10 + tenths(i, j) for i, j in arcs], "V", [node.ready * 10 for node in nodes],
            [node.due * 10 for node in nodes])
    paths = walk_rules.enumerate_walks(arcs, 0, n + 1, [load, time], simple=True)
    routes = [(path_cost(costs, p), frozenset(arcs[i][1] for i in p[:-1])) for p in paths]
    return best_partition(range(1, n + 1), routes, instance.vehicles)
