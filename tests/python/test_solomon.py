"""Solomon VRPTW instances with 25 customers: the solve proves the published optimum, with the
resources in the example's order (time first) and with the load first (the other two-resource
instance type)."""
import pytest

import vrptw
from solomon_data import instance_path, published_optimum


@pytest.mark.parametrize("load_first", [False, True], ids=["time first", "load first"])
@pytest.mark.parametrize("name", ["C101", "R102", "RC101"])
def test_proves_the_published_optimum(name, load_first, in_tmp_dir):
    instance = vrptw.read_solomon(instance_path(name))
    model = vrptw.build_model(instance, load_first=load_first).model
    model.setParam("NumThreads", 2)
    assert model.solve()
    best = model.getSolution()
    assert best.cost == pytest.approx(published_optimum(name, 25), rel=1e-4)

    # The routes cover every customer exactly once and respect capacity and time windows.
    routes = vrptw.routes_of(best)
    assert sorted(c for route in routes for c in route) == list(range(1, instance.customers + 1))
    assert len(routes) <= instance.vehicles
    for route in routes:
        assert sum(instance.nodes[c].demand for c in route) <= instance.capacity
        clock, previous = 0, instance.nodes[0]
        for c in route + [0]:
            node = instance.nodes[c]
            clock = max(clock + previous.service * vrptw.TIME_SCALE + vrptw.scaled_distance(previous, node),
                        node.ready * vrptw.TIME_SCALE)
            assert clock <= node.due * vrptw.TIME_SCALE
            previous = node
