"""Model.addGraph: what is accepted, and every refusal with its exception type and message."""

import pytest

import zerbin

CT = zerbin.Resource.ConsumptionType
BT = zerbin.Resource.BoundsType

# Edges 0->1, 1->2: |V| = 3, |E| = 2.
EDGES = [(0, 1), (1, 2)]
COSTS = [1.0, 2.0]


class IntLike:
    def __index__(self):
        return 1


def test_costs_and_edges_are_stored(model):
    g = model.addGraph([1.0, 2], [(0, 1), (1, 2)])
    assert g.id == 0
    assert g.costs == [1.0, 2.0]
    assert [(e.id, e.source, e.target, e.graphId) for e in g.edges] == [(0, 0, 1, 0), (1, 1, 2, 0)]
    assert [v.id for v in g.vertices] == [0, 1, 2]
    assert g.resources == []
    empty = model.addGraph([], [])
    assert empty.id == 1 and empty.vertices == [] and empty.edges == [] and empty.costs == []
    third = model.addGraph([True, 3.5], [(0, 5), (5, 2)])
    assert third.costs == [1.0, 3.5]
    assert [(e.source, e.target, e.graphId) for e in third.edges] == [(0, 5, 2), (5, 2, 2)]
    assert len(third.vertices) == 6 and all(v.id == i for i, v in enumerate(third.vertices))
    assert [g.id for g in model.graphs] == [0, 1, 2]


class CostList(list):
    pass


class EdgeTuple(tuple):
    pass


def test_list_and_tuple_subclasses_are_accepted(model):
    g = model.addGraph(CostList([1.0]), CostList([EdgeTuple((0, 1))]))
    assert g.costs == [1.0] and g.edges[0].target == 1


@pytest.mark.parametrize("costs, edges, error, message", [
    ([1.0], [(0, 1), (1, 2)], ValueError, "list must be same size"),
    (["x", 1.0], [[0, 1]], ValueError, "list must be same size"),
    (["1"], [(0, 1)], ValueError, "cost must be number"),
    ([None], [(0, 1)], ValueError, "cost must be number"),
    ([1.0, 2.0, "bad"], [[0, 1], (1, 2), (2, 3)], ValueError, "cost must be number"),
    ([1.0], [[0, 1]], ValueError, "edge must be tuple"),
    ([1.0], [(0,)], ValueError, "edge must be a tuple of two vertex ids (source, target), not of length 1"),
    ([1.0], [()], ValueError, "edge must be a tuple of two vertex ids (source, target), not of length 0"),
    # A third element (a cost, a capacity) would be dropped unread.
    ([1.0], [(0, 1, 99)], ValueError, "edge must be a tuple of two vertex ids (source, target), not of length 3"),
    ([1.0, 1.0], [(0, 1), (1, 2, 5.0, 7)], ValueError,
     "edge must be a tuple of two vertex ids (source, target), not of length 4"),
    ([1.0], [(0, -1)], ValueError, "edge target must be an int from 0 to 4294967295, got -1"),
    ([1.0], [(-1, 1)], ValueError, "edge source must be an int from 0 to 4294967295, got -1"),
    ([1.0], [(0.0, 1)], ValueError, "edge source must be an int from 0 to 4294967295"),
    ([1.0], [(0, 4294967296)], ValueError, "edge target must be an int from 0 to 4294967295, got 4294967296"),
    ([1.0], [(2 ** 40, 1)], ValueError, "edge source must be an int from 0 to 4294967295, got 1099511627776"),
    ([1.0], [(0, -2 ** 70)], ValueError,
     "edge target must be an int from 0 to 4294967295, got -1180591620717411303424"),
    ([1.0, -10 ** 400], [(0, 1), (1, 2)], ValueError,
     "costs[1] is -1%s..., an int too large for a float (about -10**400); a cost is a number that a float holds "
     "(below about 1.8e308 in magnitude)" % ("0" * 75)),
])
def test_cost_and_edge_refusals(model, costs, edges, error, message):
    with pytest.raises(error) as info:
        model.addGraph(costs, edges)
    assert str(info.value) == message
    assert model.graphs == []


@pytest.mark.parametrize("resource", [
    ("V", [0, 1, 1], "V", [0, 0, 0], [5, 5, 5]),
    (CT.Edge, [2, 3], "E", [0, 0], [9, 9]),
    ("E", [2, 3], "G", 10),
    ("V", [0, 1, 1], "E", [0, 0], (9, 9)),
    ("V", [0, 1, 1], BT.Vertex, [0, 0, 0], iter([5, 5, 5])),
    (CT.Vertex, [True, False, 2], BT.Global, True),
    ("V", [-2147483648, 2147483647, 0], "G", -1),
])
def test_accepted_resources(model, resource):
    g = model.addGraph(COSTS, EDGES, [resource])
    (r,) = g.resources
    kind = resource[0] if not isinstance(resource[0], str) else {"V": CT.Vertex, "E": CT.Edge}[resource[0]]
    bounds = resource[2] if not isinstance(resource[2], str) else {"V": BT.Vertex, "E": BT.Edge,
                                                                   "G": BT.Global}[resource[2]]
    assert r.consumptionType == kind and r.boundsType == bounds
    assert r.consumption == [int(value) for value in resource[1]]
    if bounds == BT.Global:
        assert r.lbs == [0] and r.ubs == [int(resource[3])]
    else:
        assert len(r.lbs) == len(r.ubs) == (3 if bounds == BT.Vertex else 2)


def test_resources_in_order_and_vertex_count_from_largest_endpoint(model):
    g = model.addGraph([1.0], [(0, 5)], [("V", [1, 2, 3, 4, 5, 6], "G", 3), ("E", [7], "V", [0] * 6, [9] * 6)])
    assert [r.consumption for r in g.resources] == [[1, 2, 3, 4, 5, 6], [7]]
    with pytest.raises(ValueError) as info:
        model.addGraph([1.0], [(0, 5)], [("E", [7], "G", 3), ("V", [1, 2], "G", 3)])
    assert str(info.value) == ("resource consumptions of type Vertex must have length |V|\n"
                               "Cause: resource 1 has 2 consumptions; |V| is 6 (vertex ids 0 to 5).")


def test_empty_graph_still_parses_resources(model):
    g = model.addGraph([], [], [("V", [], "G", 3), ("E", [], "E", [], [])])
    assert len(g.resources) == 2
    with pytest.raises(ValueError) as info:
        model.addGraph([], [], [("V", [1], "G", 3)])
    assert str(info.value) == ("resource consumptions of type Vertex must have length |V|\n"
                               "Cause: resource 0 has 1 consumption; |V| is 0 (the graph has no edges).")


RESOURCE_REFUSALS = [
    (["V", [0, 1, 1], "G", 10], ValueError, "resource must be tuple"),
    (("V", [0, 1, 1]), ValueError, "resource must have 4 ('G' bounds type) or 5 elements"),
    (("V", [0, 1, 1], "V", [0, 0, 0], [5, 5, 5], 1), ValueError,
     "resource must have 4 ('G' bounds type) or 5 elements"),
    # The unknown type given follows the fixed text, as its repr.
    (("X", [0, 1, 1], "G", 10), ValueError, "unknown consumption type 'X'"),
    (("v", [0, 1, 1], "G", 10), ValueError, "unknown consumption type 'v'"),
    (("Vertex", [0, 1, 1], "G", 10), ValueError, "unknown consumption type 'Vertex'"),
    (("", [0, 1, 1], "G", 10), ValueError, "unknown consumption type ''"),
    ((CT(9), [0, 1, 1], "G", 10), ValueError, "unknown consumption type <ConsumptionType.???: 9>"),
    ((0, [0, 1, 1], "G", 10), ValueError, "resource first element is not a consumption type"),
    ((BT.Vertex, [0, 1, 1], "G", 10), ValueError, "resource first element is not a consumption type"),
    (("V", (0, 1, 1), "G", 10), ValueError, "resource second element must be a list"),
    # A refused length: the fixed text, then both lengths on a "Cause:" line.
    (("E", [2], "G", 10), ValueError,
     "resource consumptions of type Edge must have length |E|\nCause: resource 0 has 1 consumption; |E| is 2."),
    (("V", [0, 1], "V", [0, 0, 0], [5, 5, 5]), ValueError,
     "resource consumptions of type Vertex must have length |V|\nCause: resource 0 has 2 consumptions; |V| is 3 "
     "(vertex ids 0 to 2)."),
    (("V", [0, 1.0, 1], "G", 10), ValueError, "resource consumption must be integer"),
    (("V", [0, IntLike(), 1], "G", 10), ValueError, "resource consumption must be integer"),
    (("V", [0, 1, 1], "g", 10), ValueError, "unknown bounds type 'g'"),
    (("V", [0, 1, 1], "Global", 10), ValueError, "unknown bounds type 'Global'"),
    (("V", [0, 1, 1], BT(7), 10), ValueError, "unknown bounds type <BoundsType.???: 7>"),
    (("V", [0, 1, 1], CT.Edge, 10), ValueError, "resource third element is not a bounds type"),
    (("V", [0, 1, 1], None, 10), ValueError, "resource third element is not a bounds type"),
    (("V", [0, 1, 1], "G", 10, 11), ValueError, "resource must 4 elements"),
    (("V", [0, 1, 1], "G", 10.0), ValueError, "resource upper bound must be integer when boundstype are Global"),
    (("V", [0, 1, 1], "V", [0, 0, 0]), ValueError, "resource must 5 elements"),
    (("V", [0, 1, 1], "V", 0, 5), ValueError, "resource fourth element must be a list for bounds type Vertex or Edge"),
    (("V", [0, 1, 1], "V", (0, 0, 0), [5, 5, 5]), ValueError,
     "resource fourth element must be a list for bounds type Vertex or Edge"),
    (("V", [0, 1, 1], "E", [0, 0, 0], [9, 9]), ValueError,
     "resource bounds of type Edge must have length |E|\nCause: resource 0 has 3 lower bounds; |E| is 2."),
    (("V", [0, 1, 1], "E", [0, 0], [9]), ValueError,
     "resource bounds of type Edge must have length |E|\nCause: resource 0 has 1 upper bound; |E| is 2."),
    (("V", [0, 1, 1], "V", [0, 0, 0], [5, 5]), ValueError,
     "resource bouds of type Vertex must have length |V|\nCause: resource 0 has 2 upper bounds; |V| is 3 (vertex ids "
     "0 to 2)."),
    (("V", [0, 1, 1], "V", [0, 0], [5, 5, 5]), ValueError,
     "resource bouds of type Vertex must have length |V|\nCause: resource 0 has 2 lower bounds; |V| is 3 (vertex ids "
     "0 to 2)."),
    (("V", [0, 1, 1], "V", [0, 0, 0], iter([])), ValueError,
     "resource bouds of type Vertex must have length |V|\nCause: resource 0 has 0 upper bounds; |V| is 3 (vertex ids "
     "0 to 2)."),
    (("V", [0, 1, 1], "V", [0, 0, 0.5], [5, 5, 5]), ValueError, "resource bound must be integer"),
    (("V", [0, 1, 1], "V", [0, 0, 0], [5, "5", 5]), ValueError, "resource bound must be integer"),
    (("V", [0, 1, 1], "V", [0, 0, 0], 5), TypeError, None),
    (("V", [0, 2147483648, 1], "G", 10), ValueError,
     "resource consumption must be an int from -2147483648 to 2147483647, got 2147483648"),
    (("E", [2 ** 62, 1], "G", 10), ValueError,
     "resource consumption must be an int from -2147483648 to 2147483647, got 4611686018427387904"),
    (("V", [0, -2147483649, 1], "G", 10), ValueError,
     "resource consumption must be an int from -2147483648 to 2147483647, got -2147483649"),
    (("V", [0, 1, 1], "G", -2147483649), ValueError,
     "resource upper bound must be an int from -2147483648 to 2147483647, got -2147483649"),
    (("V", [0, 1, 1], "G", 2 ** 70), ValueError,
     "resource upper bound must be an int from -2147483648 to 2147483647, got 1180591620717411303424"),
    (("V", [0, 1, 1], "V", [0, 0, 0], [5, 5, 2 ** 40]), ValueError,
     "resource bound must be an int from -2147483648 to 2147483647, got 1099511627776"),
    (("E", [1, 1], "E", [-2 ** 70, 0], [5, 5]), ValueError,
     "resource bound must be an int from -2147483648 to 2147483647, got -1180591620717411303424"),
]


@pytest.mark.parametrize("resource, error, message", RESOURCE_REFUSALS)
def test_resource_refusals(model, resource, error, message):
    with pytest.raises(error) as info:
        model.addGraph(COSTS, EDGES, [resource])
    if message is not None:
        if error is RuntimeError:
            assert str(info.value).startswith(message)
        else:
            assert str(info.value) == message
    assert model.graphs == []


def test_a_later_bad_resource_adds_nothing(model):
    with pytest.raises(ValueError, match="^resource must be tuple$"):
        model.addGraph(COSTS, EDGES, [("E", [2, 3], "G", 10), 5])
    assert model.graphs == []


def test_costs_are_checked_before_resources(model):
    with pytest.raises(ValueError, match="^cost must be number$"):
        model.addGraph(["a", 1.0], EDGES, [5])


@pytest.mark.parametrize("args", [
    ((1.0,), [(0, 1)]),
    ([1.0], ((0, 1),)),
    ([1.0], [(0, 1)], (("E", [1], "G", 1),)),
    ([1.0], [(0, 1)], None),
])
def test_non_list_arguments_match_no_overload(model, args):
    with pytest.raises(TypeError):
        model.addGraph(*args)


def test_keyword_arguments(model):
    g = model.addGraph(costs=[1.0], edges=[(0, 1)], resources=[("E", [3], "G", 4)])
    assert g.resources[0].ubs == [4]
