"""Operators of Vertex, Edge, Variable, Subproblem and Expression: results, operand consumption and
sharing, overload choice, NotImplemented for foreign operands, and the registered overload lists."""

from decimal import Decimal
from fractions import Fraction

import pytest

import zerbin

S = zerbin.Constraint.Sense
TERM_CLASSES = ["Vertex", "Edge", "Variable", "Subproblem", "Expression"]


def content(e):
    return dict(master=[(t.coeff, t.id) for t in e.masterExpr],
                sub=[(t.coeff, t.id) for t in e.subproblemExpr],
                vertex=repr(e.vertexTerms), edge=repr(e.edgeTerms), constant=e.constant)


def constraint(c):
    return dict(master=[(t.coeff, t.id) for t in c.masterExpr], sub=[(t.coeff, t.id) for t in c.subproblemExpr],
                graphs={repr(k): (repr(v.vertexTerms), repr(v.edgeTerms)) for k, v in c.graphExprs.items()},
                rhs=c.rhs, sense=c.sense, id=c.id)


@pytest.fixture
def term_objects(items):
    x = items["x"]
    return dict(Vertex=items["v"][1], Edge=items["e"][0], Variable=x, Subproblem=items["s"],
                Expression=lambda: x + 0.0)


def obj(term_objects, name):
    value = term_objects[name]
    return value() if callable(value) else value


# --- results -------------------------------------------------------------------------------------

def test_item_arithmetic(items):
    x, y, s, v = items["x"], items["y"], items["s"], items["v"][2]
    assert content(x * 3) == content(3 * x) == dict(master=[(3.0, 0)], sub=[], vertex="[]", edge="[]",
                                                    constant=0.0)
    assert content(v + 2) == dict(master=[], sub=[], vertex="[(1.000000, 0, 2)]", edge="[]", constant=2.0)
    assert content(v - 2)["constant"] == -2.0
    assert content(2 - v) == dict(master=[], sub=[], vertex="[(-1.000000, 0, 2)]", edge="[]", constant=2.0)
    assert content(x - s) == dict(master=[(1.0, 0)], sub=[(-1.0, 0)], vertex="[]", edge="[]", constant=0.0)
    assert content(s - x) == dict(master=[(-1.0, 0)], sub=[(1.0, 0)], vertex="[]", edge="[]", constant=0.0)
    assert content(x + x)["master"] == [(1.0, 0), (1.0, 0)]
    assert content(x + y)["master"] == [(1.0, 0), (1.0, 1)]
    assert content(y + x)["master"] == [(1.0, 1), (1.0, 0)]


@pytest.mark.parametrize("operand, coefficient", [
    (3, 3.0), (3.0, 3.0), (True, 1.0), (False, 0.0), (2147483647, 2147483647.0), (-2147483648, -2147483648.0),
    (2147483648, 2147483648.0), (3000000000, 3000000000.0), (Fraction(1, 4), 0.25), (Decimal("0.5"), 0.5),
])
def test_number_operands(items, operand, coefficient):
    x = items["x"]
    assert content(x * operand)["master"] == [(coefficient, 0)]
    assert content(operand * x)["master"] == [(coefficient, 0)]
    assert content(x + operand)["constant"] == coefficient
    assert content(operand - x)["constant"] == coefficient


@pytest.mark.parametrize("expression", [
    lambda x: 3 + x, lambda x: x * x, lambda x: -x, lambda x: +x, lambda x: x / 2, lambda x: x // 2,
    lambda x: x ** 2, lambda x: abs(x), lambda x: x < 3, lambda x: x > 3,
    lambda x: x + "a", lambda x: x * None, lambda x: x + 1j, lambda x: x * [1], lambda x: x < x,
])
@pytest.mark.parametrize("name", TERM_CLASSES)
def test_unsupported_operations_raise_type_error(term_objects, name, expression):
    # An int too large for a float is a value error (test_numbers_beyond_float.py).
    with pytest.raises(TypeError):
        expression(obj(term_objects, name))


def test_builtin_sum_fails_and_zerbin_sum_serves(items):
    with pytest.raises(TypeError):
        sum([items["x"], items["y"]])
    assert len(zerbin.sum([items["x"], items["y"]]).masterExpr) == 2


@pytest.mark.parametrize("name", TERM_CLASSES)
def test_foreign_operands_give_not_implemented(term_objects, name):
    a = obj(term_objects, name)
    for method in ["__rmul__", "__mul__", "__add__", "__rsub__", "__sub__", "__le__", "__ge__", "__eq__"]:
        assert getattr(a, method)("a") is NotImplemented
        assert getattr(a, method)(None) is NotImplemented
        assert getattr(a, method)() is NotImplemented
        assert getattr(a, method)(1.0, 2.0) is NotImplemented
        assert getattr(a, method)(arg0=1.0) is NotImplemented
    assert (a == "a") is False
    assert (a == None) is False  # noqa: E711
    assert (a == (a <= 1)) is False


@pytest.mark.parametrize("name", TERM_CLASSES)
def test_term_classes_are_unhashable(term_objects, name):
    assert getattr(zerbin, name).__hash__ is None
    with pytest.raises(TypeError):
        hash(obj(term_objects, name))
    with pytest.raises(TypeError):
        {obj(term_objects, name)}


def test_comparisons_build_constraints(items):
    x, y = items["x"], items["y"]
    c = x <= 5
    assert constraint(c) == dict(master=[(1.0, 0)], sub=[], graphs={}, rhs=5.0, sense=S.LessEqual, id=4294967295)
    assert constraint(x >= 5)["sense"] == S.GreaterEqual
    assert constraint(x == 5)["sense"] == S.Equal
    assert constraint(3 <= x) == constraint(x >= 3)
    assert constraint(3 >= x) == constraint(x <= 3)
    assert constraint(3 == x) == constraint(x == 3)
    assert constraint(x + 3 <= 2 * y + 7) == dict(master=[(1.0, 0), (-2.0, 1)], sub=[], graphs={}, rhs=4.0,
                                                  sense=S.LessEqual, id=4294967295)
    assert constraint(x == x)["master"] == [(0.0, 0)]


# Python evaluates `1 <= x <= 3` as `(1 <= x) and (x <= 3)`; a constraint with a truth value would let
# the first half vanish without a word.
@pytest.mark.parametrize("build", [
    lambda x, v: 1 <= x <= 3, lambda x, v: 1 <= v <= 1, lambda x, v: 0 <= x + v <= 2,
    lambda x, v: x <= v <= 1, lambda x, v: 1 == x == 1,
])
def test_chained_comparisons_are_refused(items, build):
    with pytest.raises(TypeError, match="no truth value.*two constraints"):
        build(items["x"], items["v"][1])


def test_equality_is_never_a_comparison(items):
    x, y = items["x"], items["y"]
    for truth in (lambda: bool(x == y), lambda: x != y, lambda: x in [y], lambda: x in [5], lambda: not (x <= 1)):
        with pytest.raises(TypeError, match="no truth value"):
            truth()
    assert (x in [x]) is True  # identity, no comparison
    assert (x in ["a"]) is False


def test_chained_comparison_in_a_model_is_refused_and_adds_nothing(items):
    m, v = items["model"], items["v"]
    with pytest.raises(TypeError):
        m += (1 <= v[1] <= 1)
    assert m.constraints == []


def test_vertex_and_edge_terms_group_by_graph(model):
    g0 = model.addGraph([1.0], [(0, 4)])
    g1 = model.addGraph([1.0], [(0, 1)])
    v, w, a = g0.vertices[4], g0.vertices[2], g1.edges[0]
    c = v + w + a <= 1
    assert constraint(c)["graphs"] == {"0": ("[(1.000000, 0, 2), (1.000000, 0, 4)]", "[]"),
                                       "1": ("[]", "[(1.000000, 1, 0)]")}
    assert repr(c.graphExprs) in ("{0: (v: [0..1], e: []), 1: (v: [], e: [0..0])}",
                                  "{1: (v: [], e: [0..0]), 0: (v: [0..1], e: [])}")
    assert constraint(2 * v + 3 * v <= 1)["graphs"] == {"0": ("[(5.000000, 0, 4)]", "[]")}


# --- consumption and sharing of Expressions -------------------------------------------------------

def test_scaling_and_shifting_consume_the_left_expression(items):
    x = items["x"]
    for operation in [lambda e: e * 2.0, lambda e: 2 * e, lambda e: e + 1, lambda e: e - 1, lambda e: 3 - e,
                      lambda e: e + (x + 0), lambda e: e - (x + 0), lambda e: e <= 4, lambda e: e >= x,
                      lambda e: e == 1]:
        e = x + 1.0
        result = operation(e)
        assert not e.isValid
        assert content(e) == dict(master=[], sub=[], vertex="[]", edge="[]", constant=0.0)
        assert repr(e) == "<zerbin.Expression>"
        if isinstance(result, zerbin.Expression):
            assert result.isValid


def test_values_after_consuming_operators(items):
    x, y = items["x"], items["y"]
    e = 2 * x + 1
    assert content(e * 3) == dict(master=[(6.0, 0)], sub=[], vertex="[]", edge="[]", constant=3.0)
    e = 2 * x + 1
    assert content(5 - e) == dict(master=[(-2.0, 0)], sub=[], vertex="[]", edge="[]", constant=4.0)
    e1, e2 = 2 * x + 1, y - 2
    result = e1 - e2
    assert content(result) == dict(master=[(2.0, 0), (-1.0, 1)], sub=[], vertex="[]", edge="[]", constant=3.0)
    assert not e1.isValid and e2.isValid and content(e2)["master"] == [(1.0, 1)]


def test_appending_an_item_shares_the_data(items):
    x, y, v = items["x"], items["y"], items["v"][0]
    e = x * 1.0
    f = e + y
    assert e.isValid and f.isValid and content(e) == content(f)
    g = x + e
    assert content(e)["master"] == [(1.0, 0), (1.0, 1), (1.0, 0)] == content(g)["master"]
    h = f * 2
    assert not f.isValid and e.isValid
    assert content(e) == content(h) and content(h)["master"] == [(2.0, 0), (2.0, 1), (2.0, 0)]
    k = e - v
    assert content(h)["vertex"] == "[(-1.000000, 0, 0)]" == content(k)["vertex"]


def test_comparison_takes_variable_terms_out_of_shared_data(items):
    x, y, v = items["x"], items["y"], items["v"][1]
    e = 1.0 * y
    f = e + x + v + x
    c = f <= 2
    assert not f.isValid and e.isValid
    assert content(e)["master"] == [] and content(e)["vertex"] == "[(1.000000, 0, 1)]"
    assert constraint(c)["master"] == [(2.0, 0), (1.0, 1)]


def test_self_operations(items):
    x = items["x"]
    e = 2 * x + 3
    assert content(e + e) == dict(master=[(2.0, 0), (2.0, 0)], sub=[], vertex="[]", edge="[]", constant=6.0)
    assert not e.isValid
    e = 2 * x + 3
    assert content(e - e) == dict(master=[(2.0, 0), (-2.0, 0)], sub=[], vertex="[]", edge="[]", constant=0.0)
    e = 2 * x + 3
    assert constraint(e <= e)["master"] == [(0.0, 0)] and not e.isValid


def test_item_minus_expression(items):
    x, y = items["x"], items["y"]
    e = 2 * y + 1
    result = x - e
    assert sorted(content(result)["master"]) == [(-2.0, 1), (1.0, 0)]
    assert content(result)["constant"] == -1.0


def test_in_place_operators_rebind(items):
    x, y = items["x"], items["y"]
    e = x + 0
    first = e
    e += 2 * y
    assert e is not first and not first.isValid
    e = x + 0
    first = e
    e += y
    assert first.isValid and content(first) == content(e)


@pytest.mark.parametrize("operation", [
    lambda e, x: e * 2, lambda e, x: 2 * e, lambda e, x: e + 1, lambda e, x: 1 - e, lambda e, x: e + x,
    lambda e, x: e - x, lambda e, x: x + e, lambda e, x: x - e, lambda e, x: e + e, lambda e, x: (x + 0) + e,
    lambda e, x: (x + 0) - e, lambda e, x: e <= 1, lambda e, x: e >= x, lambda e, x: x <= e, lambda e, x: e == e,
    lambda e, x: 1 <= e, lambda e, x: (x + 0) == e,
])
def test_invalid_expression_operand_raises_value_error(items, operation):
    x = items["x"]
    e = x + 1
    e * 2
    assert not e.isValid
    with pytest.raises(ValueError) as info:
        operation(e, x)
    assert "Invalid Expression" in str(info.value)


def test_clone(items):
    x, v = items["x"], items["v"][0]
    e = 2 * x + 1
    c = e.clone()
    assert c.isValid and content(c) == content(e)
    e + v
    assert content(e)["vertex"] == "[(1.000000, 0, 0)]" and content(c)["vertex"] == "[]"
    e * 2
    with pytest.raises(ValueError, match="^Cannot clone invalid Expression$"):
        e.clone()


# --- registration ---------------------------------------------------------------------------------

METHODS = ["__rmul__", "__mul__", "__add__", "__rsub__", "__sub__", "__le__", "__ge__", "__eq__"]


def overload_operands(method):
    lines = [line for line in method.__doc__.splitlines() if "arg0:" in line]
    return [line.split("arg0: ")[1].split(")")[0] for line in lines]


@pytest.mark.parametrize("name, texts", [
    ("Vertex", dict(Variable="zerbin::IVariable", Subproblem="zerbin::ISubproblem", Vertex="zerbin.Vertex",
                    Edge="zerbin::IEdge", Expression="zerbin::Expression")),
    ("Edge", dict(Variable="zerbin::IVariable", Subproblem="zerbin::ISubproblem", Vertex="zerbin.Vertex",
                  Edge="zerbin.Edge", Expression="zerbin::Expression")),
    ("Variable", dict(Variable="zerbin.Variable", Subproblem="zerbin::ISubproblem", Vertex="zerbin.Vertex",
                      Edge="zerbin.Edge", Expression="zerbin::Expression")),
    ("Subproblem", dict(Variable="zerbin.Variable", Subproblem="zerbin.Subproblem", Vertex="zerbin.Vertex",
                        Edge="zerbin.Edge", Expression="zerbin::Expression")),
    ("Expression", dict(Variable="zerbin.Variable", Subproblem="zerbin.Subproblem", Vertex="zerbin.Vertex",
                        Edge="zerbin.Edge", Expression="zerbin.Expression")),
])
def test_overload_lists_and_signature_texts(name, texts):
    cls = getattr(zerbin, name)
    own = [m for m in vars(cls) if m.startswith("__") and m in METHODS + ["__radd__", "__ne__", "__lt__",
                                                                           "__gt__", "__neg__", "__truediv__"]]
    assert own == METHODS
    full = ["float", "int"] + [texts[k] for k in ["Variable", "Subproblem", "Vertex", "Edge", "Expression"]]
    vertex_order = ["float", "int"] + [texts[k] for k in ["Variable", "Subproblem", "Edge", "Vertex", "Expression"]]
    expected = {"__rmul__": ["float", "int"], "__mul__": ["float", "int"], "__add__": full,
                "__rsub__": ["float", "int"], "__sub__": full, "__le__": full,
                "__ge__": vertex_order if name == "Vertex" else full,
                "__eq__": vertex_order if name == "Vertex" else full}
    self_text = "zerbin." + name
    for method in METHODS:
        function = getattr(cls, method)
        assert function.__name__ == method
        assert overload_operands(function) == expected[method], method
        result = "zerbin::IConstraint" if method in ("__le__", "__ge__", "__eq__") else (
            "zerbin.Expression" if name == "Expression" else "zerbin::Expression")
        for line in function.__doc__.splitlines():
            if "arg0:" in line:
                assert "(self: %s, arg0: " % self_text in line
                assert line.endswith("-> " + result)


def test_example_signatures():
    assert "3. __add__(self: zerbin.Vertex, arg0: zerbin::IVariable) -> zerbin::Expression" in zerbin.Vertex.__add__.__doc__
    assert "1. __le__(self: zerbin.Expression, arg0: float) -> zerbin::IConstraint" in zerbin.Expression.__le__.__doc__


def test_refused_operation_leaves_the_valid_operand_unchanged(items):
    x, y = items["x"], items["y"]
    e = x + 1
    f = y + 2
    f * 2
    for operation in [lambda: e + f, lambda: e - f, lambda: e <= f, lambda: e >= f, lambda: e == f]:
        with pytest.raises(ValueError):
            operation()
        assert e.isValid and content(e)["master"] == [(1.0, 0)] and content(e)["constant"] == 1.0


def test_operations_between_expressions_sharing_one_data(items):
    x, y = items["x"], items["y"]
    e = x * 1.0
    f = e + y
    g = e + f
    assert not e.isValid and f.isValid
    assert content(g)["master"] == [(1.0, 0), (1.0, 1), (1.0, 0), (1.0, 1)]
    assert content(f) == content(g)


def test_not_equal_consumes_an_expression_on_the_left(items):
    x, y = items["x"], items["y"]
    e = x + 1
    with pytest.raises(TypeError):
        e != y
    assert not e.isValid
    f = x + 1
    with pytest.raises(TypeError):
        y != f
    assert f.isValid
