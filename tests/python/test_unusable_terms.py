"""Terms on vertices and edges that no walk of any subproblem on their graph can use: they change no
path's reduced cost, so a dual of any size on them reaches no pricing, even where it could not be
scaled to a pricing integer. Several subproblems on one graph share its container, which is then
priced unreduced. Checked against the brute-force oracle."""

import random
from decimal import Decimal

import pytest

import bruteforce
import property_models
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense


@pytest.mark.parametrize("second_subproblem", [False, True])
def test_a_huge_term_on_an_edge_into_the_source_prices_nothing(second_subproblem):
    # No walk 0 -> 1 can take (2, 0); the second subproblem 3 -> 1 has no walk at all.
    m = zerbin.Model()
    g = m.addGraph([1.0, 1.0, 0.0], [(0, 1), (2, 0), (3, 4)], [("E", [1, 1, 1], "G", 5)])
    m.addSubproblem(g, 0, 1, 0.0, 0.0, 2.0, "I")
    if second_subproblem:
        m.addSubproblem(g, 3, 1, 0.0, 0.0, 2.0, "I")
    x = m.addVariable(1.0, 0.0, 5.0, "I")
    m.addConstraint([(1e7, g.edges[1]), (1e-4, x)], S.Equal, 3e-4)
    assert m.solve()
    solution = m.getSolution()
    assert solution.cost == pytest.approx(3.0, rel=1e-9)
    assert [(vx.variable.id, round(vx.x, 9)) for vx in solution.variables] == [(x.id, 3.0)]


# Walks 0-1-2 and 3-4-5 beside a chain 6-7-8, and the edge 1 -> 4 between the two walks, which no
# subproblem of these ends can take (from a source that reaches 1, vertex 4 leads to 5 only). Beyond
# a few distinct ends on one graph, the items are first marked from every source to every target at
# once, which takes in 1 -> 4 (0 reaches 1, 4 reaches 5); before, its dual of 1e16 was then refused
# as a pricing integer from the fifth distinct end on.
BETWEEN_TWO_WALKS = {"n": 9, "edges": [(0, 1), (1, 2), (3, 4), (4, 5), (1, 4), (6, 7), (7, 8)],
                     "costs": [1.0, 1.0, 1.0, 1.0, 0.0, 2.0, 2.0],
                     "resources": [("E", [1] * 7, "G", 10)]}
ENDS_BESIDE_THE_EDGE = [(0, 2), (3, 5), (0, 1), (4, 5), (3, 4), (1, 2), (6, 8), (6, 7), (7, 8)]


@pytest.mark.parametrize("num_ends", [2, 4, 5, 6, 9])
def test_a_huge_term_on_an_edge_between_walks_prices_nothing_at_any_number_of_ends(num_ends):
    model = {"graphs": [BETWEEN_TWO_WALKS],
             "subproblems": [{"graph": 0, "source": s, "target": t, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}
                             for s, t in ENDS_BESIDE_THE_EDGE[:num_ends]],
             "variables": [{"obj": 1.0, "lb": 0.0, "ub": 1e20, "domain": "C"}],
             "rows": [{"terms": [["e", 0, 4, 1.0], ["x", 0, 1e-16]], "sense": ">=", "rhs": 1.0, "lazy": False}],
             "settings": {}}
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, model)
    assert property_models.check(model, expected, result) == [], (expected, result)


# ----------------------------------------------------------------------------------------------------
# The family: random small graphs whose walks form a DAG from the first subproblem's source to its
# target, with edges that no walk of it takes (into its source, out of its target, among vertices it
# never reaches), more subproblems on the same graph, and rows that put a coefficient of 1e7 or 1e8
# on items that no walk of any subproblem uses, beside a small one on a master variable.

BIG_AND_SMALL = [(1e7, 1e-4), (1e7, 1e-3), (1e8, 1e-3)]


def _draw_graph(rng, with_resource):
    live = rng.randint(3, 5)
    dead = rng.randint(1, 2)
    n = live + dead
    edges = {(v, v + 1) for v in range(live - 1)}
    edges |= {(t, h) for t in range(live) for h in range(t + 2, live) if rng.random() < 0.4}
    target = live - 1
    edges.add((rng.randint(1, target), 0))  # into the source
    edges.add((target, rng.choice([v for v in range(n) if v != target])))  # out of the target
    for d in range(live, n):
        # From a vertex that no walk from the source reaches (every vertex is named by an edge).
        edges.add((d, rng.choice([v for v in range(n) if v != d])))
    edges = sorted(edges)
    costs = [float(rng.randint(0, 5)) for _ in edges]
    resources = [("E", [1] * len(edges), "G", 2 * n + 2)] if with_resource else []
    return {"n": n, "edges": edges, "costs": costs, "resources": resources}, target


def _used_items(model):
    """Edges that some walk of some subproblem can take, and vertices that such a walk leaves. A walk
    that takes an edge at all does so within 2n edges (to its tail, over it, on to the target), so
    the walks up to that length, under the graph's resources, show every usable item."""
    edges, vertices = set(), set()
    graph = model["graphs"][0]
    for sub in model["subproblems"]:
        walks = walk_rules.enumerate_walks(graph["edges"], sub["source"], sub["target"], graph["resources"],
                                           max_edges=2 * graph["n"], limit=bruteforce.MAX_WALKS)
        for walk in walks:
            edges.update(walk)
            vertices.update(graph["edges"][e][0] for e in walk)
    return edges, vertices


def draw_unusable_terms(seed, more_subproblems=(1, 2), big_and_small=BIG_AND_SMALL):
    """A model of the family, or None when the draw leaves no unused item or too many walks. Beside
    the first subproblem, the graph carries a number of subproblems drawn from `more_subproblems`,
    and the terms on unused items are drawn from `big_and_small`."""
    rng = random.Random(seed)
    with_resource = rng.random() < 0.7
    graph, target = _draw_graph(rng, with_resource)
    n = graph["n"]
    subproblems = [{"graph": 0, "source": 0, "target": target, "obj": 0.0, "lb": 1.0,
                    "ub": float(rng.randint(1, 2)), "domain": rng.choice("IB")}]
    for _ in range(rng.randint(*more_subproblems)):
        source, other = rng.sample(range(n), 2)
        subproblems.append({"graph": 0, "source": source, "target": other, "obj": 0.0, "lb": 0.0,
                            "ub": float(rng.randint(1, 2)), "domain": rng.choice("IBC")})
    variables = [{"obj": 1.0 if with_resource else -1.0, "lb": 0.0, "ub": 5.0, "domain": "I"},
                 {"obj": float(rng.randint(1, 3)), "lb": 0.0, "ub": 4.0, "domain": "C"}]
    model = {"graphs": [graph], "subproblems": subproblems, "variables": variables, "rows": [], "settings": {}}
    try:
        used_edges, used_vertices = _used_items(model)
        bruteforce.master_columns(model)
    except (walk_rules.WalkLimit, bruteforce.OracleLimit):
        return None
    unused = [("e", 0, e) for e in range(len(graph["edges"])) if e not in used_edges]
    unused += [("v", 0, v) for v in range(n) if v not in used_vertices]
    if not unused:
        return None
    big, small = rng.choice(big_and_small)
    chosen = rng.sample(unused, min(len(unused), rng.randint(1, 2)))
    terms = [list(item) + [big * rng.choice([1, -1, 3]) if with_resource else big] for item in chosen]
    r = rng.randint(0, 5)
    rhs = float(Decimal(r) * Decimal(repr(small)))  # r times small as written, as the exact oracle reads it
    # On a resource-free graph a term may only limit flow (a positive one in an at-most row): the
    # variable's negative cost then holds the row at its bound.
    sense = rng.choice(["==", "<=", ">="]) if with_resource else "<="
    if sense == ">=":
        terms = [term[:3] + [-term[3]] for term in terms]
    model["rows"].append({"terms": terms + [["x", 0, small if sense != ">=" else -small]], "sense": sense,
                          "rhs": rhs if sense != ">=" else -rhs, "lazy": False})
    # An ordinary row on the flow that the walks carry, and one on the continuous variable.
    used = sorted(used_vertices)
    if used:
        model["rows"].append({"terms": [["v", 0, rng.choice(used), 1.0], ["x", 1, -1.0]], "sense": "<=",
                              "rhs": 0.0, "lazy": rng.random() < 0.3})
    return model


def _family_seeds(count, *options):
    found, seed = [], 0
    while len(found) < count:
        if draw_unusable_terms(seed, *options) is not None:
            found.append(seed)
        seed += 1
    return found


@pytest.mark.parametrize("seed", _family_seeds(40))
def test_terms_on_unused_items_keep_the_optimum(seed):
    model = draw_unusable_terms(seed)
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, model)
    assert property_models.check(model, expected, result) == [], (model, expected, result)


# Many subproblems on one graph: five to eight more, so that their distinct ends are more than are
# walked one by one, and terms whose duals pass the pricing integers' range at any factor.
MANY_MORE = (5, 8)
BEYOND_ANY_FACTOR = [(1e7, 1e-9), (1.0, 1e-16)]


@pytest.mark.parametrize("seed", _family_seeds(30, MANY_MORE, BEYOND_ANY_FACTOR))
def test_terms_on_unused_items_keep_the_optimum_beside_many_subproblems(seed):
    model = draw_unusable_terms(seed, MANY_MORE, BEYOND_ANY_FACTOR)
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, model)
    assert property_models.check(model, expected, result) == [], (model, expected, result)
