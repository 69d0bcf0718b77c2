"""Resources with consumptions of either sign, in each form a resource takes (consumption on edges or
on vertices, a global bound or a window per vertex), alone and beside others: the solver's walks are
those of the project's oracle (walk_rules.resource_step), where a global resource is the window
[0, capacity] at every vertex, so that a value a negative consumption takes below 0 is raised to 0,
and a window resource starts at the lower bound of the source's window, even a negative one."""

import random

import pytest

import bruteforce
import property_models
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

# Edges 2 -> 0 (cost -3) and 0 -> 1 (cost 2); the subproblem 2 -> 1 takes 1 to 3 paths. The walk
# 2-0-1 consumes -1 then 3: its running totals are -1 and 2, but raised to 0 after the first edge
# the value reaches 3 at vertex 1.
TWO_EDGES = {"n": 3, "edges": [(2, 0), (0, 1)], "costs": [-3.0, 2.0]}
# Per vertex: 0, 1, 2. A vertex's consumption counts on the edge that leaves it.
VERTEX_USE = [3, 0, -1]
EDGE_USE = [-1, 3]


def _form(kind, bound, consumption, capacity, lbs=(0, 0, 0)):
    if bound == "G":
        return (kind, list(consumption), "G", capacity)
    return (kind, list(consumption), "V", list(lbs), [capacity] * 3)


def _model(resources, graph=TWO_EDGES, source=2, target=1, lb=1.0, ub=3.0):
    return {"graphs": [dict(graph, resources=resources)],
            "subproblems": [{"graph": 0, "source": source, "target": target, "obj": 0.0, "lb": lb, "ub": ub,
                             "domain": "I"}],
            "variables": [], "rows": [], "settings": {}}


STALLING_TEXT = ("ValueError: Label setting cannot price this graph: resource 0 does not grow along one of its "
                 "cycles, so labels could become cheaper forever")


def _growth(graph, resource):
    kind, consumption = resource[0], resource[1]
    return [consumption[e] if kind == "E" else consumption[tail] for e, (tail, _) in enumerate(graph["edges"])]


def _first_resource_may_stall(graph):
    """Whether the README's refusal of a graph with a negative consumption applies: some cycle of the
    graph along which its first resource does not grow in total (Bellman-Ford on the weights
    (n + 1) * growth - 1, which are negative in total exactly on such cycles)."""
    if min(min(_growth(graph, resource)) for resource in graph["resources"]) >= 0:
        return False
    growth = _growth(graph, graph["resources"][0])
    n = graph["n"]
    distance = [0] * n
    for _ in range(n):
        changed = False
        for (tail, head), g in zip(graph["edges"], growth):
            if distance[tail] + (n + 1) * g - 1 < distance[head]:
                distance[head] = distance[tail] + (n + 1) * g - 1
                changed = True
        if not changed:
            return False
    return True


def _solver_agrees(model):
    expected = bruteforce.optimum(model)
    result = property_models.solve(zerbin, model)
    if result.get("exception") == STALLING_TEXT and _first_resource_may_stall(model["graphs"][0]):
        return expected
    assert property_models.check(model, expected, result) == [], (model, expected, result)
    return expected


# (name, resources, the oracle's answer worked out by hand: the optimum of three walks 2-0-1 at -1
# each, or None for infeasible)
FORMS = [
    # A global bound: the value is raised to 0 after the first edge, then 3 > 2.
    ("edge consumption, global bound", [_form("E", "G", EDGE_USE, 2)], None),
    ("vertex consumption, global bound", [_form("V", "G", VERTEX_USE, 2)], None),
    ("edge consumption, global bound of 3", [_form("E", "G", EDGE_USE, 3)], -3.0),
    ("vertex consumption, global bound of 3", [_form("V", "G", VERTEX_USE, 3)], -3.0),
    # A window [0, 2] at every vertex is the same rule.
    ("edge consumption, windows", [_form("E", "V", EDGE_USE, 2)], None),
    ("vertex consumption, windows", [_form("V", "V", VERTEX_USE, 2)], None),
    # Windows that open at -1 let the value go below 0: -1, then 2.
    ("edge consumption, windows from -1", [_form("E", "V", EDGE_USE, 2, lbs=(-1, -1, -1))], -3.0),
    ("vertex consumption, windows from -1", [_form("V", "V", VERTEX_USE, 2, lbs=(-1, -1, -1))], -3.0),
    # The start is the lower bound of the source's window, even a negative one: from -2 the walk
    # reaches -3 at vertex 0, then 0 at vertex 1; from a start of 0 it would reach 2 there.
    ("edge consumption, windows, a start of -2", [("E", EDGE_USE, "V", [-5, -5, -2], [0, 0, 0])], -3.0),
    ("edge consumption, windows, a start of 0", [("E", EDGE_USE, "V", [-5, -5, 0], [0, 0, 0])], None),
    ("vertex consumption, windows, a start of -2", [("V", VERTEX_USE, "V", [-5, -5, -2], [0, 0, 0])], -3.0),
    # A global bound beside other resources, in each position the instance types give it.
    ("a window, then vertex consumption under a global bound",
     [_form("E", "V", [1, 1], 10), _form("V", "G", VERTEX_USE, 2)], None),
    ("a window, then vertex consumption under a global bound of 3",
     [_form("E", "V", [1, 1], 10), _form("V", "G", VERTEX_USE, 3)], -3.0),
    ("vertex consumption under a global bound, then a window",
     [_form("V", "G", VERTEX_USE, 2), _form("E", "V", [1, 1], 10)], None),
    ("two windows, then vertex consumption under a global bound",
     [_form("E", "V", [1, 1], 10), _form("E", "V", [0, 0], 10), _form("V", "G", VERTEX_USE, 2)], None),
    ("two windows, then edge consumption under a global bound",
     [_form("E", "V", [1, 1], 10), _form("E", "V", [0, 0], 10), _form("E", "G", EDGE_USE, 2)], None),
]


@pytest.mark.parametrize("name, resources, by_hand", FORMS, ids=[form[0] for form in FORMS])
def test_each_form_of_a_resource_under_signed_consumptions(name, resources, by_hand):
    expected = _solver_agrees(_model(resources))
    assert expected[:2] == (("infeasible",) if by_hand is None else ("optimal", by_hand)), name


# ----------------------------------------------------------------------------------------------------
# Drawn: small graphs with one to three resources of random forms and consumptions from -3 to 4,
# against the oracle.

def _draw_resource(rng, n, m):
    kind = rng.choice("EV")
    consumption = [rng.randint(-3, 4) for _ in range(m if kind == "E" else n)]
    if rng.random() < 0.5:
        return (kind, consumption, "G", rng.randint(0, 6))
    lbs = [rng.randint(-3, 2) for _ in range(n)]
    return (kind, consumption, "V", lbs, [lb + rng.randint(0, 6) for lb in lbs])


def draw_signed(seed):
    """A model of the family, or None where the oracle cannot answer it (walks without end)."""
    rng = random.Random(seed)
    n = rng.randint(3, 5)
    edges = sorted({(t, h) for t in range(n) for h in range(n) if t != h and rng.random() < 0.45})
    if not edges or max(max(edge) for edge in edges) != n - 1:
        return None  # the graph's vertices are 0 up to the largest id an edge names
    graph = {"n": n, "edges": edges, "costs": [float(rng.randint(-3, 5)) for _ in edges]}
    resources = [_draw_resource(rng, n, len(edges)) for _ in range(rng.randint(1, 3))]
    source, target = rng.sample(range(n), 2)
    model = _model(resources, graph, source, target, lb=float(rng.randint(0, 1)), ub=float(rng.randint(1, 3)))
    try:
        bruteforce.master_columns(model)
    except (bruteforce.OracleLimit, walk_rules.WalkLimit):
        return None
    return model


def _drawn_seeds(count):
    found, seed = [], 0
    while len(found) < count:
        if draw_signed(seed) is not None:
            found.append(seed)
        seed += 1
    return found


@pytest.mark.parametrize("seed", _drawn_seeds(400))
def test_drawn_resources_under_signed_consumptions(seed):
    _solver_agrees(draw_signed(seed))
