"""Resource-free graphs. Where costs or rows could make a reduced cost negative (negative costs, rows
that reward a vertex or an edge) the graph is refused, with a text that depends on whether it has a
directed cycle. Accepted graphs (costs at least 0, rows that only limit flow) are solved exactly, also
when branching rows on flows around cycles make reduced costs negative; checked against enumeration."""

import math
import random

import pytest

import bruteforce
import oracle
import property_models
import walk_rules
import zerbin
from property_models import CYCLE_TEXT, DAG_TEXT
from solver_refusals import cost_cause, term_cause


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense


def new_model():
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    return m


def at_least_rows_on_spokes(m):
    # Hub 1 with spokes 2, 3, 4 both ways: one path 0 -> 5 would have to leave every spoke.
    E = [(0, 1), (1, 5), (1, 2), (2, 1), (1, 3), (3, 1), (1, 4), (4, 1)]
    g = m.addGraph([1.0] * 8, E)
    m.addSubproblem(g, 0, 5, 0.0, 0.0, 3.0, "I")
    for v in (2, 3, 4):
        m.addConstraint([(1.0, g.vertices[v])], S.GreaterEqual, 1.0)


def negative_cycle(hanging):
    def build(m):
        # The cycle 1 -> 2 -> 1 costs -4; `hanging` vertices behind the target change no path.
        E = [(0, 1), (1, 2), (2, 1), (1, 3)] + [(3 + i, 4 + i) for i in range(hanging)]
        g = m.addGraph([1.0, -5.0, 1.0, 1.0] + [1.0] * hanging, E)
        m.addSubproblem(g, 0, 3, 0.0, 1.0, 1.0, "I")
    return build


def self_loop_used_twice(m):
    g = m.addGraph([1.0, 1.0, 1.0], [(0, 1), (1, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    m += g.edges[1] >= 2


def vertex_left_three_times(m):
    g = m.addGraph([1.0] * 4, [(0, 1), (1, 2), (2, 1), (2, 3)])
    m.addSubproblem(g, 0, 3, 0.0, 1.0, 1.0, "I")
    m += g.vertices[2] >= 3


def vertex_rewarded_beside_a_large_coefficient(m):
    # The vertex term is 1e-7 of the row's largest coefficient but rewards vertex 2 all the same: the
    # walk 0-1-2-1-2-1-2-3 (cost 7) left vertex 2 three times and the row held at cost 23.
    g = m.addGraph([1.0] * 4, [(0, 1), (1, 2), (2, 1), (2, 3)])
    m.addSubproblem(g, 0, 3, 0.0, 1.0, 1.0, "I")
    x = m.addVariable(1e8, 0.0, 1.0, "C")
    m.addConstraint([(1.0, g.vertices[2]), (1e7, x)], S.GreaterEqual, 3.0)


def at_least_row_on_a_dag(m):
    g = m.addGraph([1.0, 1.0, 2.0], [(0, 1), (1, 2), (0, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    m += g.vertices[1] >= 1


def equality_row_on_a_dag(m):
    g = m.addGraph([1.0, 1.0, 2.0], [(0, 1), (1, 2), (0, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    m += g.edges[2] == 0


def negative_edge_on_a_dag(m):
    g = m.addGraph([1.0, -5.0, 1.0], [(0, 1), (1, 2), (0, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 0.0, 1.0, "I")


def at_most_row_with_negative_coefficient(m):
    g = m.addGraph([1.0, 1.0, 1.0], [(0, 1), (1, 0), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    m.addConstraint([(-1.0, g.edges[0])], S.LessEqual, 0.0)


def three_subproblems_with_an_at_least_row(m):
    m.setParam("Master_MinColInactity", 3)
    g = m.addGraph([1.0] * 5, [(1, 0), (1, 2), (2, 1), (3, 1), (3, 2)])
    m.addSubproblem(g, 3, 1, 1.0, 1.0, 1.0, "I")
    b = m.addSubproblem(g, 2, 0, 3.0, 0.0, 2.0, "I")
    c = m.addSubproblem(g, 3, 2, 0.0, 0.0, 3.0, "I")
    m += 2 * c >= 3
    m.addConstraint([(1.0, b)], S.Equal, 1.0, True)
    m += g.edges[2] + 0.5 * g.vertices[1] >= 3


# Each with the cause that the refusal's second line names: the first negative edge cost, else the
# first row term that can lower a reduced cost.
@pytest.mark.parametrize("build, message", [
    (at_least_rows_on_spokes, [CYCLE_TEXT, term_cause(0, ">=", 1, ("v", 2))]),
    (negative_cycle(0), [CYCLE_TEXT, cost_cause(1, 1, 2, -5)]),
    (negative_cycle(6), [CYCLE_TEXT, cost_cause(1, 1, 2, -5)]),
    (self_loop_used_twice, [CYCLE_TEXT, term_cause(0, ">=", 1, ("e", 1, 1, 1))]),
    (vertex_left_three_times, [CYCLE_TEXT, term_cause(0, ">=", 1, ("v", 2))]),
    (vertex_rewarded_beside_a_large_coefficient, [CYCLE_TEXT, term_cause(0, ">=", 1, ("v", 2))]),
    (at_most_row_with_negative_coefficient, [CYCLE_TEXT, term_cause(0, "<=", -1, ("e", 0, 0, 1))]),
    # Rows 0 and 1 name subproblems only; row 2 names vertex 1 before edge 2.
    (three_subproblems_with_an_at_least_row, [CYCLE_TEXT, term_cause(2, ">=", 0.5, ("v", 1))]),
    (at_least_row_on_a_dag, [DAG_TEXT, term_cause(0, ">=", 1, ("v", 1))]),
    (equality_row_on_a_dag, [DAG_TEXT, term_cause(0, "==", 1, ("e", 2, 0, 2))]),
    (negative_edge_on_a_dag, [DAG_TEXT, cost_cause(1, 1, 2, -5)]),
], ids=lambda value: getattr(value, "__name__", None) if callable(value) else "")
# The refusal comes from the model's conversion, which runs whole under any TimeLimit: with no time
# at all the graph was once left unconverted and solve() returned False instead.
@pytest.mark.parametrize("time_limit", [None, 0], ids=["default TimeLimit", "TimeLimit 0"])
def test_graphs_whose_reduced_costs_can_turn_negative_are_refused(build, message, time_limit):
    m = new_model()
    if time_limit is not None:
        m.setParam("TimeLimit", time_limit)
    build(m)
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value).split("\n") == message
    assert m.getNumSolutions() == 0


@pytest.mark.parametrize("coefficient", [1e-9, 1e-7, 1.0])
@pytest.mark.parametrize("sense", ["<=", ">="])
@pytest.mark.parametrize("beside", [0.0, 1.0, 1e6])
def test_the_sign_of_a_term_decides_whatever_its_size(coefficient, sense, beside):
    # A positive term can lower a reduced cost in an at-least row and never in an at-most row, whatever
    # it weighs against the row's other coefficients (a master variable's here).
    m = new_model()
    g = m.addGraph([1.0, 1.0, 2.0], [(0, 1), (1, 2), (0, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    x = m.addVariable(0.0, 0.0, 1.0, "C")
    terms = [(coefficient, g.vertices[1])] + ([(beside, x)] if beside else [])
    m.addConstraint(terms, S.LessEqual if sense == "<=" else S.GreaterEqual, 0.0 if sense == ">=" else 10.0)
    if sense == ">=":
        with pytest.raises(ValueError) as info:
            m.solve()
        assert str(info.value).split("\n") == [DAG_TEXT, term_cause(0, ">=", coefficient, ("v", 1))]
    else:
        assert m.solve() is True
        assert m.getSolution().cost == pytest.approx(2.0)


# A row that names a vertex or an edge more than once means the sum of its terms there, as the same
# row written with the expression operators does. On the path 0 -> 1 -> 2 (one path of cost 2) each
# accepted row asks y >= 1 + flow(item) >= 2 (or y >= 1 + 2 flow), which y of cost 0 in [0, 10]
# meets: the optimum is 2. A row whose sum rewards the flow is refused in either form.
MERGED_ROWS = [
    ("vertex +1 -2 at least: -1", "v", [1.0, -2.0], S.GreaterEqual, -1.0, True),
    ("edge -2 +1 at least: -1", "e", [-2.0, 1.0], S.GreaterEqual, -1.0, True),
    ("vertex -1 +2 at most: +1", "v", [-1.0, 2.0], S.LessEqual, 1.0, True),
    ("edge +3 -1 -1 at most: +1", "e", [3.0, -1.0, -1.0], S.LessEqual, 1.0, True),
    ("vertex -1 +2 at least: +1", "v", [-1.0, 2.0], S.GreaterEqual, -1.0, False),
    ("edge +1 -2 at most: -1", "e", [1.0, -2.0], S.LessEqual, 1.0, False),
]


@pytest.mark.parametrize("name, kind, coefficients, sense, y_coefficient, accepted", MERGED_ROWS,
                         ids=[case[0] for case in MERGED_ROWS])
@pytest.mark.parametrize("written", ["as a list", "with operators"])
def test_a_row_naming_an_item_twice_is_judged_by_its_sum(name, kind, coefficients, sense, y_coefficient, accepted,
                                                         written):
    m = new_model()
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    y = m.addVariable(0.0, 0.0, 10.0, "C")
    item = g.vertices[1] if kind == "v" else g.edges[1]
    # At least: sum * flow + y >= 1 with sum -1; at most: sum * flow - y <= -1 with sum +1.
    rhs = 1.0 if sense == S.GreaterEqual else -1.0
    if written == "as a list":
        m.addConstraint([(c, item) for c in coefficients] + [(-y_coefficient, y)], sense, rhs)
    else:
        expression = coefficients[0] * item
        for c in coefficients[1:]:
            expression = expression + c * item
        expression = expression + (-y_coefficient) * y
        m += (expression >= rhs) if sense == S.GreaterEqual else (expression <= rhs)
    if accepted:
        assert m.solve() is True
        assert m.getSolution().cost == pytest.approx(2.0)
        assert [vx.x for vx in m.getSolution().variables][0] >= 2.0 - 1e-6
    else:
        with pytest.raises(ValueError) as info:
            m.solve()
        named = ("v", 1) if kind == "v" else ("e", 1, 1, 2)
        assert str(info.value).split("\n") == [DAG_TEXT, term_cause(0, ">=" if sense == S.GreaterEqual else "<=",
                                                                    sum(coefficients), named)]


def dag(rows, variables):
    graph = {"n": 3, "edges": [(0, 1), (1, 2), (0, 2)], "costs": [2.0, 3.0, 6.0], "resources": []}
    return {"graphs": [graph], "variables": variables, "rows": rows, "settings": {"NumThreads": 2},
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "I"}]}


@pytest.mark.parametrize("description", [
    # flow(v0) - 1e7 y <= 0 and v1 + 1e7 x <= 10: a positive vertex term in an at-most row, once refused
    # with the DAG text because it is small beside the other coefficient.
    dag([{"terms": [("v", 0, 0, 1.0), ("x", 0, -1e7)], "sense": "<=", "rhs": 0.0, "lazy": False}],
        [{"obj": 0.0, "lb": 0.0, "ub": 1.0, "domain": "C"}]),
    dag([{"terms": [("v", 0, 1, 1.0), ("x", 0, 1e7)], "sense": "<=", "rhs": 10.0, "lazy": False}],
        [{"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "C"}]),
], ids=["flow(v0) - 1e7 y <= 0", "v1 + 1e7 x <= 10"])
def test_small_terms_that_only_limit_flow_are_accepted(description):
    expected = bruteforce.optimum(description)
    assert expected[:2] == ("optimal", 5.0)  # the path 0-1-2
    m = property_models.build(zerbin, description)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)


@pytest.mark.parametrize("seed", range(20))
def test_costs_on_an_acyclic_graph(seed):
    # Costs from -6 (odd seeds) or 0 to 9: refused when one is negative, else the cheapest path.
    _, edges, costs = oracle.random_dag(seed, 7, cost_range=(-6 if seed % 2 else 0, 9))
    m = new_model()
    g = m.addGraph(costs, edges)
    m.addSubproblem(g, 0, 6, 0.0, 1.0, 1.0, "B")
    if min(costs) < 0:
        with pytest.raises(ValueError) as info:
            m.solve()
        first = min(e for e, cost in enumerate(costs) if cost < 0)
        assert str(info.value).split("\n") == [DAG_TEXT, cost_cause(first, *edges[first], costs[first])]
        return
    best = min(oracle.path_cost(costs, p) for p in walk_rules.enumerate_walks(edges, 0, 6, simple=True))
    assert m.solve()
    assert m.getSolution().cost == pytest.approx(best)


def two_way_ring(rng, n=5):
    edges = []
    for v in range(n):
        edges += [(v, (v + 1) % n), ((v + 1) % n, v)]
    edges += [(0, 2), (2, 0)]
    costs = [float(rng.randint(0, 9)) for _ in edges]
    return edges, costs


def trails(edges, source, target):
    """Every walk source -> target that uses no edge twice (it may pass any vertex, the source and the
    target included, more than once)."""
    return walk_rules.enumerate_walks(edges, source, target, closed_ends=False, trail=True)


@pytest.mark.parametrize("seed", range(25))
def test_at_least_rows_on_two_way_edges_are_refused(seed):
    rng = random.Random(seed)
    edges, costs = two_way_ring(rng)
    m = new_model()
    g = m.addGraph(costs, edges)
    for s, t in [(0, 3), (1, 4)]:
        m.addSubproblem(g, s, t, 0.0, 1.0, 1.0, "B")
    rewarded = rng.sample(range(len(edges)), 2)
    for e in rewarded:
        m += g.edges[e] >= 1
    with pytest.raises(ValueError) as info:
        m.solve()
    first = rewarded[0]
    assert str(info.value).split("\n") == [CYCLE_TEXT, term_cause(0, ">=", 1, ("e", first) + tuple(edges[first]))]


# Six vertices with edges both ways; four commodities (two alike) of one path each.
TWO_WAY = [(0, 1), (1, 0), (0, 3), (3, 0), (1, 2), (2, 1), (1, 4), (4, 1), (2, 5), (5, 2), (3, 4), (4, 3), (4, 5),
           (5, 4)]
TWO_WAY_COSTS = [6.0, 5, 5, 3, 4, 6, 4, 3, 3, 5, 4, 4, 5, 2]
COMMODITIES = [(2, 3), (1, 5), (4, 1), (4, 1)]


def cheapest_trails(edges, costs, commodities):
    """Least total cost of one trail per commodity with every edge used once at most in total (so no
    walk may use an edge twice: trails are all the walks there are); None when there is no such
    choice."""
    options = [sorted(trails(edges, s, t), key=lambda walk: oracle.path_cost(costs, walk)) for s, t in commodities]
    cheapest = [oracle.path_cost(costs, walks[0]) if walks else 0.0 for walks in options]
    best = [None]

    def choose(k, used, cost):
        if k == len(options):
            best[0] = cost
            return
        for walk in options[k]:
            bound = cost + oracle.path_cost(costs, walk) + sum(cheapest[k + 1:])
            if best[0] is not None and bound >= best[0]:
                break  # the walks come by cost
            if any(used.get(e, 0) for e in walk):
                continue
            for e in walk:
                used[e] = used.get(e, 0) + 1
            choose(k + 1, used, cost + oracle.path_cost(costs, walk))
            for e in walk:
                used[e] -= 1

    choose(0, {}, 0.0)
    return best[0]


@pytest.mark.parametrize("seed", range(25))
def test_capacities_on_two_way_edges(seed):
    # Unit capacities on every edge: the LP splits commodities around cycles (seed 0: LP bound 38,
    # integer optimum 39), and branching on those flows puts at-least rows on cyclic flows, which
    # turns reduced costs negative around cycles.
    rng = random.Random(seed)
    costs = [c + (rng.randint(-1, 1) if seed else 0) for c in TWO_WAY_COSTS]
    best = cheapest_trails(TWO_WAY, costs, COMMODITIES)
    m = new_model()
    m.setParam("MIPGap", 0.0)
    m.setParam("MIPGapAbs", 0.0)
    g = m.addGraph(costs, TWO_WAY)
    for s, t in COMMODITIES:
        m.addSubproblem(g, s, t, 0.0, 1.0, 1.0, "I")
    for e in range(len(TWO_WAY)):
        m += g.edges[e] <= 1
    assert m.solve() == (best is not None)
    if best is not None:
        assert m.getSolution().cost == pytest.approx(best)


# ----------------------------------------------------------------------------------------------------
# Binary subproblems take distinct walks, which may repeat vertices on every graph type: with edge
# costs of at least 0 and rows that only limit flow, the cheapest k distinct walks are an optimum, and
# none of them needs more than (vertices) * k edges (taking a cycle out of a longer one gives shorter,
# no dearer walks, more than k of them). The oracle lists those walks under the walk rules.

NON_BINDING = ("E", None, "G", 100)  # one unit per edge, far below its capacity


def binary_model(edges, costs, source, target, count, resource, bound_as_row):
    """A model description: one Binary subproblem that must take `count` walks, its bound written as
    the subproblem's lb or as a row that only an integral count of `count` or more meets."""
    resources = [(resource[0], [1] * len(edges)) + resource[2:]] if resource else []
    n = 1 + max(max(e) for e in edges)
    sub = {"graph": 0, "source": source, "target": target, "obj": 0.0, "domain": "B",
           "lb": 0.0 if bound_as_row else float(count), "ub": math.inf}
    rows = []
    if bound_as_row:  # -3 * sp <= -3 * (count - 1) - 0.999999
        rows.append({"terms": [("s", 0, -3.0)], "sense": "<=", "rhs": -3.0 * (count - 1) - 0.999999, "lazy": False})
    return {"graphs": [{"n": n, "edges": [list(e) for e in edges], "costs": list(costs), "resources": resources}],
            "subproblems": [sub], "variables": [], "rows": rows, "settings": {"NumThreads": 2}}


def walks_up_to(count):
    def walks(graph, source, target):
        return [tuple(w) for w in walk_rules.enumerate_walks([tuple(e) for e in graph["edges"]], source, target,
                                                             graph["resources"], max_edges=graph["n"] * count)]
    return walks


def cheapest_distinct_walks(model, count):
    """The least cost of `count` distinct walks of the model's one subproblem (None: fewer walks)."""
    graph, sub = model["graphs"][0], model["subproblems"][0]
    costs = sorted(bruteforce.walk_cost(graph, w) for w in walks_up_to(count)(graph, sub["source"], sub["target"]))
    return sum(costs[:count]) if len(costs) >= count else None


def check_binary_solution(model, result):
    """Every stored path keeps the walk rules, the Binary subproblem's walks differ, rows hold."""
    assert "exception" not in result, result
    assert property_models.check_solution(model, result) == []
    graph, sub = model["graphs"][0], model["subproblems"][0]
    walks = [tuple(p["edges"]) for p in result["paths"]]
    for walk in walks:
        assert walk_rules.is_feasible([tuple(e) for e in graph["edges"]], list(walk), sub["source"], sub["target"],
                                      graph["resources"])
    assert len(set(walks)) == len(walks), walks


ROUND_A_CYCLE = ([(0, 1), (1, 2), (1, 3), (3, 1)], [1.0] * 4, 0, 2)
BESIDE_A_DEAR_SHORTCUT = ([(0, 1), (1, 2), (1, 3), (3, 1), (0, 2)], [1.0] * 4 + [100.0], 0, 2)
PAST_AN_EDGE_OUT_OF_THE_TARGET = ([(4, 0), (2, 0), (1, 0), (4, 2), (0, 1)], [1.0, 3.0, 0.0, 2.0, 0.0], 4, 1)


@pytest.mark.parametrize("bound_as_row", [False, True], ids=["lb", "row"])
@pytest.mark.parametrize("resource", [None, NON_BINDING], ids=["resource-free", "non-binding resource"])
@pytest.mark.parametrize("case", [ROUND_A_CYCLE, BESIDE_A_DEAR_SHORTCUT, PAST_AN_EDGE_OUT_OF_THE_TARGET],
                         ids=["round a cycle", "beside a dear shortcut", "past an edge out of the target"])
def test_binary_walks_may_repeat_vertices_on_every_graph_type(case, resource, bound_as_row):
    edges, costs, source, target = case
    model = binary_model(edges, costs, source, target, 2, resource, bound_as_row)
    expected = bruteforce.optimum(model, walks_up_to(2))
    assert expected[0] == "optimal"
    assert expected[1] == pytest.approx(cheapest_distinct_walks(model, 2))
    result = property_models.solve(zerbin, model)
    check_binary_solution(model, result)
    assert result["found"]
    assert result["cost"] == pytest.approx(expected[1])


def random_binary_model(seed):
    """A small graph with cycles (self-loops and two-cycles likely), costs 0 to 5, a Binary subproblem
    0 -> n-1 that must take 2 or 3 walks, half of them with a non-binding resource, the bound written
    either way."""
    rng = random.Random(seed)
    n = rng.randint(3, 4)
    pairs = [(u, v) for u in range(n) for v in range(n)]
    edges = sorted(set(rng.sample(pairs, rng.randint(n, n + 2))) | {(i, i + 1) for i in range(n - 1)})
    costs = [float(rng.randint(0, 5)) for _ in edges]
    count = rng.randint(2, 3)
    return binary_model(edges, costs, 0, n - 1, count, NON_BINDING if seed % 2 else None, seed % 4 >= 2), count


@pytest.mark.parametrize("seed", range(40))
def test_binary_subproblems_against_the_cheapest_distinct_walks(seed):
    model, count = random_binary_model(seed)
    expected = cheapest_distinct_walks(model, count)
    result = property_models.solve(zerbin, model)
    assert "exception" not in result, result
    assert result["found"] == (expected is not None)
    if expected is not None:
        check_binary_solution(model, result)
        assert result["cost"] == pytest.approx(expected)


@pytest.mark.parametrize("low, high, integral", [(1, 100, True), (1e-4, 1e-2, False)])
def test_a_path_of_a_million_edges_is_priced(low, high, integral):
    # The only path prices at -1 in phase I: a margin of 1e-6 per edge never let it in.
    from long_chain import resource_free_chain

    rng = random.Random(7)
    n = 1000000
    costs = [float(rng.randint(low, high)) if integral else rng.uniform(low, high) for _ in range(n)]
    m = resource_free_chain(costs)
    assert m.solve() is True
    solution = m.getSolution()
    assert solution.cost == pytest.approx(math.fsum(costs), rel=1e-9)
    assert [len(path.edges) for path in solution.paths] == [n]
