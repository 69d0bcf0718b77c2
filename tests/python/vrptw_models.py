"""Variants of the example's VRPTW model (examples/vrptw.py) that the tests solve."""
import vrptw
import zerbin


def build(instance, factor=1.0, load_first=False):
    """The example's model with every visit row written as factor * visits == factor. The example
    lists the time first; the load first makes the graph the other two-resource instance type, whose
    pricing buckets and preprocessing work on the load."""
    n = instance.customers
    arcs = vrptw.feasible_arcs(instance)
    node = [vrptw.vertex_node(instance, v) for v in range(n + 2)]
    costs = [vrptw.distance(node[i], node[j]) for i, j in arcs]
    travel = [node[i].service * vrptw.TIME_SCALE + vrptw.scaled_distance(node[i], node[j]) for i, j in arcs]
    load = ("V", [v.demand for v in node[:-1]] + [0], "G", instance.capacity)
    time = ("E", travel, "V", [v.ready * vrptw.TIME_SCALE for v in node], [v.due * vrptw.TIME_SCALE for v in node])
    m = zerbin.Model()
    graph = m.addGraph(costs, arcs, [load, time] if load_first else [time, load])
    m.addSubproblem(graph, 0, n + 1, 0.0, 0.0, float(instance.vehicles), "I")
    for customer in range(1, n + 1):
        m.addConstraint([(factor, graph.vertices[customer])], zerbin.Constraint.Sense.Equal, factor)
    return m


def with_scaled_visits(instance, factor):
    """The model of build() with the load first: the tests that scale the visit rows solve the
    two-resource type that the example's own model does not reach."""
    return build(instance, factor, load_first=True)
