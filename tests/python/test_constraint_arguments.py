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


ITEM_EXPECTED = "an item is a zerbin.Variable, Subproblem, Vertex or Edge"
TERM_TUPLE = "a term is a (coefficient, item) tuple"
NOT_AN_ITEM = "term value not variable or subproblem or edge or vertex"
BAD_LENGTH = "term length must be 2 (coef, variable | subproblem | edge | vertex)"


def cause(text, line):
    return "%s\nCause: %s." % (text, line)


TOO_LARGE = "%s is a number that a float holds (below about 1.8e308 in magnitude)"

# The terms, the exception and its whole text (the item at "it" named by its repr). A refusal with a
# fixed text keeps it as its first line and names the term on a "Cause:" line.
TERM_REFUSALS = [
    (lambda it: [[1.0, it["x"]]], ValueError,
     lambda it: cause("term must of type tuple", "terms[0] is [1.0, %r] of type list; %s" % (it["x"], TERM_TUPLE))),
    (lambda it: [(1.0,)], ValueError,
     lambda it: cause(BAD_LENGTH, "terms[0] is (1.0,), a tuple of 1 element; %s" % TERM_TUPLE)),
    (lambda it: [(1.0, it["x"]), (1.0, it["x"], 2.0)], ValueError,
     lambda it: cause(BAD_LENGTH, "terms[1] is (1.0, %r, 2.0), a tuple of 3 elements; %s" % (it["x"], TERM_TUPLE))),
    (lambda it: [("a", it["x"])], RuntimeError,
     lambda it: "terms[0] has the coefficient 'a' of type str; a coefficient is a number (a float or an int)"),
    (lambda it: [(None, it["x"])], RuntimeError,
     lambda it: "terms[0] has the coefficient None of type NoneType; a coefficient is a number (a float or an int)"),
    # An int too large for a float is named by its size (a value error: it is a number of the right
    # type).
    (lambda it: [(10 ** 400, it["x"])], ValueError,
     lambda it: "terms[0] has the coefficient %s..., an int too large for a float (about 10**400); %s"
     % ("1" + "0" * 76, TOO_LARGE % "a coefficient")),
    (lambda it: [(1.0, "x")], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item 'x' of type str; " + ITEM_EXPECTED)),
    (lambda it: [(1.0, it["s"].source)], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item 0 of type zerbin.VertexId; " + ITEM_EXPECTED)),
    (lambda it: [(1.0, it["x"] + it["y"])], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item <zerbin.Expression> of type zerbin.Expression; "
                      + ITEM_EXPECTED)),
    (lambda it: [(1.0, it["x"] <= 1)], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item <zerbin.Constraint id=4294967295> of type "
                      "zerbin.Constraint; " + ITEM_EXPECTED)),
    (lambda it: [(1.0, 3)], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item 3 of type int; " + ITEM_EXPECTED)),
    (lambda it: [(1.0, None)], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] has the item None of type NoneType; " + ITEM_EXPECTED)),
    (lambda it: [(1.0, it["x"]), ("a", None)], RuntimeError,
     lambda it: "terms[1] has the coefficient 'a' of type str; a coefficient is a number (a float or an int)"),
    # A pair written item first, wherever the item stands.
    (lambda it: [(1.0, it["x"]), (it["y"], 2.0)], RuntimeError,
     lambda it: "terms[1] is (%r, 2.0), an (item, coefficient) pair; a term is (coefficient, item): write "
     "(2.0, %r)" % (it["y"], it["y"])),
    (lambda it: [(it["e"][1], 3)], RuntimeError,
     lambda it: "terms[0] is (%r, 3), an (item, coefficient) pair; a term is (coefficient, item): write (3, %r)"
     % (it["e"][1], it["e"][1])),
    (lambda it: [(it["v"][2], True), (1.0, it["s"])], RuntimeError,
     lambda it: "terms[0] is (%r, True), an (item, coefficient) pair; a term is (coefficient, item): write "
     "(True, %r)" % (it["v"][2], it["v"][2])),
    (lambda it: [(it["s"], -1.5)], RuntimeError,
     lambda it: "terms[0] is (%r, -1.5), an (item, coefficient) pair; a term is (coefficient, item): write "
     "(-1.5, %r)" % (it["s"], it["s"])),
    # A coefficient the solve would refuse is refused where it is given.
    (lambda it: [(1.0, it["x"]), (float("nan"), it["y"])], ValueError,
     lambda it: "terms[1] has the coefficient nan; a coefficient must be a finite number"),
    (lambda it: [(float("inf"), it["e"][0])], ValueError,
     lambda it: "terms[0] has the coefficient inf; a coefficient must be a finite number"),
    (lambda it: [(-float("inf"), it["s"])], ValueError,
     lambda it: "terms[0] has the coefficient -inf; a coefficient must be a finite number"),
]


@pytest.mark.parametrize("make_terms, error, message", TERM_REFUSALS)
def test_term_refusals(items, make_terms, error, message):
    m = items["model"]
    for lazy in ([], [True]):
        with pytest.raises(error) as info:
            m.addConstraint(make_terms(items), S.LessEqual, 1.0, *lazy)
        assert str(info.value) == message(items)
    assert m.constraints == []
    # The model takes the same row written right.
    assert m.addConstraint([(1.0, items["x"])], S.LessEqual, 1.0).id == 0


@pytest.mark.parametrize("rhs", [float("nan"), float("inf"), -float("inf")])
def test_a_right_hand_side_that_is_not_finite_is_refused_at_the_call(items, rhs):
    m = items["model"]
    for lazy in ([], [False]):
        with pytest.raises(ValueError) as info:
            m.addConstraint([(1.0, items["x"])], S.GreaterEqual, rhs, *lazy)
        assert str(info.value) == "the row has the right-hand side %r; the right-hand side must be a finite number" % rhs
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


ROW_TUPLE = "a row is a (terms, sense, rhs) tuple"


@pytest.mark.parametrize("constraints, error, message", [
    (lambda it: [[[], S.LessEqual, 1.0]], ValueError,
     lambda it: cause("constraints must of type tuple",
                      "constraints[0] is [[], <Sense.LessEqual: 1>, 1.0] of type list; " + ROW_TUPLE)),
    (lambda it: [([(1.0, it["x"])], S.LessEqual)], IndexError,
     lambda it: "constraints[0] is ([(1.0, %r)], <Sense.LessEqual: 1>), a tuple of 2 elements; %s"
     % (it["x"], ROW_TUPLE)),
    (lambda it: [([], S.Equal, 0), ()], IndexError,
     lambda it: "constraints[1] is (), a tuple of 0 elements; " + ROW_TUPLE),
    (lambda it: [([(1.0, it["x"])], 1, 1.0)], RuntimeError,
     lambda it: "constraints[0] has the sense 1 of type int; a sense is zerbin.Constraint.Sense.LessEqual, "
     "GreaterEqual or Equal"),
    (lambda it: [([(1.0, it["x"])], S.LessEqual, "a")], RuntimeError,
     lambda it: "constraints[0] has the right-hand side 'a' of type str; the right-hand side is a number (a float "
     "or an int)"),
    # A right-hand side that is an int too large for a float is named by its size, whatever its sign
    # and however long its repr.
    (lambda it: [([(1.0, it["x"])], S.LessEqual, 10 ** 400)], ValueError,
     lambda it: "constraints[0] has the right-hand side %s..., an int too large for a float (about 10**400); %s"
     % ("1" + "0" * 76, TOO_LARGE % "the right-hand side")),
    (lambda it: [([], S.Equal, 0), ([(1.0, it["x"])], S.GreaterEqual, -3 * 10 ** 308)], ValueError,
     lambda it: "constraints[1] has the right-hand side -%s..., an int too large for a float (about -10**308); %s"
     % ("3" + "0" * 75, TOO_LARGE % "the right-hand side")),
    (lambda it: [([(1.0, it["x"])], S.LessEqual, 10 ** 5000)], ValueError,
     lambda it: "constraints[0] has the right-hand side <int object>, an int too large for a float (about "
     "10**5000); " + TOO_LARGE % "the right-hand side"),
    (lambda it: [(5, S.LessEqual, 1.0)], TypeError,
     lambda it: "constraints[0] has the terms 5 of type int; the terms are a list (or another iterable) of "
     "(coefficient, item) tuples"),
    (lambda it: [([[1.0, it["x"]]], S.LessEqual, 1.0)], ValueError,
     lambda it: cause("term must of type tuple",
                      "terms[0] of constraints[0] is [1.0, %r] of type list; %s" % (it["x"], TERM_TUPLE))),
    (lambda it: [([(1.0, "x")], S.LessEqual, 1.0)], ValueError,
     lambda it: cause(NOT_AN_ITEM, "terms[0] of constraints[0] has the item 'x' of type str; " + ITEM_EXPECTED)),
])
def test_add_constraints_refusals(items, constraints, error, message):
    m = items["model"]
    with pytest.raises(error) as info:
        m.addConstraints(constraints(items))
    assert str(info.value) == message(items)
    assert m.constraints == []


def test_add_constraints_adds_nothing_when_an_item_is_refused(items):
    m, x = items["model"], items["x"]
    with pytest.raises(ValueError, match=r"^term must of type tuple\nCause: terms\[0\] of constraints\[1\] is "):
        m.addConstraints([([(1.0, x)], S.LessEqual, 1.0), ([[1.0, x]], S.LessEqual, 1.0)])
    assert m.constraints == []


def test_add_constraints_errors_of_the_iterable_pass_through(items):
    def broken():
        yield ([], S.LessEqual, 0.0)
        raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        items["model"].addConstraints(broken())
    assert items["model"].constraints == []


def test_add_constraints_none_sense_matches_no_overload(items):
    with pytest.raises(TypeError, match=r"^constraints\[0\] has the sense None of type NoneType; a sense is "):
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
