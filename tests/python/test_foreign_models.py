"""Vertices, edges, variables, subproblems and constraints of one model used with another: their ids
would silently name other records there (a vertex of another model's graph would constrain vertex 1
of this model's graph 0). Expressions, constraints and addConstraint refuse them with ValueError,
and nothing is added."""

import pytest

import zerbin

S = zerbin.Constraint.Sense

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

MESSAGE = "^Object of another model: "


def build():
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    return dict(m=m, g=g, x=m.addVariable(1.0, 0.0, 1.0, "B"), s=m.addSubproblem(g, 0, 2, 1.0, 0.0, 1.0, "I"),
                v=g.vertices[1], e=g.edges[0])


@pytest.fixture
def two():
    return build(), build()


ITEMS = ["x", "s", "v", "e"]
MIXES = [
    lambda a, b: a + b, lambda a, b: a - b, lambda a, b: 2 * a + 3 * b, lambda a, b: (a + 1) - (b + 1),
    lambda a, b: a <= b, lambda a, b: a == b, lambda a, b: 1 * a >= b + 0,
    lambda a, b: zerbin.sum([a, b]), lambda a, b: zerbin.sum([(1.0, a), (2, b)]),
    lambda a, b: zerbin.sum([a * 1.0, b * 1.0]),
]


@pytest.mark.parametrize("mix", range(len(MIXES)))
@pytest.mark.parametrize("first", ITEMS)
@pytest.mark.parametrize("second", ITEMS)
def test_expressions_refuse_a_mix_of_models(two, mix, first, second):
    mine, theirs = two
    with pytest.raises(ValueError, match=MESSAGE):
        MIXES[mix](mine[first], theirs[second])


def test_a_refused_operation_leaves_the_expression_as_it_was(two):
    mine, theirs = two
    e = 2 * mine["x"] + mine["v"]
    for refused in (lambda: e + theirs["x"], lambda: e + 3 * theirs["e"], lambda: e - theirs["s"] * 1.0,
                    lambda: e <= theirs["v"]):
        with pytest.raises(ValueError):
            refused()
        assert e.isValid
        assert [(t.coeff, t.id) for t in e.masterExpr] == [(2.0, 0)] and len(e.vertexTerms) == 1


@pytest.mark.parametrize("item", ITEMS)
def test_a_model_refuses_constraints_of_another(two, item):
    mine, theirs = two
    m = mine["m"]
    refusals = [
        lambda: m.__iadd__(theirs[item] == 1),
        lambda: m.__iadd__((theirs[item] <= 1, True)),
        lambda: m.addConstraint([(1.0, mine["x"]), (1.0, theirs[item])], S.LessEqual, 1.0),
        lambda: m.addConstraint([(1.0, theirs[item])], S.LessEqual, 1.0, True),
        lambda: m.addConstraints([([(1.0, mine["x"])], S.Equal, 1.0), ([(1.0, theirs[item])], S.Equal, 1.0)]),
    ]
    for refuse in refusals:
        with pytest.raises(ValueError, match=MESSAGE):
            refuse()
    # addConstraints adds nothing when one of its rows is refused.
    assert m.constraints == []


def test_stored_constraints_and_graph_copies_belong_to_their_model(two):
    mine, theirs = two
    m, other = mine["m"], theirs["m"]
    other += theirs["v"] + theirs["x"] <= 1
    with pytest.raises(ValueError, match=MESSAGE):
        m += other.constraints[0]
    copied = theirs["s"].graph  # a copy owned by its Python object, still of the other model
    with pytest.raises(ValueError, match=MESSAGE):
        m += copied.vertices[1] == 1
    assert m.constraints == []


def test_objects_of_the_same_model_still_combine(two):
    mine, _ = two
    m = mine["m"]
    copied = m.subproblems[0].graph
    m += copied.vertices[1] + mine["x"] + mine["s"] + copied.edges[1] <= 3
    m += (zerbin.sum([]) <= 1, True)
    m.addConstraint([(1.0, mine["v"]), (2.0, mine["e"]), (1.0, m.variables[0]), (1.0, m.subproblems[0])],
                    S.Equal, 1.0)
    m += m.constraints[0]
    assert len(m.constraints) == 4


def test_a_foreign_vertex_leaves_the_optimum_as_it_is():
    # One path from 0 to 2: 0-1-2 costs 3, 0-2 costs 5. This model forbids vertex 1 (optimum 5); the
    # other model's "vertex 1 == 1", taken as this model's, would make the model infeasible.
    def model():
        m = zerbin.Model()
        g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)], [("E", [1, 1, 1], "G", 5)])
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
        return m, g

    m, g = model()
    _, other_graph = model()
    m += g.vertices[1] == 0
    with pytest.raises(ValueError, match=MESSAGE):
        m += other_graph.vertices[1] == 1
    assert m.solve() and m.getSolution().cost == 5.0
