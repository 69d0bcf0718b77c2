"""Numbers that no double holds, wherever a number is taken from Python: an int beyond about 1.8e308
in magnitude is refused with ValueError naming its size and what the argument takes, and an operator
never hands such a number (nor any other number it cannot read) on to Python's identity comparison,
which would make `x == -10**400` False without a word."""

from decimal import Decimal
from fractions import Fraction

import pytest

import zerbin

S = zerbin.Constraint.Sense
TERM_CLASSES = ["Vertex", "Edge", "Variable", "Subproblem", "Expression"]
BIG = 10 ** 400
DIGITS = "1" + "0" * 76 + "..."  # a refusal cuts the repr at 80 characters
NEGATIVE_DIGITS = "-1" + "0" * 75 + "..."


class Index:
    """An int-like object with __index__ only."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def beyond(place, given, size, role):
    """The refusal of an int too large for a float: its place ("obj is "), the int, its size, and what the
    place takes."""
    return ("%s%s, an int too large for a float (about %s); %s is a number that a float holds (below about "
            "1.8e308 in magnitude)" % (place, given, size, role))


def term_object(items, name):
    x = items["x"]
    return dict(Vertex=items["v"][1], Edge=items["e"][0], Variable=x, Subproblem=items["s"], Expression=x + 0.0)[name]


COEFFICIENT = ("the coefficient", "a coefficient")
CONSTANT = ("the constant", "a constant")
RIGHT_HAND_SIDE = ("the right-hand side", "the right-hand side")

# Each operator with a number on either side, and what the number is to it.
OPERATIONS = [
    (lambda a, c: a * c, COEFFICIENT), (lambda a, c: c * a, COEFFICIENT), (lambda a, c: a + c, CONSTANT),
    (lambda a, c: a - c, CONSTANT), (lambda a, c: c - a, CONSTANT), (lambda a, c: a <= c, RIGHT_HAND_SIDE),
    (lambda a, c: a >= c, RIGHT_HAND_SIDE), (lambda a, c: a == c, RIGHT_HAND_SIDE),
    (lambda a, c: c <= a, RIGHT_HAND_SIDE), (lambda a, c: c >= a, RIGHT_HAND_SIDE),
    (lambda a, c: c == a, RIGHT_HAND_SIDE),
]


@pytest.mark.parametrize("number, given, size", [
    (BIG, DIGITS, "10**400"), (-BIG, NEGATIVE_DIGITS, "-10**400"),
    (-3 * 10 ** 308, "-3" + "0" * 75 + "...", "-10**308"),
    (10 ** 5000, "<int object>", "10**5000"), (Index(BIG), DIGITS, "10**400"),
], ids=["1e400", "-1e400", "-3e308", "1e5000", "__index__"])
@pytest.mark.parametrize("operation, role", OPERATIONS)
@pytest.mark.parametrize("name", TERM_CLASSES)
def test_operators_refuse_an_int_beyond_the_doubles(items, name, operation, role, number, given, size):
    a = term_object(items, name)
    with pytest.raises(ValueError) as info:
        operation(a, number)
    assert str(info.value) == beyond(role[0] + " is ", given, size, role[1])
    if name == "Expression":
        assert a.isValid  # refused before the operator takes the Expression's data


def test_equality_with_a_number_builds_a_row_or_raises(items):
    x, e = items["x"], items["x"] + 0.0
    # Numbers that a float holds build the row, on either side.
    for number in (3, 2.5, True, 2 ** 64, Fraction(1, 4), Decimal("0.5"), float("inf")):
        assert isinstance(x == number, zerbin.Constraint) and isinstance(number == x, zerbin.Constraint)
    # Numbers whose own conversion to float fails raise that failure instead of comparing identities.
    for number, error in ((Fraction(BIG, 3), OverflowError), (1j, TypeError), (Decimal("sNaN"), ValueError)):
        for compare in (lambda: x == number, lambda: number == x, lambda: x <= number, lambda: e == number):
            with pytest.raises(error):
                compare()
    assert e.isValid
    # What is no number still matches nothing: Python compares identities.
    assert (x == "a") is False and (x == None) is False  # noqa: E711


@pytest.mark.parametrize("call, message", [
    (lambda it: it["model"].addVariable(BIG, 0, 1, "C"), beyond("obj is ", DIGITS, "10**400", "obj")),
    (lambda it: it["model"].addVariable(0, -BIG, 1, zerbin.Variable.Domain.Continuous),
     beyond("lb is ", NEGATIVE_DIGITS, "-10**400", "lb")),
    (lambda it: it["model"].addVariable(0, 0, 10 ** 5000, "C"), beyond("ub is ", "<int object>", "10**5000", "ub")),
    (lambda it: it["model"].addSubproblem(it["graph"], 0, 2, BIG, 0, 1, "I"),
     beyond("obj is ", DIGITS, "10**400", "obj")),
    (lambda it: it["model"].addSubproblem(it["graph"], 0, 2, 0, 0, Index(BIG), zerbin.Variable.Domain.Integer),
     beyond("ub is ", DIGITS, "10**400", "ub")),
    (lambda it: it["model"].addConstraint([(1.0, it["x"])], S.LessEqual, BIG),
     beyond("rhs is ", DIGITS, "10**400", "rhs")),
    (lambda it: it["model"].addConstraint([(1.0, it["x"])], S.LessEqual, -BIG, True),
     beyond("rhs is ", NEGATIVE_DIGITS, "-10**400", "rhs")),
    (lambda it: it["model"].addConstraints([([(1.0, it["y"]), (Index(-BIG), it["x"])], S.LessEqual, 1)]),
     beyond("terms[1] of constraints[0] has the coefficient ", NEGATIVE_DIGITS, "-10**400", "a coefficient")),
    (lambda it: it["model"].addGraph([1.0, BIG], [(0, 1), (1, 2)]),
     beyond("costs[1] is ", DIGITS, "10**400", "a cost")),
    (lambda it: it["model"].setParam("MIPGap", BIG), beyond("MIPGap is ", DIGITS, "10**400", "MIPGap")),
    (lambda it: it["model"].setParam("master_unusedthreshold", -BIG),
     beyond("master_unusedthreshold is ", NEGATIVE_DIGITS, "-10**400", "master_unusedthreshold")),
    (lambda it: zerbin.sum([it["x"], (BIG, it["y"])]),
     beyond("terms[1] has the coefficient ", DIGITS, "10**400", "a coefficient")),
])
def test_methods_refuse_an_int_beyond_the_doubles(items, call, message):
    m = items["model"]
    before = (len(m.graphs), len(m.variables), len(m.subproblems), len(m.constraints))
    with pytest.raises(ValueError) as info:
        call(items)
    assert str(info.value) == message
    assert (len(m.graphs), len(m.variables), len(m.subproblems), len(m.constraints)) == before


@pytest.mark.parametrize("name, value, message", [
    # A count names the value it cannot hold, however long its digits.
    ("TimeLimit", 10 ** 5000, "TimeLimit is <int object>; it must be an integer in [0, 4294967295]"),
    ("NumThreads", BIG, "NumThreads is %s; it must be an integer in [0, 4294967295]" % DIGITS),
    # A name that is no real parameter is refused for its name, as with any other int.
    ("MIPGapp", BIG, "Unknown parameter name, MIPGapp (did you mean MIPGap?)"),
], ids=["TimeLimit", "NumThreads", "unknown"])
def test_set_param_names_what_is_wrong(model, name, value, message):
    with pytest.raises(ValueError) as info:
        model.setParam(name, value)
    assert str(info.value) == message
