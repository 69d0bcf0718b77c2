"""Read-only properties (copies at every access) and representations of the model-object classes."""

import pytest

import zerbin

CT = zerbin.Resource.ConsumptionType
BT = zerbin.Resource.BoundsType
S = zerbin.Constraint.Sense


def test_graph_properties_are_fresh_copies(model):
    g = model.addGraph([1.0, 2.0, 3.0], [(0, 4), (4, 2), (2, 0)],
                       [("V", [1, 2, 3, 4, 5], "G", 7), ("E", [4, 5, 6], "E", [0, 0, 0], [9, 9, 9])])
    first, second = g.vertices, g.vertices
    assert first is not second and first[0] is not second[0]
    assert [v.id for v in first] == [v.id for v in second] == [0, 1, 2, 3, 4]
    first.clear()
    assert len(g.vertices) == 5
    costs = g.costs
    costs[0] = 99.0
    assert g.costs == [1.0, 2.0, 3.0]
    r = g.resources[0]
    assert (r.consumption, r.lbs, r.ubs, r.consumptionType, r.boundsType) == ([1, 2, 3, 4, 5], [0], [7], CT.Vertex,
                                                                             BT.Global)
    assert r.consumptionType is not CT.Vertex
    r2 = g.resources[1]
    assert (r2.consumption, r2.lbs, r2.ubs, r2.boundsType) == ([4, 5, 6], [0, 0, 0], [9, 9, 9], BT.Edge)
    r2.lbs.append(3)
    assert g.resources[1].lbs == [0, 0, 0]
    edge = g.edges[1]
    assert (edge.id, edge.source, edge.target, edge.graphId) == (1, 4, 2, 0)


def test_copied_items_build_the_same_expressions(items):
    g = items["graph"]
    a = g.vertices[1] + g.edges[0]
    b = g.vertices[1] + g.edges[0]
    assert repr(a.vertexTerms) == repr(b.vertexTerms) and repr(a.edgeTerms) == repr(b.edgeTerms)


def test_subproblem_properties(items):
    s = items["s"]
    assert (s.id, s.lb, s.ub, s.domain) == (0, 0.0, 1.0, zerbin.Variable.Domain.Integer)
    assert type(s.source) is zerbin.VertexId and repr(s.source) == "0" and repr(s.target) == "2"
    graph = s.graph
    assert graph is not s.graph and graph is not items["graph"]
    assert graph.id == 0 and graph.costs == [1.0, 2.0] and len(graph.edges) == 2


def test_variable_properties(items):
    y = items["y"]
    assert (y.id, y.obj, y.lb, y.ub, y.domain) == (1, 2.0, 0.0, 5.0, zerbin.Variable.Domain.Integer)


def test_expression_properties(items):
    x, y, s, v, e = items["x"], items["y"], items["s"], items["v"], items["e"]
    expr = 2 * x + y + s + v[2] + e[1] + 1.5
    assert [(t.coeff, t.id) for t in expr.masterExpr] == [(2.0, 0), (1.0, 1)]
    assert [(t.coeff, t.id) for t in expr.subproblemExpr] == [(1.0, 0)]
    assert repr(expr.vertexTerms) == "[(1.000000, 0, 2)]"
    assert repr(expr.edgeTerms) == "[(1.000000, 0, 1)]"
    assert expr.constant == 1.5 and expr.isValid is True
    assert expr.masterExpr is not expr.masterExpr


def test_constraint_properties(items):
    x, v = items["x"], items["v"]
    c = x + v[0] + v[2] <= 3
    assert c.id == 4294967295 and c.sense == S.LessEqual and c.rhs == 3.0
    assert [(t.coeff, t.id) for t in c.masterExpr] == [(1.0, 0)] and c.subproblemExpr == []
    exprs = c.graphExprs
    assert exprs is not c.graphExprs
    (key,) = exprs.keys()
    assert type(key) is zerbin.GraphId and repr(key) == "0"
    assert repr(exprs) == "{0: (v: [0..1], e: [])}"
    other_key = list(c.graphExprs.keys())[0]
    with pytest.raises(KeyError):
        exprs[other_key]
    assert (x <= 1).graphExprs == {}
    items["model"].addConstraint([], S.Equal, 0)
    items["model"] += c
    assert [k.id for k in items["model"].constraints] == [0, 1]


@pytest.mark.parametrize("value, text", [
    (2.5, "2.500000"), (-1, "-1.000000"), (1e-7, "0.000000"), (-1e-7, "-0.000000"), (1e20, "100000000000000000000.000000"),
    (float("inf"), "inf"), (float("-inf"), "-inf"), (0.1234567, "0.123457"), (float("nan"), "nan"),
])
def test_term_coefficient_format(model, value, text):
    g = model.addGraph([1.0], [(0, 4)])
    term = (value * g.vertices[4]).vertexTerms[0]
    assert repr(term) == "(%s, 0, 4)" % text
    assert str(term) == repr(term)


def test_representations(model):
    model.addGraph([], [])
    g = model.addGraph([1.0] * 4, [(0, 1), (1, 2), (2, 3), (0, 1)])
    x = model.addVariable(0, 0, 1, "B")
    s = model.addSubproblem(g, 2, 3, 0, 0, 1, "B")
    c = model.addConstraint([(1.0, x)], S.LessEqual, 1.0)
    assert repr(g) == "<zerbin.Graph id=1>"
    assert repr(g.vertices[0]) == "<zerbin.Vertex id=0>"
    assert repr(g.edges[3]) == "<zerbin.Edge id=3(0,1)>"
    assert repr(x) == "<zerbin.Variable id=0>" and str(x) == repr(x)
    assert repr(s) == "<zerbin.Subproblem id=0>"
    assert repr(c) == "<zerbin.Constraint id=0>"
    assert repr(x <= 3) == "<zerbin.Constraint id=4294967295>"
    assert repr(g.vertices[1] + 1) == "<zerbin.Expression>"
    assert repr(model.graphs) == "[<zerbin.Graph id=0>, <zerbin.Graph id=1>]"
    assert repr(s.source) == "2"
    resource_graph = model.addGraph([1.0], [(0, 1)], [("E", [1], "G", 1)])
    assert repr(resource_graph.resources[0]) == "<zerbin.Resource>"
    two_vertices = g.vertices[3] - g.vertices[1] <= 0
    assert repr(two_vertices.graphExprs) == "{1: (v: [0..1], e: [])}"
    assert repr(list(two_vertices.graphExprs.values())[0].vertexTerms) == "[(-1.000000, 1, 1), (1.000000, 1, 3)]"
    edge_term = (-1 * g.edges[3] <= 0).graphExprs
    assert repr(edge_term) == "{1: (v: [], e: [0..0])}"
    assert repr(list(edge_term.values())[0].edgeTerms) == "[(-1.000000, 1, 3)]"
    assert repr((x - 2 * x <= 0).masterExpr) == "[(-1.000000, 0)]"
    assert repr(zerbin.sum([s]).subproblemExpr) == "[(1.000000, 0)]"
    e = 3 * x
    e * 1
    assert repr(e) == "<zerbin.Expression>"
