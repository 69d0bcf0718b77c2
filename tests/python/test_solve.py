"""Whole solves from Python, checked against brute-force enumeration of paths and master solutions."""

import itertools

import pytest

import oracle
import vrptw
import walk_rules
import zerbin
from property_models import CYCLE_TEXT, DAG_TEXT
from solver_refusals import cost_cause
from solomon_data import instance_path

S = zerbin.Constraint.Sense
D = zerbin.Variable.Domain
TOLERANCE = 1e-6


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def new_model(threads=2):
    m = zerbin.Model()
    m.setParam("NumThreads", threads)
    return m


def edge_indices(path):
    return [edge.id for edge in path.edges]


def check_paths(solution, edges, costs):
    """Every path of the solution is a walk from its subproblem's source to its target; returns
    the total cost of its paths."""
    total = 0.0
    for path in solution.paths:
        s = path.subproblem
        indices = edge_indices(path)
        assert walk_rules.is_walk(edges, indices, int(repr(s.source)), int(repr(s.target))), indices
        total += path.x * oracle.path_cost(costs, indices)
    return total


@pytest.mark.parametrize("seed", range(6))
def test_resource_free_shortest_path(seed):
    _, edges, costs = oracle.random_dag(seed, 7)
    best = min(oracle.path_cost(costs, p) for p in walk_rules.enumerate_walks(edges, 0, 6, simple=True))
    m = new_model()
    g = m.addGraph(costs, edges)
    s = m.addSubproblem(g, 0, 6, 0.0, 1.0, 1.0, "B")
    assert m.solve() is True
    assert m.getNumSolutions() >= 1
    solution = m.getSolution()
    assert solution.cost == pytest.approx(best, abs=TOLERANCE)
    assert len(solution.paths) == 1
    (path,) = solution.paths
    assert path.subproblem is s and path.x == pytest.approx(1.0)
    assert check_paths(solution, edges, costs) == pytest.approx(best, abs=TOLERANCE)
    assert repr(path) == "<zerbin.Path subproblemId=0, x=1.000000>"


@pytest.mark.parametrize("seed, kind", [(s, k) for s in range(4) for k in ("GE", "GV", "VE", "VV")])
def test_one_resource_shortest_path(seed, kind):
    rng, edges, costs = oracle.random_dag(100 + seed, 7, density=0.6)
    n = 7
    if kind == "GE":
        resource = ("E", [rng.randint(1, 6) for _ in edges], "G", 9)
    elif kind == "GV":
        resource = ("V", [rng.randint(1, 4) for _ in range(n)], "G", 8)
    else:
        consumption = [rng.randint(1, 5) for _ in (edges if kind == "VE" else range(n))]
        lower = [rng.randint(0, 6) for _ in range(n)]
        upper = [low + rng.randint(2, 8) for low in lower]
        lower[0], upper[0] = 0, 0
        upper[-1] = 40
        resource = (kind[1], consumption, "V", lower, upper)
    paths = walk_rules.enumerate_walks(edges, 0, n - 1, [resource])
    m = new_model()
    g = m.addGraph(costs, edges, [resource])
    m.addSubproblem(g, 0, n - 1, 0.0, 1.0, 1.0, "B")
    found = m.solve()
    if not paths:
        assert found is False and m.getNumSolutions() == 0 and m.getSolution() is None and m.getSolutions() == []
        return
    best = min(oracle.path_cost(costs, p) for p in paths)
    assert found is True
    solution = m.getSolution()
    assert solution.cost == pytest.approx(best, abs=TOLERANCE)
    (path,) = solution.paths
    assert edge_indices(path) in paths


def test_subproblem_objective_and_several_paths():
    # Two disjoint routes 0->1->3 and 0->2->3 each usable once (edge capacity rows); two paths are
    # needed, each costing its edges plus the subproblem's objective coefficient.
    edges = [(0, 1), (1, 3), (0, 2), (2, 3)]
    costs = [1.0, 1.0, 2.0, 3.0]
    m = new_model()
    g = m.addGraph(costs, edges)
    s = m.addSubproblem(g, 0, 3, 10.0, 2.0, 2.0, "I")
    for edge in g.edges:
        m += edge <= 1
    assert m.solve()
    solution = m.getSolution()
    assert solution.cost == pytest.approx(2 + 5 + 20, abs=TOLERANCE)
    assert sorted(edge_indices(p) for p in solution.paths) == [[0, 1], [2, 3]]
    assert all(p.subproblem is s for p in solution.paths)


@pytest.mark.parametrize("seed", range(5))
def test_master_variables_only_knapsack(seed):
    import random
    rng = random.Random(seed)
    values = [rng.randint(1, 20) for _ in range(7)]
    weights = [rng.randint(1, 10) for _ in range(7)]
    capacity = sum(weights) // 2
    best = min(-sum(v for v, take in zip(values, choice) if take)
               for choice in itertools.product((0, 1), repeat=7)
               if sum(w for w, take in zip(weights, choice) if take) <= capacity)
    m = new_model()
    xs = [m.addVariable(-float(v), 0.0, 1.0, "B") for v in values]
    m += zerbin.sum((float(w), x) for w, x in zip(weights, xs)) <= capacity
    assert m.solve()
    solution = m.getSolution()
    assert solution.cost == pytest.approx(best, abs=TOLERANCE)
    chosen = {vx.variable.id: vx.x for vx in solution.variables}
    assert all(vx.variable is xs[vx.variable.id] for vx in solution.variables)
    assert sum(values[i] * x for i, x in chosen.items()) == pytest.approx(-best, abs=1e-4)
    assert all(abs(x - round(x)) < 1e-4 for x in chosen.values())


def test_integer_master_with_addConstraint_forms():
    # min x + 2y with x + y >= 3.5 (x, y integer in [0, 5]), x <= 1 (lazy), 2x - y == 0 is not
    # required; brute force over the box.
    m = new_model()
    x = m.addVariable(1.0, 0.0, 5.0, D.Integer)
    y = m.addVariable(2.0, 0.0, 5.0, "I")
    m.addConstraint([(1.0, x), (1, y)], S.GreaterEqual, 3.5)
    m.addConstraint([(1.0, x)], S.LessEqual, 1.0, True)
    best = min(a + 2 * b for a, b in oracle.integer_assignments([(0, 5), (0, 5)]) if a + b >= 3.5 and a <= 1)
    assert m.solve()
    assert m.getSolution().cost == pytest.approx(best, abs=TOLERANCE)
    values = {vx.variable.id: vx.x for vx in m.getSolution().variables}
    assert values.get(0, 0.0) <= 1 + 1e-6


def test_vertex_covering_with_two_subproblems():
    # Two subproblems on one graph must together visit vertices 1, 2 and 3 exactly once each.
    edges = [(0, 1), (0, 2), (0, 3), (1, 2), (2, 3), (1, 3), (1, 4), (2, 4), (3, 4)]
    costs = [4.0, 3.0, 6.0, 1.0, 2.0, 5.0, 2.0, 4.0, 1.0]
    resource = ("E", [1] * len(edges), "G", 3)
    paths = walk_rules.enumerate_walks(edges, 0, 4, [resource])
    m = new_model()
    g = m.addGraph(costs, edges, [resource])
    m.addSubproblem(g, 0, 4, 0.0, 0.0, 1.0, "B")
    m.addSubproblem(g, 0, 4, 0.0, 0.0, 1.0, "B")
    for v in g.vertices[1:4]:
        m += v == 1
    routes = [(oracle.path_cost(costs, p), frozenset(edges[i][1] for i in p[:-1])) for p in paths]
    best = oracle.best_partition([1, 2, 3], routes, 2)
    assert m.solve()
    solution = m.getSolution()
    assert solution.cost == pytest.approx(best[0], abs=TOLERANCE)
    visited = sorted(edges[i][1] for p in solution.paths for i in edge_indices(p)[:-1])
    assert visited == [1, 2, 3]


def test_vrptw_example_against_enumeration():
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE)
    best_cost, _ = oracle.vrptw_optimum(instance)
    built = vrptw.build_model(instance)
    built.model.setParam("NumThreads", 2)
    assert built.model.solve()
    solution = built.model.getSolution()
    assert solution.cost == pytest.approx(best_cost, abs=1e-4)
    routes = vrptw.routes_of(solution)
    assert sorted(c for route in routes for c in route) == list(range(1, instance.customers + 1))
    assert len(routes) <= instance.vehicles
    # Every solution found is a feasible routing plan, best first.
    costs = [s.cost for s in built.model.getSolutions()]
    assert costs == sorted(costs) and len(costs) == built.model.getNumSolutions()
    for other in built.model.getSolutions():
        covered = sorted(c for route in vrptw.routes_of(other) for c in route)
        assert covered == list(range(1, instance.customers + 1))
        assert other.cost >= best_cost - 1e-4


@pytest.mark.parametrize("name, customers", [("C101", 8), ("R102", 9), ("RC103", 8)])
def test_vrptw_solomon_prefixes_against_enumeration(name, customers):
    instance = vrptw.read_solomon(instance_path(name), customers)
    best = oracle.vrptw_optimum(instance)
    built = vrptw.build_model(instance)
    built.model.setParam("NumThreads", 2)
    assert built.model.solve()
    assert built.model.getSolution().cost == pytest.approx(best[0], abs=1e-4)


def test_infeasible_model_reports_no_solution():
    m = new_model()
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)], [("E", [5, 5], "G", 7)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    assert m.solve() is False
    assert (m.getNumSolutions(), m.getSolution(), m.getSolutions()) == (0, None, [])


def test_infeasible_master_reports_no_solution():
    m = new_model()
    x = m.addVariable(1.0, 0.0, 1.0, "B")
    m += x >= 2
    assert m.solve() is False
    assert (m.getNumSolutions(), m.getSolution(), m.getSolutions()) == (0, None, [])


def test_log_file_status_lines_and_resolve(log_lines):
    m = new_model()
    x = m.addVariable(1.0, 0.0, 10.0, "I")
    m += x >= 2.5
    assert m.solve()
    first = m.getSolution()
    assert first.cost == pytest.approx(3.0)
    m += x >= 4.5
    assert m.solve()
    assert m.getSolution().cost == pytest.approx(5.0)
    # Solutions handed out before stay readable.
    assert first.cost == pytest.approx(3.0)
    assert [s.cost for s in m.getSolutions()][0] == pytest.approx(5.0)
    # The log file is written afresh by every solve; dropping the model (and the views that keep
    # it alive) closes its logger.
    del m, first, x
    lines = log_lines()
    initialise = [line for line in lines if "Initialise time: " in line]
    total = [line for line in lines if "Total time: " in line]
    assert len(initialise) == 1 and ", Presolve time: " in initialise[0]
    assert len(total) == 1 and total[0].endswith(", Objective value: 5")


@pytest.mark.parametrize("edges, message", [([(0, 1), (1, 2)], DAG_TEXT), ([(0, 1), (1, 2), (2, 0)], CYCLE_TEXT)])
def test_negative_resource_free_graph_is_refused(edges, message):
    m = new_model()
    g = m.addGraph([1.0, -2.0] + [1.0] * (len(edges) - 2), edges)
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value).split("\n") == [message, cost_cause(1, 1, 2, -2)]
    assert m.getNumSolutions() == 0 and m.getSolution() is None


def test_solution_objects_and_copies():
    m = new_model()
    g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)])
    x = m.addVariable(1.0, 1.0, 1.0, "B")
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    assert m.solve()
    solution = m.getSolution(0)
    assert m.getSolutions()[0] is solution
    assert repr(solution) == "<zerbin.Solution cost=4.000000>"
    first, second = solution.paths, solution.paths
    assert first is not second and first[0] is not second[0]
    assert edge_indices(first[0]) == edge_indices(second[0]) == [0, 1]
    first.clear()
    assert len(solution.paths) == 1
    (vx,) = solution.variables
    assert vx.variable is x and vx.x == pytest.approx(1.0)
    assert repr(vx) == "<zerbin.VariableX id=0, x=1.000000>"
    assert m.getSolution(m.getNumSolutions()) is None


@pytest.mark.parametrize("build, error, message", [
    (lambda m: m.addSubproblem(m.addGraph([1.0, 1.0], [(0, 1), (0, 1)]), 0, 1, 0, 1, 1, "B"), RuntimeError,
     "Multigraph not supported. Edge "),
    (lambda m: m.addVariable(1, 0, 1, D(7)), ValueError, "Unknown domain type"),
    (lambda m: m.addSubproblem(m.addGraph([1.0], [(0, 1)]), 0, 1, 0, 1, 1, D(7)), RuntimeError,
     "Non-existing Domain"),
    (lambda m: m.addConstraint([], S(9), 1.0), ValueError, "Unknown sense type"),
])
def test_solve_time_errors(build, error, message):
    m = new_model()
    build(m)
    with pytest.raises(error) as info:
        m.solve()
    if message is not None:
        assert str(info.value).startswith(message)
    assert m.getNumSolutions() == 0 and m.getSolution() is None and m.getSolutions() == []
