"""Column ageing retires path columns (also during phase I and during the dive) and must never
change the optimum: Solomon instances solved with aggressive ageing prove their published optima.
Each case once ended in an IndexError from stale LP column maps or closed a node with a worse
integral solution than its bound allowed."""
import pytest

import vrptw
from solomon_data import instance_path, published_optimum


@pytest.mark.parametrize(
    "name, inactivity",
    [("R102", 2), ("R103", 1), ("R109", 1), ("RC105", 0), ("RC105", 1), ("RC105", 2)],
)
def test_aggressive_column_ageing_keeps_the_published_optimum(name, inactivity, in_tmp_dir):
    instance = vrptw.read_solomon(instance_path(name))
    built = vrptw.build_model(instance)
    built.model.setParam("NumThreads", 2)
    built.model.setParam("Master_MinColInactity", inactivity)
    assert built.model.solve()
    best = built.model.getSolution()
    assert best.cost == pytest.approx(published_optimum(name, 25), rel=1e-4)
    routes = vrptw.routes_of(best)
    assert sorted(c for route in routes for c in route) == list(range(1, instance.customers + 1))
