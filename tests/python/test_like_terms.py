"""Like terms: an item named more than once in a row counts once, with the sum of its coefficients, and a
sum that is only the rounding of its terms (0.1 + 0.2 - 0.3 leaves 5.55e-17 in binary) is no
coefficient at all: the item leaves the row, as it does where the terms cancel exactly. Kept, the
residue would set the row's scale and turn `0.1*t + 0.2*t - 0.3*t <= 0` into `t <= 0`. The rule holds
wherever like terms meet: rows built with the operators, rows given as term lists, and the terms of
several user edges and vertices that presolve lays onto one edge of a reduced graph. Each case is
checked against its optimum by hand and the brute-force oracle (whose simplex reads such a residue as
0, within its tolerance of 1e-9 or exactly in decimals); the property test adds cancelling groups to
drawn models and checks them against the oracle's answer for the models without them."""

import random
from fractions import Fraction

import pytest

import bruteforce
import property_models
import zerbin
from model_shrinking import copy_model


pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense

# Groups of coefficients on one item whose decimals cancel while their binary sum does not.
THREE = [0.1, 0.2, -0.3]  # 5.55e-17 in the order written, 2.78e-17 in ascending order
ELEVEN = [0.1] * 10 + [-1.0]  # -1.11e-16 in ascending order
GROUPS = {"0.1 + 0.2 - 0.3": THREE, "ten 0.1 - 1.0": ELEVEN}


def one_item_model(kind, item_bounds=(1.0, 5.0)):
    """One graph 0 -> 1 -> 2 with a resource (edges 0 -> 1 and 1 -> 2 of cost 1, 0 -> 2 of cost 5), an
    Integer subproblem 0 -> 2 of objective 0 in item_bounds (kind "s", "v" or "e": the flow the row
    names is that of the subproblem, of vertex 1 or of edge 1 -> 2), or for kind "x" an Integer x of
    cost 1 in item_bounds and a subproblem in [0, 0]. The cheapest way to carry t units costs t * 2
    (t * 1 for x), the optimum is at the lower bound."""
    graph = {"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": [1.0, 1.0, 5.0], "resources": [["E", [1, 1, 1], "G", 3]]}
    lb, ub = item_bounds if kind != "x" else (0.0, 0.0)
    model = {"graphs": [graph],
             "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": lb, "ub": ub, "domain": "I"}],
             "variables": [], "rows": [], "settings": {"NumThreads": 1}}
    if kind == "x":
        model["variables"].append({"obj": 1.0, "lb": item_bounds[0], "ub": item_bounds[1], "domain": "I"})
    return model


def term_of(kind, coefficient):
    return {"x": ["x", 0, coefficient], "s": ["s", 0, coefficient], "v": ["v", 0, 1, coefficient],
            "e": ["e", 0, 1, coefficient]}[kind]


def with_row(model, kind, group, sense, rhs):
    model = copy_model(model)
    model["rows"].append({"terms": [term_of(kind, c) for c in group], "sense": sense, "rhs": rhs, "lazy": False})
    return model


def build_with_operators(model):
    """The model with its rows written with the operators (an Expression summed term by term), where
    property_models.build hands them over as term lists."""
    m = property_models.build(zerbin, dict(model, rows=[]))
    items = {"x": m.variables, "s": m.subproblems}
    for row in model["rows"]:
        e = None
        for term in row["terms"]:
            if term[0] in items:
                product = term[2] * items[term[0]][term[1]]
            else:
                graph = m.graphs[term[1]]
                product = term[3] * (graph.vertices if term[0] == "v" else graph.edges)[term[2]]
            e = product if e is None else e + product
        if row["sense"] == "<=":
            m += e <= row["rhs"]
        elif row["sense"] == ">=":
            m += e >= row["rhs"]
        else:
            m += e == row["rhs"]
    return m


def solve_model(m):
    """(found, cost or None) of a solve; an exception is the test's failure."""
    found = m.solve()
    return found, (m.getSolution().cost if m.getNumSolutions() else None)


# (group, sense, rhs, the optimum by hand: the item at its lower bound, or None for infeasible)
CANCELLING_ROWS = [
    (THREE, "<=", 0.0, 1.0),
    (THREE, ">=", 0.0, 1.0),
    (THREE, "==", 0.0, 1.0),
    (ELEVEN, ">=", 0.0, 1.0),
    (ELEVEN, "<=", 0.0, 1.0),
    (THREE, ">=", 1.0, None),  # 0 >= 1: no solution, not an LP that fails
    (THREE, "<=", -1.0, None),
    (ELEVEN, "==", 2.0, None),
    (THREE, ">=", -1.0, 1.0),
]


def cancelling_cases():
    for kind in ("x", "s", "v", "e"):
        for group, sense, rhs, by_hand in CANCELLING_ROWS:
            name = "0.1 + 0.2 - 0.3" if group is THREE else "ten 0.1 - 1.0"
            for operators in (False, True):
                yield pytest.param(kind, group, sense, rhs, by_hand, operators,
                                   id="%s: %s %s %g%s" % (kind, name, sense, rhs, ", operators" if operators else ""))


@pytest.mark.parametrize("kind, group, sense, rhs, by_hand, operators", list(cancelling_cases()))
def test_like_terms_that_cancel_up_to_rounding_leave_the_row(kind, group, sense, rhs, by_hand, operators):
    model = with_row(one_item_model(kind), kind, group, sense, rhs)
    oracle = bruteforce.optimum(model)
    if by_hand is None:
        assert oracle[0] == "infeasible"
    else:
        optimum = by_hand * (1.0 if kind == "x" else 2.0)
        assert oracle[0] == "optimal" and oracle[1] == pytest.approx(optimum)
    m = build_with_operators(model) if operators else property_models.build(zerbin, model)
    found, cost = solve_model(m)
    if by_hand is None:
        assert (found, cost) == (False, None)
    else:
        assert found and cost == pytest.approx(oracle[1], rel=1e-9)


@pytest.mark.parametrize("group", [THREE, ELEVEN], ids=list(GROUPS))
@pytest.mark.parametrize("operators", [False, True], ids=["term list", "operators"])
def test_cancelling_terms_beside_other_terms_leave_the_scale_to_them(group, operators):
    """x Integer in [1, 5] of cost 1, y in [0, 10] of cost -1 and the row `group on x + 1e3*y <= 2e3`:
    y <= 2, optimum 1 - 2. Were the residue of the group (about 1e-16) a coefficient, it would lie
    more than 1e18 times below 1e3, and the row would be refused as one whose coefficients the LP
    cannot hold together."""
    model = one_item_model("x")
    model["variables"].append({"obj": -1.0, "lb": 0.0, "ub": 10.0, "domain": "C"})
    model["rows"].append({"terms": [term_of("x", c) for c in group] + [["x", 1, 1e3]], "sense": "<=",
                          "rhs": 2e3, "lazy": False})
    assert bruteforce.optimum(model)[1] == pytest.approx(-1.0)
    m = build_with_operators(model) if operators else property_models.build(zerbin, model)
    found, cost = solve_model(m)
    assert found and cost == pytest.approx(-1.0, rel=1e-9)
    y = {vx.variable.id: vx.x for vx in m.getSolution().variables}[1]
    assert y == pytest.approx(2.0, abs=1e-6)


def test_exact_cancellations_hold():
    """x + y - x names y alone; 1e7*x - 1e7*x + 1e-4*x keeps 1e-4 on x (far above any rounding of
    1e7), so x in [0, 5] of cost -1 under `... <= 3e-4` takes 3."""
    model = one_item_model("x", (0.0, 5.0))
    model["variables"][0]["obj"] = -1.0
    model["variables"].append({"obj": -1.0, "lb": 0.0, "ub": 5.0, "domain": "I"})
    model["rows"].append({"terms": [["x", 0, 1.0], ["x", 1, 1.0], ["x", 0, -1.0]], "sense": "<=", "rhs": 2.0,
                          "lazy": False})
    model["rows"].append({"terms": [["x", 0, 1e7], ["x", 0, -1e7], ["x", 0, 1e-4]], "sense": "<=", "rhs": 3e-4,
                          "lazy": False})
    for m in (property_models.build(zerbin, model), build_with_operators(model)):
        found, cost = solve_model(m)
        assert found and cost == pytest.approx(-5.0, rel=1e-9)
        assert {vx.variable.id: vx.x for vx in m.getSolution().variables} == pytest.approx({0: 3.0, 1: 2.0})


def chain_model(group):
    """A chain 0 -> 1 -> ... -> 5 of edges of cost 1 with a resource, one Integer subproblem 0 -> 5 in
    [1, 1]: presolve contracts the chain into one edge, and the row's terms on the chain's edges and
    inner vertices all land on it. The row names a different edge or vertex of the chain with each
    coefficient of the group; their sum is a coefficient of the one path, 0 up to rounding."""
    n = 6
    graph = {"n": n, "edges": [[i, i + 1] for i in range(n - 1)], "costs": [1.0] * (n - 1),
             "resources": [["E", [1] * (n - 1), "G", n]]}
    terms = []
    for k, c in enumerate(group):
        item = k % (2 * (n - 2))
        terms.append(["e", 0, item // 2, c] if item % 2 == 0 else ["v", 0, 1 + item // 2, c])
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": n - 1, "obj": 0.0, "lb": 1.0, "ub": 1.0,
                             "domain": "I"}],
            "variables": [], "rows": [{"terms": terms, "sense": "<=", "rhs": 0.0, "lazy": False}],
            "settings": {"NumThreads": 1}}


@pytest.mark.parametrize("group", [THREE, ELEVEN, [0.7, 0.1, -0.8], [0.3, -0.1, -0.2]],
                         ids=list(GROUPS) + ["0.7 + 0.1 - 0.8", "0.3 - 0.1 - 0.2"])
def test_terms_on_a_contracted_chain_are_like_terms(group):
    model = chain_model(group)
    assert bruteforce.optimum(model)[:2] == ("optimal", 5.0)
    found, cost = solve_model(property_models.build(zerbin, model))
    assert found and cost == pytest.approx(5.0, rel=1e-12)


def test_a_row_whose_terms_all_cancel_is_a_row_without_terms():
    """Empty rows and rows whose terms cancel give the same verdict: 0 >= 1 has no solution, 0 <= 1
    is no restriction."""
    for rhs, expected in ((1.0, (False, None)), (-1.0, (True, 1.0))):
        verdicts = []
        for terms in ([], [(1.0, "x"), (-1.0, "x")], [(c, "x") for c in THREE], [(c, "x") for c in ELEVEN]):
            model = one_item_model("x")
            m = property_models.build(zerbin, model)
            x = m.variables[0]
            m.addConstraint([(c, x) for c, _ in terms], S.GreaterEqual, rhs)
            verdicts.append(solve_model(m))
        assert verdicts == [expected] * 4


# ----------------------------------------------------------------------------------------------------
# Property: cancelling groups added to drawn models

NUM_SEEDS = 120


def cancelling_group(rng):
    """2 to 11 coefficients of one to three decimal digits and a power of ten, in random order, whose
    decimals sum to 0 (their binary sum is 0 up to rounding)."""
    while True:
        count = rng.randint(1, 10)
        digits = rng.choice([1, 2, 3])
        scale = Fraction(10) ** rng.randint(-3, 3)
        parts = [Fraction(rng.randint(1, 10 ** digits - 1), 10 ** digits) * scale * rng.choice([1, -1])
                 for _ in range(count)]
        closing = -sum(parts)
        if closing == 0:
            continue
        group = [float(p) for p in parts] + [float(closing)]
        rng.shuffle(group)
        return group


def flow_items(model):
    """The items a cancelling group may name: the variables and subproblems, and the vertices and edges
    of graphs with resources. On a resource-free graph the signs of a row's terms decide whether the
    graph is refused, and a term of 0 counts there in an at-most row, where no term does not."""
    items = [("x", i) for i in range(len(model["variables"]))]
    items += [("s", k) for k in range(len(model["subproblems"]))]
    for g, graph in enumerate(model["graphs"]):
        if graph["resources"]:
            items += [("v", g, v) for v in range(graph["n"])]
            items += [("e", g, e) for e in range(len(graph["edges"]))]
    return items


def add_cancelling_groups(rng, model):
    """The model with a cancelling group on a drawn item in some of its rows (or in a new row of that
    group alone with a drawn sense and right-hand side)."""
    model = copy_model(model)
    items = flow_items(model)
    rows = model["rows"]
    targets = [r for r in range(len(rows)) if rng.random() < 0.5] or ([rng.randrange(len(rows))] if rows else [])
    if not rows or rng.random() < 0.3:
        rows.append({"terms": [], "sense": rng.choice(["<=", ">=", "=="]), "rhs": rng.choice([0.0, 1.0, -1.0]),
                     "lazy": rng.random() < 0.3})
        targets.append(len(rows) - 1)
    for r in targets:
        item = rng.choice(items)
        for c in cancelling_group(rng):
            rows[r]["terms"].insert(rng.randint(0, len(rows[r]["terms"])), list(item) + [c])
    return model


def without_groups(model, original):
    """The model as meant: the rows of the original (the groups summed to 0 exactly), the new row kept
    without terms."""
    meant = copy_model(model)
    for r, row in enumerate(meant["rows"]):
        row["terms"] = copy_model(original)["rows"][r]["terms"] if r < len(original["rows"]) else []
    return meant


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_cancelling_groups_in_drawn_models_match_brute_force(seed):
    original = property_models.draw_model(seed)
    rng = random.Random("cancelling groups %d" % seed)
    model = add_cancelling_groups(rng, original)
    meant = without_groups(model, original)
    expected = property_models.answers(meant)
    result = property_models.solve(zerbin, model)
    failures = property_models.check_answers(meant, expected, result)
    if failures:
        pytest.fail("seed %d: %s\nexpected %s\nsolver %s\n%s" % (
            seed, failures, expected[0][:2], {k: v for k, v in result.items() if k != "paths"},
            property_models.snippet(model)), pytrace=False)


@pytest.mark.parametrize("group", [THREE, [1.0, -1.0]], ids=["0.1 + 0.2 - 0.3", "e - e"])
@pytest.mark.parametrize("sense", ["<=", ">="])
def test_a_resource_free_graph_still_reads_a_cancelled_term_as_a_coefficient_of_0(group, sense):
    """On a graph without resources the sign test sees the item with the coefficient 0 (README, Rows):
    an at-most row refuses the graph, naming that coefficient, as for terms that cancel exactly; an
    at-least row does not (the path 0 -> 1 -> 2 costs 3)."""
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    s = m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    edge = g.edges[0]
    rhs = 1.0 if sense == "<=" else 0.0
    m.addConstraint([(c, edge) for c in group] + [(1.0, s)], S.LessEqual if sense == "<=" else S.GreaterEqual, rhs)
    if sense == ">=":
        assert solve_model(m) == (True, 3.0)
        return
    with pytest.raises(ValueError, match=r"Graph not supported yet(.|\n)*has the coefficient 0 on edge 0"):
        m.solve()
