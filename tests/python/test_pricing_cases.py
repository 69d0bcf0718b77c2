"""Pricing cases found by users, each checked against a brute-force answer: windows that span the whole
32-bit range, graphs shared by several subproblems, and a routing model whose buckets far outnumber
its labels."""

import itertools
import random

import pytest

import zerbin

import bruteforce
import oracle
import walk_rules

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

INT_MIN, INT_MAX = -2147483648, 2147483647
TOLERANCE = 1e-6


def cheapest_walk(edges, costs, source, target, resources, visits=None, max_edges=12):
    """Least cost of a walk from source to target (vertices may repeat) that uses no edge into the
    source and none out of the target, keeps every resource within its bounds and, when `visits` is
    given, enters vertex `visits` at least once. None when there is no such walk."""
    walks = walk_rules.enumerate_walks(edges, source, target, resources, max_edges=max_edges)
    return min((sum(costs[e] for e in walk) for walk in walks
                if visits is None or any(edges[e][1] == visits for e in walk)), default=None)


# ----- a window over the whole 32-bit range -----

@pytest.mark.parametrize("lower", [INT_MIN, INT_MIN + 1, 0])
@pytest.mark.parametrize("upper", [INT_MAX, 100])
def test_window_over_the_whole_int_range_keeps_its_vertex(lower, upper):
    resources = [("E", [1, 1], "V", [0, lower, 0], [100, upper, 100]), ("V", [0, 1, 0], "G", 10)]
    edges = [(0, 1), (1, 2)]
    m = zerbin.Model()
    g = m.addGraph([1.0, 1.0], edges, resources)
    m.addSubproblem(g, 0, 2, 0.0, 0.0, 1.0, "I")
    m += g.vertices[1] == 1
    best = cheapest_walk(edges, [1.0, 1.0], 0, 2, resources, visits=1)
    assert best == 2.0
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(best, abs=TOLERANCE)


# ----- a shared graph prices the same paths as an owned one -----

# Resource layouts of one graph model (edge windows, vertex windows, the two-resource layouts).
LAYOUTS = {
    "edge windows": lambda n, m: [("E", [1] * m, "V", [0] * n, [5] * n)],
    "vertex windows": lambda n, m: [("V", [1] * n, "V", [0] * n, [5] * n)],
    "edge bound": lambda n, m: [("E", [1] * m, "G", 5)],
    "load and time windows": lambda n, m: [("V", [1] * n, "G", 5), ("E", [1] * m, "V", [0] * n, [100] * n)],
    "two edge windows": lambda n, m: [("E", [1] * m, "V", [0] * n, [5] * n), ("E", [1] * m, "V", [0] * n, [9] * n)],
}


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_an_unusable_second_subproblem_changes_nothing(layout):
    edges = [(0, 1), (1, 2), (2, 1)]
    costs = [1.0, 1.0, -5.0]
    resources = LAYOUTS[layout](3, len(edges))

    def solve(second):
        m = zerbin.Model()
        g = m.addGraph(costs, edges, resources)
        m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "B")
        if second:
            m.addSubproblem(g, 0, 2, 0.0, 0.0, 0.0, "B")  # can never be used
        assert m.solve() is True
        return m.getSolution().cost

    best = cheapest_walk(edges, costs, 0, 1, resources)
    assert best == 1.0
    assert solve(False) == pytest.approx(best, abs=TOLERANCE)
    assert solve(True) == pytest.approx(best, abs=TOLERANCE)


def random_model(rng, layout):
    """A small graph with edges in every direction (also into the source and out of the target),
    costs that make cycles attractive, and the resources of a layout with random consumptions."""
    n = rng.randint(4, 6)
    edges = [(u, v) for u, v in itertools.permutations(range(n), 2) if rng.random() < 0.55]
    if not edges:
        edges = [(0, n - 1)]
    costs = [float(rng.randint(-4, 8)) for _ in edges]
    resources = []
    for resource in LAYOUTS[layout](n, len(edges)):
        kind, consumption, bounds = resource[0], resource[1], resource[2]
        consumption = [rng.randint(1, 3) for _ in consumption]
        if bounds == "G":
            resources.append((kind, consumption, "G", rng.randint(3, 7)))
        else:
            lower = [rng.randint(0, 2) for _ in range(n)]
            upper = [rng.randint(3, 8) for _ in range(n)]
            lower[0] = 0
            resources.append((kind, consumption, "V", lower, upper))
    source, target = rng.sample(range(n), 2)
    visits = rng.choice([None] + [v for v in range(n) if v not in (source, target)])
    return n, edges, costs, resources, source, target, visits


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_random_models_alone_and_beside_an_unusable_subproblem_match_brute_force(layout):
    rng = random.Random(sorted(LAYOUTS).index(layout))
    checked = 0
    for _ in range(300):
        if checked == 20:
            break
        n, edges, costs, resources, source, target, visits = random_model(rng, layout)
        best = cheapest_walk(edges, costs, source, target, resources, visits)
        if best is None:
            continue
        other = rng.choice([(a, b) for a, b in itertools.permutations(range(n), 2) if (a, b) != (source, target)])
        for second in (False, True):
            m = zerbin.Model()
            g = m.addGraph(costs, edges, resources)
            m.addSubproblem(g, source, target, 0.0, 1.0, 1.0, "B")
            if second:
                m.addSubproblem(g, other[0], other[1], 0.0, 0.0, 0.0, "B")
            if visits is not None:
                m += g.vertices[visits] >= 1
            where = (edges, costs, resources, source, target, visits, second)
            assert m.solve() is True, where
            assert m.getSolution().cost == pytest.approx(best, abs=TOLERANCE), where
        checked += 1
    assert checked == 20


# ----- a cycle that consumes nothing but that no walk can use -----

def walks_of(edges, source, target, resources, max_edges=8):
    """Every walk from source to target of at most max_edges edges under the same rules as
    cheapest_walk (no edge into the source, none out of the target, resources within bounds)."""
    return walk_rules.enumerate_walks(edges, source, target, resources, max_edges=max_edges)


@pytest.mark.parametrize("last_edge", [(3, 0), (2, 0)])  # behind the first target / a dead end of it
@pytest.mark.parametrize("x_ub", [5.0, 1.0])
def test_a_cycle_no_walk_can_use_leaves_pricing_bounded(last_edge, x_ub):
    # The cycle 0 -> 1 -> 0 consumes nothing, and the row on edge 0 can make it negative; but a walk
    # of 2 -> 3 never reaches it and then 3, and a walk of 1 -> 0 would have to leave its target.
    edges = [(0, 1), (1, 0), (2, 3), last_edge]
    costs = [1.0] * 4
    resources = [("E", [0, 0, 3, 1], "G", 10)]
    subproblems = [(2, 3, range(0, 3)), (1, 0, range(1, 2))]
    options = []
    for source, target, counts in subproblems:
        listed = walks_of(edges, source, target, resources)
        options.append([choice for k in counts for choice in itertools.combinations_with_replacement(listed, k)])
    best = None
    for first, second in itertools.product(*options):
        chosen = first + second
        for x in range(int(x_ub) + 1):
            if sum(walk.count(0) for walk in chosen) + x >= 2:
                cost = sum(oracle.path_cost(costs, walk) for walk in chosen) + 10.0 * x
                best = cost if best is None else min(best, cost)
    m = zerbin.Model()
    g = m.addGraph(costs, edges, resources)
    for source, target, counts in subproblems:
        m.addSubproblem(g, source, target, 0.0, float(counts[0]), float(counts[-1]), "I")
    x = m.addVariable(10.0, 0.0, x_ub, "I")
    m += g.edges[0] + x >= 2
    assert m.solve() is (best is not None)
    if best is not None:
        assert m.getSolution().cost == pytest.approx(best, abs=TOLERANCE)


def random_shared_graph_with_a_free_cycle(rng):
    """A small graph shared by two or three subproblems, whose edges consume 1 to 2 of a global
    bound except the two-way pair u <-> v, which consumes nothing; an at-least row with a dear
    alternative (x) rewards the edge u -> v, so that the pair can turn into a cycle of negative
    reduced cost."""
    n = rng.randint(4, 6)
    u, v = rng.sample(range(n), 2)
    edges = [(u, v), (v, u)]
    edges += [(a, b) for a, b in itertools.permutations(range(n), 2) if (a, b) not in edges and rng.random() < 0.3]
    consumption = [0, 0] + [rng.randint(1, 2) for _ in edges[2:]]
    resources = [("E", consumption, "G", rng.randint(3, 5))]
    costs = [float(rng.randint(0, 4)) for _ in edges]
    subproblems = []
    for _ in range(rng.randint(2, 3)):
        source, target = rng.sample(range(n), 2)
        lb = rng.choice([0, 0, 1])
        subproblems.append((source, target, lb, rng.choice([lb, 1, 2])))
    return n, edges, costs, resources, subproblems


def closes_the_pair(edges, source, target):
    """Whether a walk from source to target that takes no edge into the source and none out of the
    target could run around the pair 0: u -> v, 1: v -> u, resources aside."""
    allowed = [(a, b) for a, b in edges if b != source and a != target]
    if edges[0] not in allowed or edges[1] not in allowed:
        return False

    def reached(start, step):
        seen, stack = {start}, [start]
        while stack:
            vertex = stack.pop()
            for a, b in allowed:
                nxt = step(a, b, vertex)
                if nxt is not None and nxt not in seen:
                    seen.add(nxt)
                    stack.append(nxt)
        return seen

    forward = reached(source, lambda a, b, vertex: b if a == vertex else None)
    backward = reached(target, lambda a, b, vertex: a if b == vertex else None)
    return edges[0][0] in forward and edges[0][0] in backward


def test_free_cycles_that_no_walk_can_use_leave_pricing_bounded():
    # Models where no walk of any subproblem can run around the pair u <-> v, since it would have to
    # enter its source or leave its target; the oracle enumerates every walk under the pricers' rules
    # and solves the master over them exactly (bruteforce.solve_mip).
    rng = random.Random(7)
    checked = 0
    for _ in range(2000):
        if checked == 40:
            break
        n, edges, costs, resources, subproblems = random_shared_graph_with_a_free_cycle(rng)
        if any(closes_the_pair(edges, s, t) for s, t, _, _ in subproblems):
            continue
        limit = (resources[0][3] + 1) * n + 2  # no walk without a free cycle is this long
        listed = [walks_of(edges, s, t, resources, limit) for s, t, _, _ in subproblems]
        assert not any(len(walk) == limit for walks in listed for walk in walks)
        if sum(len(walks) for walks in listed) > 60 or max(max(e) for e in edges) != n - 1:
            continue  # too many columns, or vertex n - 1 has no edge (the model would lack it)
        # Columns: every walk of every subproblem, then x; rows: the subproblem bounds and
        # edge(u -> v) + x >= 1.
        columns = [(k, walk) for k, walks in enumerate(listed) for walk in walks]
        obj = [oracle.path_cost(costs, walk) for _, walk in columns] + [10.0]
        rows = []
        for k, (_, _, lb, ub) in enumerate(subproblems):
            members = {j: 1.0 for j, (owner, _) in enumerate(columns) if owner == k}
            rows += [(members, ">=", float(lb)), (members, "<=", float(ub))]
        reward = {j: float(walk.count(0)) for j, (_, walk) in enumerate(columns) if 0 in walk}
        reward[len(columns)] = 1.0
        rows.append((reward, ">=", 1.0))
        expected = bruteforce.solve_mip(obj, [0.0] * len(obj), [2.0] * len(columns) + [1.0], rows,
                                        set(range(len(obj))))

        m = zerbin.Model()
        g = m.addGraph(costs, edges, resources)
        for source, target, lb, ub in subproblems:
            m.addSubproblem(g, source, target, 0.0, float(lb), float(ub), "I")
        x = m.addVariable(10.0, 0.0, 1.0, "I")
        m += g.edges[0] + x >= 1
        where = (edges, costs, resources, subproblems)
        assert m.solve() is (expected[0] == "optimal"), where
        if expected[0] == "optimal":
            assert m.getSolution().cost == pytest.approx(expected[1], abs=TOLERANCE), where
        checked += 1
    assert checked == 40


# ----- buckets that far outnumber the labels -----

def test_capacity_far_above_the_demand_prices_exactly():
    n, cap = 3, 800_000
    edges = [(i, j) for i in range(n + 1) for j in range(1, n + 2) if i != j and not (i == 0 and j == n + 1)]
    costs = [float(1 + (i * 7 + j * 3) % 5) for i, j in edges]
    load = ("V", [0] + [1] * n + [0], "G", cap)
    time = ("E", [1] * len(edges), "V", [0] * (n + 2), [100] * (n + 2))
    m = zerbin.Model()
    g = m.addGraph(costs, edges, [load, time])
    m.addSubproblem(g, 0, n + 1, 0.0, 0.0, 3.0, "I")
    for c in range(1, n + 1):
        m += g.vertices[c] == 1
    # Every customer once: the cheapest partition of the customers into elementary routes.
    paths = walk_rules.enumerate_walks(edges, 0, n + 1, [load, time], simple=True)
    routes = [(oracle.path_cost(costs, p), frozenset(edges[i][1] for i in p[:-1])) for p in paths]
    best = oracle.best_partition(range(1, n + 1), routes, 3)
    assert best is not None
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(best[0], abs=TOLERANCE)
