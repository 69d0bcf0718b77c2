"""Models whose only solution puts values exactly at their bounds, for test_exact_at_bounds.py.

Every number of the exact families is a dyadic fraction of few bits, so that the point at the bounds
meets each row exactly in the doubles given (checked in fractions as a model is drawn). The LP sees
each row divided by its scale, which rounds its coefficients and right-hand side apart: the point
then misses the row by a hair, which the LP library can only put on a value of small coefficient,
past that value's bound. A feasible model must not be called infeasible for it.

- one_row: `K*x + a*b (+ C*z) >= K*U + a (+ C*V)` with x at its bound U (Integer, Continuous or
  Binary; or the paths of an Integer subproblem fixed to [U, U], through a term on its total or on
  its edge), b Binary at 1 and z Continuous at its bound V; the right-hand side over the row's scale
  from 5e5 to 2e7 and its coefficients spanning less than 1e9; written `>=`, as `<=` with every
  sign turned, or `==`; lazy or not.
- chain: `-a*x1 - B*x2 == -(a + B*X)` and `C*x2 - D*x0 <= C*X - D` with x0, x1 in [0, 1]
  (Continuous or Binary) and x2 >= 0: the first row needs x2 >= X, with equality only at x1 = 1,
  the second x2 <= X, with equality only at x0 = 1.
- slack_at_bound: a forced Integer path, y Continuous in [0, Y] at cost 0 and x Continuous in
  [0, 5] at cost 3 in `K*y + a*x == K*Y + a*r` (or `>=`): y at its bound leaves x the value r, which
  over K (a*r/K) lies on either side of the LP's tolerance on y's bound (1e-7).

The oracle is bruteforce.optimum in exact arithmetic on the doubles as they are (binary_exact): the
shortest decimal form of 1789000.000339508056640625 is a little larger, and the model so read is
infeasible by 1e-10."""

import random
from fractions import Fraction

import bruteforce


# Rows whose coefficients span 1e10 or more may end with a documented edge ending (docs/numerics.md);
# the families stay below it.
SPAN_BELOW = 1e9


def binary_exact(model):
    """The model with every row coefficient and right-hand side the exact value of its double, for
    bruteforce.optimum in exact arithmetic."""
    rows = [dict(row, terms=[list(term[:-1]) + [Fraction(term[-1])] for term in row["terms"]],
                 rhs=Fraction(row["rhs"])) for row in model["rows"]]
    return dict(model, rows=rows)


def exact_optimum(model):
    return bruteforce.optimum(binary_exact(model), exact=True)


def _empty(threads):
    return {"graphs": [], "subproblems": [], "variables": [], "rows": [], "settings": {"NumThreads": threads}}


def _variable(model, obj, lb, ub, domain):
    model["variables"].append({"obj": obj, "lb": lb, "ub": ub, "domain": domain})
    return len(model["variables"]) - 1


def _dyadic(rng, bits, exponent):
    """An odd multiple of 2^-exponent of at most `bits` bits."""
    return (2 * rng.randrange(1 << (bits - 2), 1 << (bits - 1)) + 1) / 2.0 ** exponent


def _exact(*products):
    """The sum of the products as a double, or None where the double is not the exact sum."""
    total = sum(Fraction(a) * Fraction(b) for a, b in products)
    return float(total) if Fraction(float(total)) == total else None


def forced_path(model, cost=2.0):
    """A graph with one edge 0 -> 1 of this cost and an Integer subproblem that must use it once."""
    model["graphs"].append({"n": 2, "edges": [[0, 1]], "costs": [cost], "resources": [["E", [1], "G", 1]]})
    model["subproblems"].append({"graph": len(model["graphs"]) - 1, "source": 0, "target": 1, "obj": 0.0,
                                 "lb": 1.0, "ub": 1.0, "domain": "I"})


def one_row(x_kind, sense, lazy, threads=1, big=1789.0, bound=1000.0, small=0.000339508056640625,
            third=None):
    """`big*x + small*b (+ c*z) >= big*bound + small (+ c*v)` at x = bound, b = 1 (z = v), written as
    `sense` says (">=", "<=" with every sign turned, "=="). x_kind: "I", "C" or "B" for a variable,
    "total" or "edge" for the paths of an Integer subproblem fixed to [bound, bound] (one edge of
    cost 1 each). third: None or (c, v), z Continuous in [0, v] at cost 10."""
    model = _empty(threads)
    if x_kind in ("I", "C", "B"):
        x = ["x", _variable(model, 10.0, 0.0, bound, x_kind)]
    else:
        model["graphs"].append({"n": 2, "edges": [[0, 1]], "costs": [1.0], "resources": [["E", [1], "G", 1]]})
        model["subproblems"].append({"graph": 0, "source": 0, "target": 1, "obj": 0.0, "lb": bound, "ub": bound,
                                     "domain": "I"})
        x = ["s", 0] if x_kind == "total" else ["e", 0, 0]
    b = _variable(model, 1.0, 0.0, 1.0, "B")
    terms = [x + [big], ["x", b, small]]
    products = [(big, bound), (small, 1.0)]
    if third is not None:
        c, v = third
        terms.append(["x", _variable(model, 10.0, 0.0, v, "C"), c])
        products.append((c, v))
    rhs = _exact(*products)
    assert rhs is not None, "the point at the bounds does not meet the row exactly"
    if sense == "<=":
        terms = [t[:-1] + [-t[-1]] for t in terms]
        rhs = -rhs
    model["rows"].append({"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy})
    return model


def one_row_optimum(x_kind, bound=1000.0, third=None):
    """The cost of the point at the bounds of one_row."""
    x_cost = 10.0 * bound if x_kind in ("I", "C", "B") else bound
    return x_cost + 1.0 + (10.0 * third[1] if third is not None else 0.0)


def draw_one_row(seed):
    rng = random.Random(seed)
    while True:
        x_kind = rng.choice(["I", "C", "B", "total", "edge"])
        if x_kind == "B":
            bound = 1.0
            big = float(rng.randrange(500000, 20000000))
        else:
            bound = float(rng.choice([rng.randrange(2, 40), rng.randrange(100, 10000)]))
            big = float(rng.randrange(int(5e5 / bound) + 1, int(2e7 / bound)))
            if x_kind in ("total", "edge"):
                # Paths of an Integer subproblem: a few, each of a large coefficient.
                bound = float(rng.randrange(1, 4))
                big = float(rng.randrange(200000, 5000000))
        small = _dyadic(rng, rng.randrange(4, 11), rng.randrange(12, 24))
        third = None
        if rng.random() < 0.3:
            third = (float(rng.randrange(3, 1000)), float(rng.randrange(1, 10000)))
        if big > SPAN_BELOW * small:
            continue
        sense = rng.choice([">=", "<=", "=="])
        try:
            model = one_row(x_kind, sense, rng.random() < 0.4, rng.choice([1, 2]), big, bound, small, third)
        except AssertionError:
            continue
        if rng.random() < 0.3:
            forced_path(model)
        return model


def chain(x0_domain, x1_domain, lazy, threads=1, a=0.012420654296875, big=5242.0, x2=6.811767578125,
          c=1.1708984375, d=9233.0):
    """The two-row chain; its only solution is x0 = x1 = 1, x2 = `x2`."""
    model = _empty(threads)
    x0 = _variable(model, 0.5, 0.0, 1.0, x0_domain)
    x1 = _variable(model, 1.0, 0.0, 1.0, x1_domain)
    x = _variable(model, 1.0, 0.0, float("inf"), "C")
    rhs1 = _exact((a, 1.0), (big, x2))
    rhs2 = _exact((c, x2), (d, -1.0))
    assert rhs1 is not None and rhs2 is not None, "the point at the bounds does not meet the rows exactly"
    model["rows"].append({"terms": [["x", x1, -a], ["x", x, -big]], "sense": "==", "rhs": -rhs1, "lazy": False})
    model["rows"].append({"terms": [["x", x, c], ["x", x0, -d]], "sense": "<=", "rhs": rhs2, "lazy": lazy})
    return model


def draw_chain(seed):
    rng = random.Random(seed)
    while True:
        a = _dyadic(rng, rng.randrange(4, 12), rng.randrange(8, 20))
        big = float(rng.randrange(1000, 10000))
        x2 = _dyadic(rng, rng.randrange(8, 16), rng.randrange(8, 13))
        c = _dyadic(rng, rng.randrange(4, 12), 10)
        d = float(rng.randrange(1000, 10000))
        try:
            model = chain(rng.choice("CCB"), rng.choice("CCB"), rng.random() < 0.3, rng.choice([1, 2]),
                          a, big, x2, c, d)
        except AssertionError:
            continue
        return model


def slack_at_bound(big, small, r, sense, lazy, y_bound=1.0, threads=1, y_first=True):
    """A forced path of cost 2.5 (edges of cost 1 and 1.5), y Continuous in [0, y_bound] at cost 0, x
    Continuous in [0, 5] at cost 3, and `big*y + small*x (sense) big*y_bound + small*r`: y at its
    bound, x = r; cost 2.5 + 3r."""
    model = _empty(threads)
    model["graphs"].append({"n": 3, "edges": [[0, 1], [1, 2]], "costs": [1.0, 1.5],
                            "resources": [["E", [1, 1], "G", 2]]})
    model["subproblems"].append({"graph": 0, "source": 0, "target": 2, "obj": 0.0, "lb": 1.0, "ub": 1.0,
                                 "domain": "I"})
    made = {}
    for name in ("y", "x") if y_first else ("x", "y"):
        made[name] = _variable(model, *({"y": (0.0, 0.0, y_bound, "C"), "x": (3.0, 0.0, 5.0, "C")}[name]))
    model["rows"].append({"terms": [["x", made["y"], big], ["x", made["x"], small]], "sense": sense,
                          "rhs": big * y_bound + small * r, "lazy": lazy})
    return model


def draw_slack_at_bound(seed):
    rng = random.Random(seed)
    big = float("%.3g" % 10 ** rng.uniform(5.5, 7.2))
    small = float("%.3g" % rng.uniform(0.03, 1.0))
    # x's share of the row over big: from a tenth to ten times the LP's tolerance on y's bound (x
    # below its own bound of 5, which the rounded right-hand side could otherwise ask it to pass).
    r = min(4.0, float("%.3g" % (big * 10 ** rng.uniform(-8.0, -6.0) / small)))
    return slack_at_bound(big, small, r, rng.choice(["==", ">="]), rng.random() < 0.5,
                          rng.choice([1.0, 1.0, 2.0, 0.5]), rng.choice([1, 2]), rng.random() < 0.5)
