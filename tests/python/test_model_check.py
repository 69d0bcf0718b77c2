"""Input that pricing cannot represent is refused before the solve starts, with a short message."""

import pytest

import zerbin


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def model_with_costs(costs_per_graph):
    """One graph per cost list, each with edges 0->1, 1->2, 0->2 and a path 0 -> 2 to cover."""
    m = zerbin.Model()
    m.setParam("NumThreads", 1)
    for costs in costs_per_graph:
        g = m.addGraph(costs, [(0, 1), (1, 2), (0, 2)])
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    return m


@pytest.mark.parametrize("costs, graph, edge, shown", [
    ([[1.0, 2.0, 1e300]], 0, 2, "1e+300"),
    ([[1.0, 2.0, 3.0], [1.0, -1e10, 3.0]], 1, 1, "-1e+10"),
    ([[9.1e9, 2.0, 3.0]], 0, 0, "9.1e+09"),
])
def test_cost_beyond_pricing_range_is_refused(costs, graph, edge, shown):
    m = model_with_costs(costs)
    with pytest.raises(ValueError) as info:
        m.solve()
    text = str(info.value)
    assert f"the cost of edge {edge} of graph {graph} is {shown}," in text
    assert len(text) < 200
    # The model stays usable once the cost is brought into range.
    m2 = model_with_costs([[c if abs(c) < 9e9 else 5.0 for c in g] for g in costs])
    assert m2.solve() is True


def test_largest_costs_are_accepted():
    # The cheapest path 0 -> 1 -> 2 costs 3; the arc 0 -> 2 costs as much as pricing can represent.
    m = model_with_costs([[1.0, 2.0, 9.0e9]])
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(3.0)
