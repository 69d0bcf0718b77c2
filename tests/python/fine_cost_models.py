"""The family "costs with digits below the pricing's unit": edge costs of 7 or 8 significant digits
(magnitudes 1e-4 to 1e-2, as a user gets who normalises distances or money), whose values times 1e6
lie near half an integer, so that rounding each edge to a millionth moves it by up to 4.9e-7, all of
them up, all down, or either way.

A model is a chain 0 -> 1 -> ... -> n of 3 to 60 such edges, with an exit from every inner chain
vertex to the target n + 1 (cost 3, so that no chain is contracted) and the edge n -> n + 1 (cost
0), and one to three skip edges u -> v across parts of the chain whose costs differ from the part
they skip by less than the part's rounding: a skip that costs more than its part but whose cost
rounded to millionths lies below the part's rounded sum (the part's edges round up), or one that
costs less but rounds above it (they round down), and now and then a skip of any cost. A search that
compares sums rounded edge by edge prefers the wrong one, by up to the part's length times 4.9e-7.

The graph has no resource (the resource-free pricer), one (an edge count or a vertex load under a
global bound, or times under vertex windows: the label-setting pricer) or two (times and loads in
either order: the bucket pricer; an edge count and times: the general label-setting pricer); none of
them rules a path out, the skips use less of each. One to three subproblems share the graph or have
a second graph of their own; each must use exactly k paths (Integer or Continuous, k from 1 to 16;
Binary, k = 1). Without rows the optimum is the sum over the subproblems of k times (objective + the
cheapest path), computed here in exact arithmetic over every path of the graph (a DAG), resources
checked by the walk rules of bruteforce.py. Small models (chains of 3 to 8 edges) may carry a row
that limits the flow on a skip to fewer than k paths; their optimum is the explicit MIP over every
walk (bruteforce.optimum, in exact arithmetic).

Each model is solved at the default gaps (MIPGap 1e-4, MIPGapAbs 1e-10) or at MIPGap 0, and judged
by the README's tolerance for those gaps: the cost lies within MIPGapAbs + 1e-6, or within MIPGap
relatively, above the optimum, never below it, and the solution is a feasible one."""

import contextlib
import io
import random
from fractions import Fraction

import bruteforce
import model_building
import solution_checks

EXIT_COST = 3.0
# The settings a family model is solved under: the README's default gaps, and MIPGap 0.
GAP_SETTINGS = {"defaults": {"MIPGap": 1e-4, "MIPGapAbs": 1e-10}, "MIPGap 0": {"MIPGap": 0.0, "MIPGapAbs": 1e-10}}
RESOURCE_KINDS = ("none", "edge count", "vertex load", "times", "times and loads", "loads and times",
                  "count and times")
# Rounding to millionths moves a cost by at most half a unit: these fractions of a unit put a cost
# near that half, above it (rounds up) or below it (rounds down).
UNIT = 1e-6


def _cost(rng, direction):
    """A cost of 7 or 8 significant digits between 1e-4 and 1e-2 whose rounding to millionths goes
    the given way ("up", "down", or "either")."""
    if direction == "either":
        direction = rng.choice(("up", "down"))
    units = int(10 ** rng.uniform(2, 4))
    part = rng.uniform(0.505, 0.6) if direction == "up" else rng.uniform(0.4, 0.495)
    digits = rng.choice((7, 8))
    return float("%.*g" % (digits, (units + part) * UNIT))


def _rounding(cost):
    """How far rounding a cost to millionths moves it, in exact arithmetic."""
    exact = Fraction(cost) / Fraction(UNIT)
    return (Fraction(round(exact)) - exact) * Fraction(UNIT)


def _skips(rng, n, count):
    """Up to `count` pairs (u, v), v >= u + 2, that do not overlap."""
    spans = []
    for _ in range(count):
        u = rng.randint(0, n - 2)
        v = rng.randint(u + 2, min(n, u + 2 + rng.randint(0, n)))
        if all(v <= a or u >= b for a, b in spans):
            spans.append((u, v))
    return sorted(spans)


def _skip_cost(rng, part, trap):
    """The cost of a skip over chain edges costing `part`: one that the rounded sums order against
    the exact ones where trap holds (and the part's rounding allows it), else any cost near the
    part's."""
    exact = sum(Fraction(c) for c in part)
    rounding = sum(_rounding(c) for c in part)
    room = abs(rounding) - Fraction(UNIT)
    if trap and room > 0:
        # Costlier than the part where its edges round up, cheaper where they round down, by less
        # than their rounding (less one unit for the skip's own).
        delta = room * Fraction(rng.uniform(0.05, 0.95))
        value = exact + delta if rounding > 0 else exact - delta
    else:
        value = exact + Fraction(rng.uniform(-3e-5, 3e-5))
    return float("%.10g" % float(value))


def resources_of(kind, edges, n_vertices, seed):
    """The resources of a graph of the given kind (RESOURCE_KINDS), none of which rules a path out:
    edges use 1 to 3 of each (drawn from the seed), so that a skip uses less than the part it
    skips."""
    rng = random.Random("fine cost resources %d" % seed)
    m = len(edges)
    use = [rng.randint(1, 3) for _ in range(m)]
    count = ["E", [1] * m, "G", m + 1]
    load = ["V", [rng.randint(1, 3) for _ in range(n_vertices)], "G", 3 * n_vertices + 3]
    times = ["E", use, "V", [0] * n_vertices, [3 * m + 3] * n_vertices]
    return {"none": [], "edge count": [count], "vertex load": [load], "times": [times],
            "times and loads": [times, load], "loads and times": [load, times],
            "count and times": [count, times]}[kind]


def _graph(rng, n, direction, traps, kind):
    """A chain of n edges with exits and skips (see the module's text)."""
    chain = [_cost(rng, direction) for _ in range(n)]
    edges = [[v, v + 1] for v in range(n)]
    costs = list(chain)
    target = n + 1
    for v in range(1, n):
        edges.append([v, target])
        costs.append(EXIT_COST)
    edges.append([n, target])
    costs.append(0.0)
    for u, v in _skips(rng, n, rng.randint(1, 3)):
        edges.append([u, v])
        costs.append(_skip_cost(rng, chain[u:v], rng.random() < traps))
    return {"n": n + 2, "edges": edges, "costs": costs,
            "resources": resources_of(kind, edges, n + 2, rng.randrange(1 << 30))}


def draw(seed, small=None):
    """One model of the family (a plain description of bruteforce.py, with "gaps" naming its entry
    of GAP_SETTINGS and "kind" its resources)."""
    rng = random.Random("fine costs %d" % seed)
    small = rng.random() < 0.25 if small is None else small
    n = rng.randint(3, 8) if small else rng.randint(3, 60)
    direction = rng.choice(("up", "down", "either"))
    kind = RESOURCE_KINDS[rng.randrange(len(RESOURCE_KINDS))]
    graphs = [_graph(rng, n, direction, 0.8, kind)]
    subproblems = []
    count = 1 if small else rng.choice((1, 1, 2, 3))
    for k in range(count):
        g = 0
        if k > 0 and rng.random() < 0.4:
            graphs.append(_graph(rng, rng.randint(3, 60), direction, 0.8, kind))
            g = len(graphs) - 1
        last = graphs[g]["n"] - 2
        # A second subproblem on one graph ends at the chain's end, or starts one edge into it.
        source, target = (0, last + 1) if k == 0 or g > 0 else rng.choice(((0, last), (1, last + 1)))
        domain = rng.choice("IIC" if not small else "IC") if rng.random() < 0.9 else "B"
        paths = 1 if domain == "B" else rng.randint(1, 4 if small else 16)
        subproblems.append({"graph": g, "source": source, "target": target,
                            "obj": rng.choice((0.0, 0.0, 0.0, 0.5, float("%.7g" % rng.uniform(0, 2)))),
                            "lb": float(paths), "ub": float(paths), "domain": domain})
    rows = []
    if small and subproblems[0]["ub"] > 1:
        skips = [e for e, (u, v) in enumerate(graphs[0]["edges"]) if v - u >= 2 and v <= n]
        if skips:
            rows.append({"terms": [["e", 0, rng.choice(skips), 1.0]], "sense": "<=",
                         "rhs": float(rng.randint(0, int(subproblems[0]["ub"]) - 1)), "lazy": False})
    return {"graphs": graphs, "subproblems": subproblems, "variables": [], "rows": rows,
            "settings": dict(model_building.DEFAULT_SETTINGS), "family": "fine costs", "kind": kind,
            "gaps": rng.choice(sorted(GAP_SETTINGS))}


def _paths(graph, source, target):
    """Every path from source to target of the graph (a DAG: each edge leads to a larger vertex)."""
    out = {}
    for e, (u, v) in enumerate(graph["edges"]):
        out.setdefault(u, []).append((e, v))
    found = []

    def extend(v, path):
        if v == target:
            found.append(list(path))
            return
        for e, w in out.get(v, []):
            path.append(e)
            extend(w, path)
            path.pop()

    extend(source, [])
    return found


def optimum(model):
    """The exact optimum of a model: the explicit MIP where it has rows, else the sum over the
    subproblems of k times (objective + the cheapest feasible path), in fractions."""
    if model["rows"]:
        with bruteforce.exactly():
            answer = bruteforce.optimum(model)
        assert answer[0] == "optimal", answer
        return Fraction(answer[1])
    total = Fraction(0)
    for sub in model["subproblems"]:
        graph = model["graphs"][sub["graph"]]
        costs = [sum(Fraction(graph["costs"][e]) for e in path)
                 for path in _paths(graph, sub["source"], sub["target"])
                 if bruteforce.walk_is_feasible(graph, sub["source"], sub["target"], path)]
        total += Fraction(sub["lb"]) * (Fraction(sub["obj"]) + min(costs))
    return total


def solve(zerbin, model):
    """A record of the model's solve (as model_building.solve gives) under its gaps."""
    m = model_building.build(zerbin, model)
    for name, value in GAP_SETTINGS[model["gaps"]].items():
        m.setParam(name, value)
    with contextlib.redirect_stdout(io.StringIO()):
        found = m.solve()
    result = dict({"found": bool(found), "num_solutions": m.getNumSolutions()}, **model_building.read_log_ending())
    solution = m.getSolution()
    if solution is not None:
        result.update(model_building._solution_record(solution))
    return result


def failures(model, result, best):
    """What is wrong with a solve: its verdict, its cost against the exact optimum `best` by the
    README's tolerance for its gaps, and its solution."""
    if result.get("verdict") != model_building.OPTIMAL or "cost" not in result:
        return ["ended %r, solve() %s" % (result.get("verdict"), result.get("found"))]
    gaps = GAP_SETTINGS[model["gaps"]]
    cost = result["cost"]
    optimum_value = float(best)
    found = []
    above = cost - optimum_value
    if above > gaps["MIPGapAbs"] + solution_checks.GAP_COST_TOLERANCE and \
            solution_checks.relative_gap(cost, optimum_value) > gaps["MIPGap"]:
        found.append("cost %.10g is %.3g above the optimum %.10g (%s)" % (cost, above, optimum_value, model["gaps"]))
    if cost < optimum_value - solution_checks.TOLERANCE * max(1.0, abs(optimum_value)):
        found.append("cost %.10g below the optimum %.10g" % (cost, optimum_value))
    found += ["%s: %s" % failure for failure in solution_checks.check_solution(model, result)]
    return found


def user_example():
    """The chain of the report: 60 edges of 0.00100051, exits of cost 3, a skip 0 -> 29 costing
    1.3e-5 more than the 29 edges it skips, an edge count bounded by 62, 16 Integer paths. Optimum
    16 times the full chain, 0.9604896."""
    c = 0.00100051
    edges = [[v, v + 1] for v in range(60)] + [[v, 61] for v in range(1, 60)] + [[60, 61], [0, 29]]
    costs = [c] * 60 + [EXIT_COST] * 59 + [0.0, 29 * c + 1.3e-5]
    graph = {"n": 62, "edges": edges, "costs": costs, "resources": [["E", [1] * len(edges), "G", 62]]}
    return {"graphs": [graph],
            "subproblems": [{"graph": 0, "source": 0, "target": 61, "obj": 0.0, "lb": 16.0, "ub": 16.0,
                             "domain": "I"}],
            "variables": [], "rows": [], "settings": dict(model_building.DEFAULT_SETTINGS),
            "family": "fine costs", "kind": "edge count", "gaps": "defaults"}

