"""A refused add adds nothing and says what to fix. Model.addConstraints reads its iterable to the
end and checks every row before it stores the first; addConstraints, addConstraint and addGraph
name the place of the bad item, what was given and what is expected. After a refusal the model
takes the rows written right, and solves."""

import os

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense
GOOD_ROWS = 10
README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def build():
    """Edges 0->1 (cost 1), 1->2 (cost 2), 0->2 (cost 5), each consuming 1 of a global bound 2; a
    subproblem of paths 0 -> 2; a binary variable x of cost 1."""
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)], [("E", [1, 1, 1], "G", 2)])
    s = m.addSubproblem(g, 0, 2, 0.0, 0.0, 2.0, "I")
    x = m.addVariable(1.0, 0.0, 1.0, "B")
    return m, dict(g=g, s=s, x=x, v=g.vertices, e=g.edges)


def good_row(it):
    return ([(1.0, it["s"]), (0.0, it["x"])], S.GreaterEqual, 1.0)


def solves_to_the_cheapest_path(m):
    # One path is needed; 0 -> 1 -> 2 costs 3 against 5 for the edge 0 -> 2, and x stays 0.
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(3.0)


def rows_then(bad):
    """Ten good rows, then the bad one (position 10), as a list or from a generator."""
    def as_list(it):
        return [good_row(it)] * GOOD_ROWS + [bad(it)]

    def as_generator(it):
        for _ in range(GOOD_ROWS):
            yield good_row(it)
        yield bad(it)

    return as_list, as_generator


def raising_midway(it):
    for _ in range(GOOD_ROWS):
        yield good_row(it)
    raise KeyError("the caller's own error")


OTHER = zerbin.Model()
OTHER_X = OTHER.addVariable(0.0, 0.0, 1.0, "C")

# The bad row at position 10, the exception, and what its text must show: the place and the value
# given (by its repr).
BAD_ROWS = [
    ("sense as text", lambda it: ([(1.0, it["s"])], "<=", 1.0), RuntimeError,
     ["constraints[10] has the sense '<=' of type str;", "zerbin.Constraint.Sense.LessEqual"]),
    ("sense None", lambda it: ([(1.0, it["s"])], None, 1.0), TypeError,
     ["constraints[10] has the sense None of type NoneType;"]),
    ("two-element tuple", lambda it: ([(1.0, it["s"])], S.LessEqual), IndexError,
     ["constraints[10] is ([(1.0, <zerbin.Subproblem id=0>)], <Sense.LessEqual: 1>), a tuple of 2 elements;",
      "(terms, sense, rhs)"]),
    ("NaN right-hand side", lambda it: ([(1.0, it["s"])], S.LessEqual, float("nan")), ValueError,
     ["constraints[10] has the right-hand side nan;", "finite"]),
    ("infinite right-hand side", lambda it: ([(1.0, it["s"])], S.GreaterEqual, float("inf")), ValueError,
     ["constraints[10] has the right-hand side inf;", "finite"]),
    ("right-hand side -inf", lambda it: ([(1.0, it["s"])], S.Equal, -float("inf")), ValueError,
     ["constraints[10] has the right-hand side -inf;", "finite"]),
    ("right-hand side as text", lambda it: ([(1.0, it["s"])], S.Equal, "1"), RuntimeError,
     ["constraints[10] has the right-hand side '1' of type str;", "a number"]),
    ("reversed pair", lambda it: ([(1.0, it["s"]), (it["x"], 2.0)], S.LessEqual, 1.0), RuntimeError,
     ["terms[1] of constraints[10] is (<zerbin.Variable id=0>, 2.0), an (item, coefficient) pair;",
      "write (2.0, <zerbin.Variable id=0>)"]),
    ("reversed edge pair", lambda it: ([(it["e"][2], 1)], S.LessEqual, 1.0), RuntimeError,
     ["terms[0] of constraints[10] is (<zerbin.Edge id=2(0,2)>, 1), an (item, coefficient) pair;",
      "write (1, <zerbin.Edge id=2(0,2)>)"]),
    ("NaN coefficient", lambda it: ([(1.0, it["s"]), (float("nan"), it["v"][1])], S.LessEqual, 1.0), ValueError,
     ["terms[1] of constraints[10] has the coefficient nan;", "finite"]),
    ("coefficient as text", lambda it: ([("2", it["s"])], S.LessEqual, 1.0), RuntimeError,
     ["terms[0] of constraints[10] has the coefficient '2' of type str;"]),
    ("item no model item", lambda it: ([(1.0, "x")], S.LessEqual, 1.0), ValueError,
     ["term value not variable or subproblem or edge or vertex\nCause: terms[0] of constraints[10] has the item "
      "'x' of type str;"]),
    ("item of another model", lambda it: ([(1.0, OTHER_X)], S.LessEqual, 1.0), ValueError,
     ["Object of another model: ", "\nCause: terms[0] of constraints[10] has the item <zerbin.Variable id=0> of "
      "another model."]),
    ("term no tuple", lambda it: ([[1.0, it["s"]]], S.LessEqual, 1.0), ValueError,
     ["term must of type tuple\nCause: terms[0] of constraints[10] is [1.0, <zerbin.Subproblem id=0>] of type "
      "list;"]),
    ("term of three elements", lambda it: ([(1.0, it["s"], 2.0)], S.LessEqual, 1.0), ValueError,
     ["term length must be 2 (coef, variable | subproblem | edge | vertex)\nCause: terms[0] of constraints[10] is "
      "(1.0, <zerbin.Subproblem id=0>, 2.0), a tuple of 3 elements;"]),
    ("row no tuple", lambda it: [[(1.0, it["s"])], S.LessEqual, 1.0], ValueError,
     ["constraints must of type tuple\nCause: constraints[10] is [[(1.0, <zerbin.Subproblem id=0>)], "]),
    ("terms not iterable", lambda it: (it["s"], S.LessEqual, 1.0), TypeError,
     ["constraints[10] has the terms <zerbin.Subproblem id=0> of type zerbin.Subproblem;"]),
]

ADD_CONSTRAINTS_CASES = [
    pytest.param(make, error, shown, id="%s, %s" % (name, form))
    for name, bad, error, shown in BAD_ROWS
    for form, make in zip(["list", "generator"], rows_then(bad))
] + [pytest.param(raising_midway, KeyError, ["the caller's own error"], id="generator raising midway")]


@pytest.mark.parametrize("make_rows, error, shown", ADD_CONSTRAINTS_CASES)
def test_add_constraints_refused_midway_adds_nothing(make_rows, error, shown):
    m, it = build()
    m.addConstraint([(1.0, it["s"])], S.LessEqual, 2.0)
    with pytest.raises(error) as info:
        m.addConstraints(make_rows(it))
    # The error's own text: IndexError's and KeyError's str() add quotes around a single argument.
    text = info.value.args[0]
    for part in shown:
        assert part in text, text
    assert len(m.constraints) == 1
    m.addConstraints([good_row(it)] * GOOD_ROWS)
    assert [c.id for c in m.constraints] == list(range(GOOD_ROWS + 1))
    solves_to_the_cheapest_path(m)


# addConstraint's own list: the bad term (or right-hand side) and what the text must show.
BAD_TERMS = [
    ("reversed pair", lambda it: [(1.0, it["s"]), (it["v"][1], 0.5)], 1.0, RuntimeError,
     ["terms[1] is (<zerbin.Vertex id=1>, 0.5), an (item, coefficient) pair;", "write (0.5, <zerbin.Vertex id=1>)"]),
    ("NaN right-hand side", lambda it: [(1.0, it["s"])], float("nan"), ValueError,
     ["the row has the right-hand side nan;", "finite"]),
    ("infinite right-hand side", lambda it: [(1.0, it["s"])], float("inf"), ValueError,
     ["the row has the right-hand side inf;", "finite"]),
    ("infinite coefficient", lambda it: [(1.0, it["s"]), (float("-inf"), it["x"])], 1.0, ValueError,
     ["terms[1] has the coefficient -inf;", "finite"]),
    ("item no model item", lambda it: [(1.0, it["s"]), (1.0, 7)], 1.0, ValueError,
     ["term value not variable or subproblem or edge or vertex\nCause: terms[1] has the item 7 of type int;"]),
    ("term of one element", lambda it: [(1.0,)], 1.0, ValueError,
     ["\nCause: terms[0] is (1.0,), a tuple of 1 element;"]),
]


@pytest.mark.parametrize("make_terms, rhs, error, shown",
                         [pytest.param(*case[1:], id=case[0]) for case in BAD_TERMS])
@pytest.mark.parametrize("lazy", [[], [True]], ids=["plain", "lazy"])
def test_add_constraint_names_the_bad_term(make_terms, rhs, error, shown, lazy):
    m, it = build()
    m.addConstraint([(1.0, it["s"])], S.LessEqual, 2.0)
    with pytest.raises(error) as info:
        m.addConstraint(make_terms(it), S.GreaterEqual, rhs, *lazy)
    for part in shown:
        assert part in str(info.value), str(info.value)
    assert len(m.constraints) == 1
    m.addConstraint(*good_row(it), *lazy)
    solves_to_the_cheapest_path(m)


# Edges 0->1, 1->2, 0->2: |V| = 3, |E| = 3. A refused resource: the whole text.
BAD_RESOURCES = [
    ("Vertex bounds too short", [("E", [1, 1, 1], "G", 2), ("V", [0, 0, 0], "V", [0, 0, 0], [4, 4])],
     "resource bouds of type Vertex must have length |V|\n"
     "Cause: resource 1 has 2 upper bounds; |V| is 3 (vertex ids 0 to 2)."),
    ("Vertex bounds too long", [("V", [0, 0, 0], "V", [0, 0, 0, 0], [4, 4, 4])],
     "resource bouds of type Vertex must have length |V|\n"
     "Cause: resource 0 has 4 lower bounds; |V| is 3 (vertex ids 0 to 2)."),
    ("Edge bounds", [("V", [0, 0, 0], "E", [0], [4, 4, 4])],
     "resource bounds of type Edge must have length |E|\nCause: resource 0 has 1 lower bound; |E| is 3."),
    ("Vertex consumptions", [("V", [1, 1], "G", 2)],
     "resource consumptions of type Vertex must have length |V|\n"
     "Cause: resource 0 has 2 consumptions; |V| is 3 (vertex ids 0 to 2)."),
    ("Edge consumptions", [("E", [1, 1, 1], "G", 2), ("E", [1, 1, 1, 1], "G", 2)],
     "resource consumptions of type Edge must have length |E|\nCause: resource 1 has 4 consumptions; |E| is 3."),
    ("consumption type", [("T", [1, 1, 1], "G", 2)], "unknown consumption type 'T'"),
    ("consumption type in lower case", [("e", [1, 1, 1], "G", 2)], "unknown consumption type 'e'"),
    ("bounds type", [("E", [1, 1, 1], "Global", 2)], "unknown bounds type 'Global'"),
]


@pytest.mark.parametrize("resources, message", [pytest.param(*case[1:], id=case[0]) for case in BAD_RESOURCES])
def test_add_graph_names_what_was_given(resources, message):
    m, it = build()
    with pytest.raises(ValueError) as info:
        m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)], resources)
    assert str(info.value) == message
    assert len(m.graphs) == 1
    m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)], [("E", [1, 1, 1], "G", 2)])
    m.addConstraint(*good_row(it))
    solves_to_the_cheapest_path(m)


def test_the_refusal_the_readme_quotes_is_the_one_raised():
    m, it = build()
    with pytest.raises(RuntimeError) as info:
        m.addConstraints([good_row(it)] * GOOD_ROWS + [([(1.0, it["s"])], "<=", 1.0)])
    with open(README) as handle:
        readme = " ".join(handle.read().split())
    assert '"%s"' % str(info.value) in readme
