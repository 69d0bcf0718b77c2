"""Binary subproblems without an upper bound on graphs with cycles that cost nothing. Each distinct
walk may be used once, so no LP of column generation is unbounded; yet where a walk of negative cost
can go round such a cycle (one that consumes no resource and whose rounds keep every row) as often as
it likes, every round is a new walk of the same cost and the model is unbounded. Where a row limits
the cycle's flow, or a resource grows on it, the walks are finitely many and the model has the
brute-force optimum. Where master variables pay for what the walks do to the rows, the walks are
endless if the variables cost less than the walks save. The property families of such models are
checked against their own oracle here too."""

import math

import pytest

import bruteforce
import property_models
import unbounded_walks
import walk_rules
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

UNBOUNDED_TEXT = "Master: the model is unbounded"

# 0 -> 1, the cycle 1 -> 2 -> 1, 1 -> 3, every edge of cost 0: the walks 0-1-(2-1)^k-3 are distinct
# and each costs the subproblem's -1, so every k adds -1 to the cost without end.
EDGES = [[0, 1], [1, 2], [2, 1], [1, 3]]
NOTHING_CONSUMED = ["E", [0, 0, 0, 0], "G", 5]
GROWS_ON_CYCLE = ["E", [0, 1, 1, 0], "G", 3]  # two per round: one round at most
# A load on the vertices and a time window per vertex (the bucket pricer's kind of graph).
LOAD_NOTHING = ["V", [0, 0, 0, 0], "G", 5]
TIME_NOTHING = ["E", [0, 0, 0, 0], "V", [0, 0, 0, 0], [9, 9, 9, 9]]
TIME_GROWS = ["E", [0, 2, 2, 0], "V", [0, 0, 0, 0], [5, 5, 5, 5]]  # four per round: one round at most


def endless_model(resources=(), rows=(), ub=math.inf, variables=()):
    graph = {"n": 4, "edges": EDGES, "costs": [0.0] * 4, "resources": list(resources)}
    return {"graphs": [graph], "variables": list(variables), "rows": list(rows), "settings": {"TimeLimit": 30},
            "subproblems": [{"graph": 0, "source": 0, "target": 3, "obj": -1.0, "lb": 0.0, "ub": ub, "domain": "B"}]}


def row(terms, sense, rhs, lazy=False):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": lazy}


UNBOUNDED = [
    ("resource-free", endless_model()),
    ("a resource that the cycle does not consume", endless_model([NOTHING_CONSUMED])),
    ("a load and a time window that the cycle does not consume", endless_model([LOAD_NOTHING, TIME_NOTHING])),
    ("a row on the total that the walks keep", endless_model(rows=[row([["s", 0, 1.0]], ">=", 2.0)])),
    ("a row on an edge that the walks keep",
     endless_model([NOTHING_CONSUMED], [row([["e", 0, 0, 1.0]], ">=", 1.0)])),
    ("a lazy row that the walks keep", endless_model([NOTHING_CONSUMED], [row([["e", 0, 0, 1.0]], ">=", 1.0, True)])),
    ("a slack row on the cycle that its rounds keep",
     endless_model([NOTHING_CONSUMED], [row([["e", 0, 1, 1.0], ["v", 0, 2, 2.0]], ">=", 0.0)])),
]



def var(cost, lb=0.0, ub=math.inf, domain="I"):
    return {"obj": cost, "lb": lb, "ub": ub, "domain": domain}


# The walks paid for by a master variable: each walk leaves vertex 0 once, so `flow(v0) - x <= 0`
# lets k walks in where x rises by k; at 0.5 per unit of x each walk still saves 0.5.
PAYS = row([["v", 0, 0, 1.0], ["x", 0, -1.0]], "<=", 0.0)
PAYS_ROUNDS = row([["e", 0, 1, 1.0], ["x", 0, -1.0]], "<=", 0.0)  # x rises with every round instead

PAID_UNBOUNDED = [
    ("an Integer variable pays for the walks", endless_model(rows=[PAYS], variables=[var(0.5)])),
    ("a Continuous variable pays for the walks", endless_model(rows=[PAYS], variables=[var(0.5, domain="C")])),
    ("an Integer variable pays, beside a resource the cycle does not consume",
     endless_model([NOTHING_CONSUMED], [PAYS], variables=[var(0.5)])),
    ("a Continuous variable pays, beside a resource the cycle does not consume",
     endless_model([NOTHING_CONSUMED], [PAYS], variables=[var(0.5, domain="C")])),
    ("the paying row written as at least", endless_model(rows=[row([["x", 0, 1.0], ["v", 0, 0, -1.0]], ">=", 0.0)],
                                                         variables=[var(0.5)])),
    ("the paying row lazy", endless_model(rows=[dict(PAYS, lazy=True)], variables=[var(0.5)])),
    ("the paying row an equality", endless_model([NOTHING_CONSUMED], [dict(PAYS, sense="==")], variables=[var(0.5)])),
    ("a variable without a lower bound falls to pay",
     endless_model(rows=[row([["v", 0, 0, 1.0], ["x", 0, 1.0]], "<=", 0.0)],
                   variables=[var(-0.5, -math.inf, 0.0, "C")])),
    ("a variable of cost 0 pays for the rounds of the cycle", endless_model(rows=[PAYS_ROUNDS], variables=[var(0.0)])),
]


ALL_UNBOUNDED = UNBOUNDED + PAID_UNBOUNDED


@pytest.mark.parametrize("name, model", ALL_UNBOUNDED, ids=[case[0] for case in ALL_UNBOUNDED])
def test_endless_walks_of_negative_cost_make_the_model_unbounded(name, model, log_lines):
    m = property_models.build(zerbin, model)
    m.setParam("TimeLimit", 2)  # the verdict takes milliseconds; a walk per iteration would run to here
    assert m.solve() is False
    assert (m.getNumSolutions(), m.getSolution(), m.getSolutions()) == (0, None, [])
    del m
    lines = log_lines()
    critical = [line for line in lines if "critical" in line.lower()]
    assert len(critical) == 1 and UNBOUNDED_TEXT in critical[0], critical
    totals = [line for line in lines if "Objective value:" in line]
    assert totals and totals[-1].endswith("Objective value: -inf"), totals


def walks_up_to(max_cycles):
    """The walks of the example with at most max_cycles rounds of the cycle."""
    def walks(graph, source, target):
        return [tuple(w) for w in walk_rules.enumerate_walks([tuple(e) for e in graph["edges"]], source, target,
                                                             graph["resources"], max_cycles=max_cycles)]
    return walks


# Each limit lets a walk go round the cycle at most twice on its own (a walk with more rounds breaks
# the row by itself), so the walks with at most three rounds hold every solution; a resource that
# grows on the cycle leaves finitely many walks, which the oracle enumerates itself.
LIMITED = [
    ("a row on a cycle edge", endless_model(rows=[row([["e", 0, 1, 1.0]], "<=", 2.0)]), walks_up_to(3)),
    ("a row on the vertex only the cycle leaves", endless_model(rows=[row([["v", 0, 2, 1.0]], "<=", 2.0)]),
     walks_up_to(3)),
    ("a row on the vertex the cycle starts from", endless_model(rows=[row([["v", 0, 1, 1.0]], "<=", 3.0)]),
     walks_up_to(3)),
    ("a lazy row on a cycle edge",
     endless_model([NOTHING_CONSUMED], [row([["e", 0, 2, 1.0]], "<=", 2.0, True)]), walks_up_to(3)),
    ("a row on the total", endless_model(rows=[row([["s", 0, 1.0]], "<=", 3.0)]), None),
    ("a finite bound", endless_model(ub=4.0), None),
    ("a resource that grows on the cycle", endless_model([GROWS_ON_CYCLE]), None),
    ("a time window that the cycle consumes", endless_model([LOAD_NOTHING, TIME_GROWS]), None),
]


@pytest.mark.parametrize("name, model, walks", LIMITED, ids=[case[0] for case in LIMITED])
def test_limited_endless_walks_solve_to_the_brute_force_optimum(name, model, walks):
    expected = bruteforce.optimum(model, walks)
    assert expected[0] == "optimal"
    result = property_models.solve(zerbin, model)
    failures = property_models.check(model, expected, result)
    assert not failures, (failures, expected[:2], result.get("cost"))


# Optima by hand: the walks cost -1 each and are paid for as the rows say.
PAID_FINITE = [
    # x costs more than a walk saves: no walk.
    ("an Integer variable that costs more than a walk saves", endless_model(rows=[PAYS], variables=[var(2.0)]), 0.0),
    ("a Continuous variable that costs more than a walk saves",
     endless_model(rows=[PAYS], variables=[var(2.0, domain="C")]), 0.0),
    # x <= 3: three walks, -3 + 1.5.
    ("a row caps the Integer variable",
     endless_model(rows=[PAYS, row([["x", 0, 1.0]], "<=", 3.0)], variables=[var(0.5)]), -1.5),
    ("a row caps the Continuous variable",
     endless_model(rows=[PAYS, row([["x", 0, 1.0]], "<=", 3.0, True)], variables=[var(0.5, domain="C")]), -1.5),
    # x falls to -2 at most: two walks, -2 + 1.
    ("a variable with a lower bound falls to pay",
     endless_model(rows=[row([["v", 0, 0, 1.0], ["x", 0, 1.0]], "<=", 0.0)], variables=[var(-0.5, -2.0, 0.0, "C")]),
     -1.0),
    # k distinct walks go round at least k(k-1)/2 times: -k + k(k-1)/4, least at k = 2 or 3.
    ("a variable pays for the rounds at a cost", endless_model(rows=[PAYS_ROUNDS], variables=[var(0.5)]), -1.5),
]


@pytest.mark.parametrize("name, model, optimum", PAID_FINITE, ids=[case[0] for case in PAID_FINITE])
def test_walks_paid_for_at_a_price_solve_to_the_optimum_by_hand(name, model, optimum):
    result = property_models.solve(zerbin, model)
    failures = property_models.check(model, ("optimal", optimum), result)
    assert not failures, (failures, result.get("cost"))


# ----------------------------------------------------------------------------------------------------
# The property family

NUM_SEEDS = 60


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_the_family_of_unbounded_binary_walks_matches_its_oracle(seed):
    model = property_models.draw_unbounded_binary_walks(seed)
    expected, result, failures = property_models.run_unbounded_binary_walks(zerbin, model)
    assert not failures, "seed %d: %s\nexpected %s\nsolver %s\n%s" % (
        seed, failures, expected[:2], {k: v for k, v in result.items() if k != "paths"},
        property_models.snippet(model))


@pytest.mark.parametrize("seed", range(NUM_SEEDS))
def test_the_family_of_walks_paid_for_by_master_variables_matches_its_oracle(seed):
    model = property_models.draw_paid_binary_walks(seed)
    expected, result, failures = property_models.run_unbounded_binary_walks(zerbin, model)
    assert not failures, "seed %d: %s\nexpected %s\nsolver %s\n%s" % (
        seed, failures, expected[:2], {k: v for k, v in result.items() if k != "paths"},
        property_models.snippet(model))


# The named cases of the family's shape (a row that counts the walks by the flow out of the source,
# in either sense, and caps on the variable): its oracle gives the answers by hand.
ORACLE_CASES = [(name, model, ("unbounded",)) for name, model in PAID_UNBOUNDED
                if model["rows"][0]["terms"][0][0] == "v" and model["rows"][0]["sense"] != "=="] + \
               [(name, model, ("optimal", optimum)) for name, model, optimum in PAID_FINITE
                if model["rows"][0]["terms"][0][:3] == ["v", 0, 0]]


@pytest.mark.parametrize("name, model, answer", ORACLE_CASES, ids=[case[0] for case in ORACLE_CASES])
def test_the_oracle_of_paid_walks_gives_the_answers_by_hand(name, model, answer):
    assert unbounded_walks.paid_binary_walks_optimum(model) == answer
