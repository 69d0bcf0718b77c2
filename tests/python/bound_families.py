"""One-row models with a term at its bound beside a coefficient about 1e7 times smaller, for the
property test (test_bound_values.py). The LP library holds a bound to an absolute tolerance, which on
such a row's scale covers the whole small term: a value past its bound can stand in for an integer,
and a value exactly at its bound can look infeasible. The row says `K*item + a*x (sense) K*B + a*r`
with item at its bound B and x Integer: x must reach r (rounded up), and only the bound keeps it there.

- item: a continuous or integer variable, or a continuous subproblem's total, the flow through a
  vertex or an edge of its walk (bounded by the subproblem's bounds on its number of paths);
- the bound: the upper one (sense >= or ==) or the lower one (sense <=, or == written the other way);
- r: 1 (the row met exactly with both at their bounds) or a fraction (x rounds up, the item moves off
  its bound by a*(x - r)/K);
- lazy or in the LP; with or without an Integer subproblem that must use one path (another graph).

The oracle is bruteforce.optimum in exact arithmetic; a solve must give its optimum, and every listed
value must lie within its bounds exactly."""

import random

BIG_TERMS = ("variable", "integer variable", "total", "vertex", "edge")


def draw(seed):
    rng = random.Random(seed)
    model = {"graphs": [], "subproblems": [], "variables": [], "rows": [],
             "settings": {"NumThreads": rng.choice([1, 2])}}
    if rng.random() < 0.6:
        model["graphs"].append({"n": 2, "edges": [[0, 1]], "costs": [2.0], "resources": [["E", [1], "G", 1]]})
        model["subproblems"].append({"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": 1.0, "ub": 1.0,
                                     "domain": "I"})
    kind = rng.choice(BIG_TERMS)
    a = float("%.4g" % rng.uniform(0.02, 1.0))
    big = float("%.3g" % (a * 10 ** rng.uniform(7.0, 7.5)))
    lo, hi = rng.choice([(0.0, 1.0), (-1.0, 0.0), (0.0, 2.0), (1.0, 3.0)])
    if kind in ("variable", "integer variable"):
        model["variables"].append({"obj": float(rng.choice([-653.4, -2.0, 1.0, 653.4])), "lb": lo, "ub": hi,
                                   "domain": "C" if kind == "variable" else "I"})
        term = ["x", 0]
    else:
        lo, hi = max(lo, 0.0), max(hi, 1.0)
        g = len(model["graphs"])
        # One walk 0 -> 1 -> 2 meets vertex 1 and edge 1; the edge 0 -> 2 meets neither.
        model["graphs"].append({"n": 3, "edges": [[0, 1], [1, 2], [0, 2]],
                                "costs": [float(rng.choice([-5, 1, 653])), 0.0, float(rng.choice([1, 4, 900]))],
                                "resources": [["E", [1, 1, 1], "G", 2]]})
        model["subproblems"].append({"graph": g, "source": 0, "target": 2, "obj": 0.0, "lb": lo, "ub": hi,
                                     "domain": "C"})
        s = len(model["subproblems"]) - 1
        if kind == "total":
            term = ["s", s]
        else:
            term = ["v", g, 1] if kind == "vertex" else ["e", g, 1]
            # The flow through the item never exceeds the total, so its bound is the total's upper
            # one; its lower one holds only where no other walk may take the paths.
            if lo > 0.0:
                model["graphs"][g]["edges"].pop()
                model["graphs"][g]["costs"].pop()
                model["graphs"][g]["resources"][0][1].pop()
    x = len(model["variables"])
    model["variables"].append({"obj": float(rng.choice([1, 3])), "lb": 0.0, "ub": 5.0, "domain": "I"})
    r = rng.choice([1.0, 0.5, float("%.3g" % rng.uniform(0.1, 0.9))])
    upper_side = rng.random() < 0.5 or lo == 0.0 and kind not in ("variable", "integer variable")
    sense = rng.choice([">=", "=="]) if upper_side else "<="
    bound = hi if upper_side else lo
    # At the upper bound: K*item + a*x >= K*hi + a*r; at the lower one: K*item - a*x <= K*lo - a*r.
    sign = 1.0 if upper_side else -1.0
    terms = [term + [big], ["x", x, sign * a]]
    rhs = big * bound + sign * a * r
    if rng.random() < 0.5:
        # The same row written the other way round.
        terms = [t[:-1] + [-t[-1]] for t in terms]
        rhs = -rhs
        sense = {">=": "<=", "<=": ">=", "==": "=="}[sense]
    rng.shuffle(terms)
    model["rows"].append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": rng.random() < 0.5})
    if rng.random() < 0.3:
        # Variables made in the other order.
        model["variables"].reverse()
        n = len(model["variables"]) - 1
        for t in model["rows"][0]["terms"]:
            if t[0] == "x":
                t[1] = n - t[1]
    return model
