"""zerbin.sum: items, weighted pairs and expressions, and every refusal."""

from fractions import Fraction

import pytest

import zerbin


def content(e):
    return dict(master=[(t.coeff, t.id) for t in e.masterExpr],
                sub=[(t.coeff, t.id) for t in e.subproblemExpr],
                vertex=repr(e.vertexTerms), edge=repr(e.edgeTerms), constant=e.constant)


def test_empty_sum():
    e = zerbin.sum([])
    assert e.isValid and content(e) == dict(master=[], sub=[], vertex="[]", edge="[]", constant=0.0)


def test_items_and_pairs_keep_order_without_merging(items):
    x, y, s, v, e = items["x"], items["y"], items["s"], items["v"], items["e"]
    total = zerbin.sum([x, x, (2, y), (0.5, v[1]), e[0], (True, s), s, v[2], (-1.5, e[1])])
    assert content(total) == dict(master=[(1.0, 0), (1.0, 0), (2.0, 1)], sub=[(1.0, 0), (1.0, 0)],
                                  vertex="[(0.500000, 0, 1), (1.000000, 0, 2)]",
                                  edge="[(1.000000, 0, 0), (-1.500000, 0, 1)]", constant=0.0)


def test_expressions_are_appended_and_left_unchanged(items):
    x, y, v = items["x"], items["y"], items["v"]
    e1 = 2 * x + v[0] + 3
    e2 = y - 1.5
    before1, before2 = content(e1), content(e2)
    total = zerbin.sum([e1, e2, x])
    assert content(total) == dict(master=[(2.0, 0), (1.0, 1), (1.0, 0)], sub=[], vertex="[(1.000000, 0, 0)]",
                                  edge="[]", constant=1.5)
    assert e1.isValid and e2.isValid
    assert content(e1) == before1 and content(e2) == before2


def test_any_iterable(items):
    x, y = items["x"], items["y"]
    assert len(zerbin.sum((t for t in [(1.0, x), y])).masterExpr) == 2
    assert len(zerbin.sum((x, y)).masterExpr) == 2
    assert zerbin.sum({}).isValid
    generator = (t for t in [x, y])
    zerbin.sum(generator)
    assert zerbin.sum(generator).masterExpr == []


@pytest.mark.parametrize("terms, error, message", [
    (lambda it: [(1.0, it["x"], 2)], ValueError, "tuple must have length 2"),
    (lambda it: [(1.0,)], ValueError, "tuple must have length 2"),
    (lambda it: [("a", it["x"])], ValueError, "fist element in tuple must be of type float"),
    (lambda it: [("a", None)], ValueError, "fist element in tuple must be of type float"),
    (lambda it: [(Fraction(1, 2), it["x"])], ValueError, "fist element in tuple must be of type float"),
    # A pair written item first is named as such, with the pair written right.
    (lambda it: [(1.0, it["y"]), (it["x"], 2.0)], ValueError,
     "fist element in tuple must be of type float\nCause: terms[1] is (<zerbin.Variable id=0>, 2.0), an (item, "
     "coefficient) pair; a term is (coefficient, item): write (2.0, <zerbin.Variable id=0>)."),
    (lambda it: [(it["e"][1], -3)], ValueError,
     "fist element in tuple must be of type float\nCause: terms[0] is (<zerbin.Edge id=1(1,2)>, -3), an (item, "
     "coefficient) pair; a term is (coefficient, item): write (-3, <zerbin.Edge id=1(1,2)>)."),
    (lambda it: [(2.0, it["x"] + it["y"])], ValueError, "xsum unknown term"),
    (lambda it: [(2.0, None)], ValueError, "xsum unknown term"),
    (lambda it: [(2.0, it["s"].source)], ValueError, "xsum unknown term"),
    (lambda it: [3], ValueError, "term must be expr or tuple"),
    (lambda it: [[2.0, it["x"]]], ValueError, "term must be expr or tuple"),
    (lambda it: [None], ValueError, "term must be expr or tuple"),
    (lambda it: [it["x"] <= 1], ValueError, "term must be expr or tuple"),
    (lambda it: "ab", ValueError, "term must be expr or tuple"),
    (lambda it: [(10 ** 400, it["x"])], ValueError,
     "terms[0] has the coefficient 1%s..., an int too large for a float (about 10**400); a coefficient is a number "
     "that a float holds (below about 1.8e308 in magnitude)" % ("0" * 76)),
    (lambda it: 5, TypeError, None),
    (lambda it: it["x"], TypeError, None),
])
def test_refusals(items, terms, error, message):
    with pytest.raises(error) as info:
        zerbin.sum(terms(items))
    if message is not None:
        assert str(info.value) == message


def test_iterator_errors_pass_through(items):
    def broken():
        yield items["x"]
        raise KeyError("boom")

    with pytest.raises(KeyError):
        zerbin.sum(broken())


def test_no_keyword_argument(items):
    with pytest.raises(TypeError):
        zerbin.sum(terms=[items["x"]])


def test_invalid_expression_is_refused(items):
    e = items["x"] + 1
    f = e * 2
    assert not e.isValid and f.isValid
    with pytest.raises(ValueError) as info:
        zerbin.sum([items["y"], e])
    assert "Invalid Expression" in str(info.value)
