"""Models at the edge of the numbers the README accepts, for test_edge_numbers.py: values near 1e12
read by rows of tolerance 1e-6 on their scale, where one unit in the last place of a value is worth
more than that tolerance, and big-M rows of 1e11 to 1e12.

- equality: `a*x0 + b*flow(v0) == rhs` (or `>=`, `<=` with x0's cost pushing it onto the row) with
  the paths of one subproblem fixed on an edge 0->1 and x0 Continuous near 1e9 to 1e12: the one
  value that meets the row may or may not be a double (3*x0 + 4 == 1e12 is met at x0 = 333333333332,
  3*x0 + 4 == 1e12 + 1 by no double).
- big_m: lazy (or not) big-M rows of M = 1e11 to 1e12 on the graph 0->1, 1->2, 0->2: a Binary switch
  that sets a Continuous x0 to M or 2M (`M*x1 - x0 == -M`), a row that needs x0 at 2M and no flow on
  edge 0->2 (`h*x0 - flow(e2) >= 2*h*M`), and a Continuous switch that a flow forces to
  (flow - 1) / M, no double (`M*x2 - flow(e) >= -1`).

The reported models come first (each builder takes the settings the report gives as defaults).
Every model is judged by the brute-force oracle (property_models.answers) and every stored solution
in exact arithmetic of its listed values (exact_stored_points)."""

import math
import random
from fractions import Fraction

INF = math.inf
# The promise on a row, on its scale, as an exact number.
TOLERANCE = Fraction(1, 10 ** 6)


def _one_edge(count, domain):
    """The graph 0->1 (cost 0, one unit of a global resource of bound 3) and its subproblem of
    exactly `count` paths."""
    graph = {"n": 2, "edges": [[0, 1]], "costs": [0.0], "resources": [["E", [1], "G", 3]]}
    return [graph], [{"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": float(count), "ub": float(count),
                      "domain": domain}]


def equality_at_1e12(domain="C", lazy=False, rhs=1e12, threads=2):
    """`3*x0 + flow(v0) == rhs` with four paths on the edge 0->1 and x0 Continuous in [0, 9.99e11] of
    cost 1, under MIPGap 0. At rhs 1e12 its one solution is x0 = 333333333332, a double; at
    1e12 + 1 it needs x0 = 333333333332.333..., between two doubles 6.1e-5 apart."""
    graphs, subproblems = _one_edge(4, domain)
    return {"graphs": graphs, "subproblems": subproblems,
            "variables": [{"obj": 1.0, "lb": 0.0, "ub": 9.99e11, "domain": "C"}],
            "rows": [{"terms": [["x", 0, 3.0], ["v", 0, 0, 1.0]], "sense": "==", "rhs": rhs, "lazy": lazy}],
            "settings": {"MIPGap": 0.0, "NumThreads": threads}}


def _triangle(costs, bound):
    """Edges 0->1, 1->2, 0->2 (edge ids 0, 1, 2) with these costs and one unit per edge of a global
    resource of this bound."""
    return {"n": 3, "edges": [[0, 1], [1, 2], [0, 2]], "costs": costs, "resources": [["E", [1, 1, 1], "G", bound]]}


def lazy_big_m_pair(threads=4):
    """A Continuous subproblem 0->2 of 2 to 3 paths (edge costs 0, 3, 1), x0 Continuous in
    [0, 1.2e12] of cost -0.001, x1 Binary of cost 1; lazy `3e11*x1 - x0 == -3e11` and lazy
    `0.5*x0 - flow(e2) >= 3e11`. Its optimum -599999993 takes x1 = 1, x0 = 6e11 and two paths 0-1-2."""
    return {"graphs": [_triangle([0.0, 3.0, 1.0], 2)],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 3.0, "domain": "C"}],
            "variables": [{"obj": -0.001, "lb": 0.0, "ub": 1.2e12, "domain": "C"},
                          {"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"}],
            "rows": [{"terms": [["x", 1, 3e11], ["x", 0, -1.0]], "sense": "==", "rhs": -3e11, "lazy": True},
                     {"terms": [["x", 0, 0.5], ["e", 0, 2, -1.0]], "sense": ">=", "rhs": 3e11, "lazy": True}],
            "settings": {"MIPGap": 0.0, "MIPGapAbs": 0.01, "NumThreads": threads,
                         "Branch_NumStrongBranchCandidates": 2, "PrimalHeu_DiveMaxIterations": 1}}


def bounded_by_a_row_on_paths(threads=2):
    """An Integer subproblem 0->2 of 2 to 4 paths (edge costs 1, 0, 3), x0 Integer >= 0 of cost -0.5
    held only by the lazy row `1.591e-06*x0 - 5160959*n <= 7.955e-05` on the number of paths n (a span
    of 3.2e12): bounded, its optimum near -6.4877e12."""
    return {"graphs": [_triangle([1.0, 0.0, 3.0], 3)],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 2.0, "ub": 4.0, "domain": "I"}],
            "variables": [{"obj": -0.5, "lb": 0.0, "ub": INF, "domain": "I"}],
            "rows": [{"terms": [["x", 0, 1.591e-06], ["s", 0, -5160959.0]], "sense": "<=", "rhs": 7.955e-05,
                      "lazy": True}],
            "settings": {"NumThreads": threads}}


def bounded_columns_only(threads=1):
    """Drawn: every column bounded (x0 Continuous in [0, 9.36e11] of cost -1e-4, x1 Binary of cost 1,
    x2 Continuous in [0, 1] of cost 1, a Continuous subproblem 0->2 of exactly one path), lazy
    `3.9e11*x1 - x0 == -3.9e11`, `0.25*x0 - flow(e2) >= 1.95e11`, lazy `2.6e11*x2 - flow(e1) >= -1`;
    HiGHS called a dive step's LP unbounded. Its optimum is -77999996."""
    return {"graphs": [_triangle([0.0, 3.0, 1.0], 2)],
            "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "C"}],
            "variables": [{"obj": -0.0001, "lb": 0.0, "ub": 936000000000.0, "domain": "C"},
                          {"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                          {"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "C"}],
            "rows": [{"terms": [["x", 1, 390000000000.0], ["x", 0, -1.0]], "sense": "==", "rhs": -390000000000.0,
                      "lazy": True},
                     {"terms": [["x", 0, 0.25], ["e", 0, 2, -1.0]], "sense": ">=", "rhs": 195000000000.0,
                      "lazy": False},
                     {"terms": [["x", 2, 260000000000.0], ["e", 0, 1, -1.0]], "sense": ">=", "rhs": -1.0,
                      "lazy": True}],
            "settings": {"MIPGap": 0.0, "MIPGapAbs": 1e-07, "NumThreads": threads,
                         "Branch_NumStrongBranchCandidates": 128, "PrimalHeu_DiveMaxIterations": 1}}


def a_path_through_a_huge_coefficient(coefficient=6.5e7, threads=2):
    """A resource-free graph (edges 0->1, 3->4, 4->5, 2->4, 1->3, 1->2 at cost 0) and an Integer
    subproblem 0->5 of 1 to 2 paths; x0 Continuous in [0, 0], x1 Continuous >= 0 of cost 1;
    `x0 - 1e-4*flow(v3) >= 0` (no path through vertex 3), `1e-2*flow(v0) - 1e5*x1 <= 0` and
    `coefficient*flow(e3) - x1 <= 1`. Its optimum takes the path 0-1-2-4-5 and x1 = coefficient - 1,
    every row met exactly, which phase I must find through a column of reduced cost 1.5e-10."""
    graph = {"n": 6, "edges": [[0, 1], [3, 4], [4, 5], [2, 4], [1, 3], [1, 2]], "costs": [0.0] * 6, "resources": []}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 5, "obj": 0.0, "lb": 1.0, "ub": 2.0, "domain": "I"}],
            "variables": [{"obj": 0.0, "lb": 0.0, "ub": 0.0, "domain": "C"},
                          {"obj": 1.0, "lb": 0.0, "ub": INF, "domain": "C"}],
            "rows": [{"terms": [["x", 0, 1.0], ["v", 0, 3, -1e-4]], "sense": ">=", "rhs": 0.0, "lazy": False},
                     {"terms": [["v", 0, 0, 1e-2], ["x", 1, -1e5]], "sense": "<=", "rhs": 0.0, "lazy": False},
                     {"terms": [["e", 0, 3, coefficient], ["x", 1, -1.0]], "sense": "<=", "rhs": 1.0, "lazy": False}],
            "settings": {"MIPGap": 1e-9, "MIPGapAbs": 1e-7, "NumThreads": threads}}


def one_path_in_thirds(threads=2):
    """A Continuous subproblem 0->6 of exactly one path on edges (0,6) 6, (3,4) -1, (0,1) -1, (0,4) 8,
    (1,4) 3, (4,3) -2, (3,6) 6 with one resource consuming 1, 2, 3, 1, 3, 3, 4 (bound 19); lazy
    `flow(v3) >= 1`, lazy `flow(v1) <= 0`, `flow(e4) + flow(e1) <= 1`. Its optimum, 6, takes the path
    0-6 at 2/3 and 0-4-3-4-3-4-3-6 at 1/3, whose doubles sum to 1 + 5.55e-17."""
    edges = [[0, 6], [3, 4], [0, 1], [0, 4], [1, 4], [4, 3], [3, 6]]
    graph = {"n": 7, "edges": edges, "costs": [6.0, -1.0, -1.0, 8.0, 3.0, -2.0, 6.0],
             "resources": [["E", [1, 2, 3, 1, 3, 3, 4], "G", 19]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 6, "obj": 0.0, "lb": 1.0, "ub": 1.0, "domain": "C"}],
            "variables": [],
            "rows": [{"terms": [["v", 0, 3, 1.0]], "sense": ">=", "rhs": 1.0, "lazy": True},
                     {"terms": [["v", 0, 1, 1.0]], "sense": "<=", "rhs": 0.0, "lazy": True},
                     {"terms": [["e", 0, 4, 1.0], ["e", 0, 1, 1.0]], "sense": "<=", "rhs": 1.0, "lazy": False}],
            "settings": {"NumThreads": threads}}


def _decimal(rng, magnitude, digits):
    """A decimal of `digits` significant digits near `magnitude`."""
    return float("%.*g" % (digits, magnitude * rng.uniform(1.0, 9.99)))


def equality(seed):
    """A model of the equality family (see the module's text)."""
    rng = random.Random(seed)
    count = rng.randint(1, 4)
    domain = rng.choice("CI")
    a = rng.choice([3.0, 7.0, 0.3, 1.7, 2.0, 0.5, 11.0, 0.7])
    b = rng.choice([1.0, 2.5, 0.1])
    rhs = _decimal(rng, 10.0 ** rng.randint(9, 11), rng.randint(4, 13))
    if rng.random() < 0.3:
        rhs = float(round(rhs)) + rng.choice([0.0, 1.0, 2.0])
    need = (rhs - b * count) / a
    sense = rng.choice(["==", "==", ">=", "<="])
    # x0 costs 1 under `>=` (pushed down onto the row) and -1 under `<=` (pushed up).
    cost = -1.0 if sense == "<=" else 1.0
    graphs, subproblems = _one_edge(count, domain)
    return {"graphs": graphs, "subproblems": subproblems,
            "variables": [{"obj": cost, "lb": 0.0, "ub": float("%.3g" % (need * rng.uniform(1.01, 3.0))),
                           "domain": "C"}],
            "rows": [{"terms": [["x", 0, a], ["v", 0, 0, b]], "sense": sense, "rhs": rhs,
                      "lazy": rng.random() < 0.5}],
            "settings": {"MIPGap": rng.choice([0.0, 1e-9]), "NumThreads": rng.choice([1, 4])}}


def big_m(seed):
    """A model of the big-M family (see the module's text)."""
    rng = random.Random(seed)
    big = _decimal(rng, 1e11, rng.randint(1, 3))
    h = rng.choice([0.5, 0.25, 2.0, 1.0, 0.1])
    lower = float(rng.randint(1, 2))
    model = {"graphs": [_triangle([0.0, 3.0, 1.0], 2)],
             "subproblems": [{"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": lower,
                              "ub": lower + rng.randint(0, 1), "domain": rng.choice("CCI")}],
             "variables": [{"obj": -rng.choice([0.001, 0.0001]), "lb": 0.0, "ub": float("%.3g" % (2.0 * big * 1.2)),
                            "domain": "C"},
                           {"obj": 1.0, "lb": 0.0, "ub": 1.0, "domain": "B"},
                           {"obj": rng.choice([1.0, 0.5]), "lb": 0.0, "ub": rng.choice([1.0, INF]),
                            "domain": "C"}],
             "rows": [],
             "settings": {"MIPGap": rng.choice([0.0, 1e-9]), "MIPGapAbs": rng.choice([0.01, 1e-7]),
                          "NumThreads": rng.choice([1, 4]),
                          "Branch_NumStrongBranchCandidates": rng.choice([2, 128]),
                          "PrimalHeu_DiveMaxIterations": rng.choice([1, 100])}}
    lazy = rng.random() < 0.8
    model["rows"].append({"terms": [["x", 1, big], ["x", 0, -1.0]], "sense": "==", "rhs": -big, "lazy": lazy})
    if rng.random() < 0.7:
        model["rows"].append({"terms": [["x", 0, h], ["e", 0, 2, -1.0]], "sense": ">=", "rhs": 2.0 * h * big,
                              "lazy": rng.random() < 0.8})
    switch = _decimal(rng, 1e11, rng.randint(1, 2))
    model["rows"].append({"terms": [["x", 2, switch], ["e", 0, rng.choice([0, 1, 2]), -1.0]], "sense": ">=",
                          "rhs": -1.0, "lazy": rng.random() < 0.8})
    return model


FAMILIES = {"equality": equality, "big_m": big_m}


def double_meets(model):
    """For a model of the equality family (or equality_at_1e12): whether some double value of x0
    within its bounds meets the row within 1e-6 on its scale, in exact arithmetic; every path count
    is fixed, so this decides whether the model has a solution a solver may store."""
    row = model["rows"][0]
    a = Fraction(row["terms"][0][2])
    b = Fraction(row["terms"][1][3])
    count = Fraction(model["subproblems"][0]["lb"])
    allowed = TOLERANCE * TOLERANCE * abs(a) * abs(b)
    lower, upper = model["variables"][0]["lb"], model["variables"][0]["ub"]

    def meets(x):
        miss = a * Fraction(x) + b * count - Fraction(row["rhs"])
        if row["sense"] == ">=" and miss >= 0 or row["sense"] == "<=" and miss <= 0:
            return True
        return miss * miss <= allowed

    root = float((Fraction(row["rhs"]) - b * count) / a)
    return any(lower <= x <= upper and meets(x)
               for x in (math.nextafter(root, -INF), root, math.nextafter(root, INF)))
