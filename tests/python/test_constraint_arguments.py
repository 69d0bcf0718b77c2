"""Model.addConstraint, addConstraints and += with a (constraint, lazy) tuple."""

import pytest

import zerbin

S = zerbin.Constraint.Sense


def terms_of(c):
    return ([(t.coeff, t.id) for t in c.masterExpr], [(t.coeff, t.id) for t in c.subproblemExpr])


def test_term_lists_are_kept_in_order_unmerged(items):
    m, x, y, s = items["model"], items["x"], items["y"], items["s"]
    c = m.addConstraint([(2.0, x), (3.0, x), (0.0, y), (1, s)], S.GreaterEqual, 1.0)
    assert terms_of(c) == ([(2.0, 0), (3.0, 0), (0.0, 1)], [(1.0, 0)])
    assert c.id == 0 and c.sense == S.GreaterEqual and c.rhs == 1.0 and c.graphExprs == {}
    empty = m.addConstraint([], S.LessEqual, 5.0)
    assert empty.id == 1 and terms_of(empty) == ([], []) and empty.rhs == 5.0
    ints = m.addConstraint([(1, x)], S.Equal, 1)
    assert ints.rhs == 1.0 and terms_of(ints) == ([(1.0, 0)], [])
    assert [c.id for c in m.constraints] == [0, 1, 2]
    assert m.constraints[0] is c


def test_vertex_and_edge_terms_go_to_their_graph(model):
    graphs = [model.addGraph([1.0], [(0, 1)]) for _ in range(3)]
    v2 = graphs[2].vertices[1]
    e0 = graphs[0].edges[0]
    c = model.addConstraint([(1.0, v2), (1.0, e0), (2.5, v2)], S.LessEqual, 1.0)
    exprs = {repr(key): value for key, value in c.graphExprs.items()}
    assert sorted(exprs) == ["0", "2"]
    assert repr(exprs["2"].vertexTerms) == "[(1.000000, 2, 1), (2.500000, 2, 1)]" and exprs["2"].edgeTerms == []
    assert repr(exprs["0"].edgeTerms) == "[(1.000000, 0, 0)]" and exprs["0"].vertexTerms == []


def test_lazy_flag_only_through_the_four_argument_overload(items):
    m, x = items["model"], items["x"]
    lazy = m.addConstraint([(1.0, x)], S.LessEqual, 1.0, True)
    assert lazy.id == 0
    m.addConstraints([([(1.0, x)], S.LessEqual, 1.0, True)])
    assert len(m.constraints) == 2
    # Laziness is not a property; a lazy copy through += is tested in the solve tests.


class Coefficient:
    def __float__(self):
        return 4.0


@pytest.mark.parametrize("make_terms, error, message", [
    (lambda it: [[1.0, it["x"]]], ValueError, "term must of type tuple"),
    (lambda it: [(1.0,)], ValueError, "term length must be 2 (coef, variable | subproblem | edge | vertex)"),
    (lambda it: [(1.0, it["x"], 2.0)], ValueError,
     "term length must be 2 (coef, variable | subproblem | edge | vertex)"),
    (lambda it: [("a", it["x"])], RuntimeError, "Unable to cast Python instance of type "),
    (lambda it: [(None, it["x"])], RuntimeError, "Unable to cast Python instance of type "),
    (lambda it: [(1.0, "x")], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, it["s"].source)], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, it["x"] + it["y"])], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, it["x"] <= 1)], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, 3)], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, None)], ValueError, "term value not variable or subproblem or edge or vertex"),
    (lambda it: [(1.0, it["x"]), ("a", None)], RuntimeError, "Unable to cast Python instance of type "),
])
def test_term_refusals(items, make_terms, error, message):
    m = items["model"]
    with pytest.raises(error) as info:
        m.addConstraint(make_terms(items), S.LessEqual, 1.0)
    if error is RuntimeError:
        assert str(info.value).startswith(message)
    else:
        assert str(info.value) == message
    assert m.constraints == []


def test_coefficients_convert_through_float(items):
    c = items["model"].addConstraint([(Coefficient(), items["x"]), (True, items["y"])], S.LessEqual, 1.0)
    assert terms_of(c)[0] == [(4.0, 0), (1.0, 1)]


@pytest.mark.parametrize("args", [
    lambda it: (((1.0, it["x"]),), S.LessEqual, 1.0),
    lambda it: ([(1.0, it["x"])], 1, 1.0),
    lambda it: ([(1.0, it["x"])], None, 1.0),
    lambda it: ([(1.0, it["x"])], S.LessEqual, "1"),
    lambda it: ([(1.0, it["x"])], S.LessEqual),
])
def test_add_constraint_overload_mismatch(items, args):
    with pytest.raises(TypeError):
        items["model"].addConstraint(*args(items))


def test_add_constraints_takes_any_iterable(items):
    m, x, y = items["model"], items["x"], items["y"]

    def generator():
        yield (1.0, x)
        yield (2, y)

    assert m.addConstraints([(((1.0, x),), S.LessEqual, 1.0), (generator(), S.Equal, 2)]) is None
    assert [terms_of(c)[0] for c in m.constraints] == [[(1.0, 0)], [(1.0, 0), (2.0, 1)]]
    assert [c.sense for c in m.constraints] == [S.LessEqual, S.Equal]
    assert m.addConstraints(iter([])) is None
    assert m.addConstraints(c for c in [([], S.GreaterEqual, 0.0)]) is None
    assert len(m.constraints) == 3


@pytest.mark.parametrize("constraints, error, message", [
    (lambda it: [[[], S.LessEqual, 1.0]], ValueError, "constraints must of type tuple"),
    (lambda it: [([(1.0, it["x"])], S.LessEqual)], IndexError, None),
    (lambda it: [([(1.0, it["x"])], 1, 1.0)], RuntimeError, "Unable to cast Python instance of type "),
    (lambda it: [([(1.0, it["x"])], S.LessEqual, "a")], RuntimeError, "Unable to cast Python instance of type "),
    (lambda it: [(5, S.LessEqual, 1.0)], TypeError, None),
    (lambda it: [([[1.0, it["x"]]], S.LessEqual, 1.0)], ValueError, "term must of type tuple"),
    (lambda it: [([(1.0, "x")], S.LessEqual, 1.0)], ValueError,
     "term value not variable or subproblem or edge or vertex"),
])
def test_add_constraints_refusals(items, constraints, error, message):
    m = items["model"]
    with pytest.raises(error) as info:
        m.addConstraints(constraints(items))
    if message is not None:
        if error is RuntimeError:
            assert str(info.value).startswith(message)
        else:
            assert str(info.value) == message


def test_add_constraints_keeps_those_before_a_failure(items):
    m, x = items["model"], items["x"]
    with pytest.raises(ValueError, match="^term must of type tuple$"):
        m.addConstraints([([(1.0, x)], S.LessEqual, 1.0), ([[1.0, x]], S.LessEqual, 1.0)])
    assert len(m.constraints) == 1


def test_add_constraints_errors_of_the_iterable_pass_through(items):
    def broken():
        yield ([], S.LessEqual, 0.0)
        raise KeyError("boom")

    with pytest.raises(KeyError):
        items["model"].addConstraints(broken())
    assert len(items["model"].constraints) == 1


def test_add_constraints_none_sense_matches_no_overload(items):
    with pytest.raises(TypeError):
        items["model"].addConstraints([([(1.0, items["x"])], None, 1.0)])
    with pytest.raises(TypeError):
        items["model"].addConstraints(5)


def test_iadd_tuple(items):
    m, x, y = items["model"], items["x"], items["y"]
    c = x + y <= 1
    before = m
    m += (c, True)
    assert m is before
    m += c
    stored = m.constraints
    assert [k.id for k in stored] == [0, 1] and c.id == 4294967295
    assert terms_of(stored[0]) == terms_of(c) == terms_of(stored[1])


@pytest.mark.parametrize("operand, error, message", [
    (lambda c, it: (c, 1), ValueError, "second element must be type bool"),
    (lambda c, it: (c, None), ValueError, "second element must be type bool"),
    (lambda c, it: (c,), ValueError, "tuple must have length 2"),
    (lambda c, it: (c, True, True), ValueError, "tuple must have length 2"),
    (lambda c, it: (it["x"] + it["y"], True), ValueError, "first element must be type IConstraint"),
    (lambda c, it: ((c, True), True), ValueError, "first element must be type IConstraint"),
    (lambda c, it: [c, True], TypeError, None),
    (lambda c, it: 3, TypeError, None),
])
def test_iadd_refusals(items, operand, error, message):
    m = items["model"]
    c = items["x"] <= 1
    with pytest.raises(error) as info:
        m += operand(c, items)
    if message is not None:
        assert str(info.value) == message
    assert m.constraints == []
