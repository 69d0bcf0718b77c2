"""Integer subproblems without upper bounds whose optimum puts flows of 1e6 to 1e12 on their paths, held
there by rows of coefficients from 4e-3 to 6.3e4. Where the LP's path values are fractional while
their flows are integral, the node is settled by an integral combination of paths: its memory must
grow with the number of distinct paths, never with a flow value (one walk per unit of a flow of 1e12
takes terabytes). Every solve runs in a child interpreter under a memory limit and a timeout, so that
a regression fails the test instead of the machine.

ZERBIN_LARGE_FLOW_SEEDS sets the number of drawn models (default 30 in CI; hundreds by hand)."""

import json
import math
import os
import random
import resource
import subprocess
import sys

import bruteforce
import property_models
from child_python import child_env

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = int(os.environ.get("ZERBIN_LARGE_FLOW_SEEDS", "30"))
# Far above what these models need, far below what one walk per unit of their flows takes.
MEMORY_MEGABYTES = 1500
CHILD_TIMEOUT = 300
ORACLE_NODES = 200
# Outcomes of a solve that the README documents for models at the edge of the numeric range.
# The answers that say the solve cannot decide: at flows of 1e12 the LP solver may fail on the
# master LP (both simplex variants calling a phase-I LP unbounded, whose objective is bounded by 0).
DOCUMENTED_ERRORS = ("RuntimeError: The model is numerically beyond what the LP can decide",
                     'RuntimeError: The master LP could not be solved: HiGHS model status "unknown"',
                     "RuntimeError: The master LP could not be solved: the phase-I LP is unbounded")

SOLVE_IN_CHILD = """
import json, sys
sys.path.insert(0, {here!r})
import zerbin
import property_models
for model in json.loads(sys.stdin.read()):
    print(json.dumps(property_models.solve(zerbin, model)), flush=True)
"""


def limit_memory():
    limit = MEMORY_MEGABYTES << 20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def solve_in_child(folder, models):
    """property_models.solve of every model, in one child interpreter run in `folder`."""
    process = subprocess.run([sys.executable, "-c", SOLVE_IN_CHILD.format(here=HERE)], input=json.dumps(models),
                             capture_output=True, text=True, env=child_env(), timeout=CHILD_TIMEOUT,
                             preexec_fn=limit_memory, cwd=folder)
    assert process.returncode == 0, process.stderr[-3000:]
    records = [json.loads(line) for line in process.stdout.splitlines() if line.startswith("{")]
    assert len(records) == len(models), process.stderr[-3000:]
    return records


# The shape of the report: two Integer subproblems on one graph, a free master variable and the row
# 1706*x + 596.7*flow(v1) - 0.006445*flow(v2) == 2302.69..., with caps on the subproblems of
# coefficients near 4e-3 that let their flows reach 3e11 to 7e11.
def reported_shape(edges, costs, consumption, capacity, objectives, x, rhs, caps, more_rows=()):
    n = max(max(e) for e in edges) + 1
    rows = [{"terms": [("x", 0, 1706.0), ("v", 0, 1, 596.7), ("v", 0, 2, -0.006445)], "sense": "==", "rhs": rhs,
             "lazy": False}]
    rows += [{"terms": [("s", k, c)], "sense": "<=", "rhs": b, "lazy": False} for k, (c, b) in enumerate(caps)]
    rows += list(more_rows)
    return {"graphs": [{"n": n, "edges": [list(e) for e in edges], "costs": costs,
                        "resources": [("V", consumption, "G", capacity)]}],
            "subproblems": [{"graph": 0, "source": 0, "target": n - 1, "obj": obj, "lb": 0.0, "ub": math.inf,
                             "domain": "I"} for obj in objectives],
            "variables": [{"obj": x[0], "lb": -math.inf, "ub": math.inf, "domain": x[1]}],
            "rows": rows, "settings": {"NumThreads": 1}}


REPORTED = [
    reported_shape([(0, 1), (0, 2), (1, 2)], [-3.0, -2.0, -2.0], [2, 0, 1], 9, [-2.0, 1.0], (10.0, "C"),
                   2303.0764779962824, [(0.007438749545465298, 2794678476.90763),
                                        (0.006416102592180622, 1970198962.6017652)]),
    reported_shape([(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 1), (2, 3)],
                   [-1.0, 2.0, -1.0, -1.0, -2.0, -3.0, 0.0], [2, 1, 0, 0], 6, [-1.0, -2.0], (1.0, "C"),
                   2303.6151821990397, [(0.0073947283136176585, 1362388987.6953416),
                                        (0.004420203875491999, 2918517397.767763)],
                   [{"terms": [("s", 1, 0.016376856267646612)], "sense": "<=", "rhs": 2726.4128074534824,
                     "lazy": False},
                    {"terms": [("v", 0, 1, 8435.761054942946)], "sense": "<=", "rhs": 0.13537025946186007,
                     "lazy": False}]),
]


def test_flows_of_1e12_settle_in_bounded_memory(tmp_path):
    # Without the bound, settling the node takes one walk per unit of flow and ends in MemoryError
    # (or, without a memory limit, in the machine's OOM killer).
    for model, record in zip(REPORTED, solve_in_child(tmp_path, REPORTED)):
        if "exception" in record:
            assert record["exception"].startswith(DOCUMENTED_ERRORS), record["exception"]
        elif record["found"]:
            assert property_models.check_solution(model, record) == []
            assert len(record["paths"]) <= 8
        else:
            assert record["seconds"] >= 0.9 * property_models.TIME_LIMIT, record


def draw_large_flows(seed):
    """The reported shape drawn: two Integer subproblems without upper bounds on one small graph with
    one resource, caps c*flow <= c*(K + 1/2) of subproblem, vertex and edge flows with c from 4e-3 to
    6.3e4 and K from 1e5 to 1e12, edge costs that push the flows up to their caps, and the row
    1706*x + 596.7*flow(v1) - 0.006445*flow(v2) == 2302.69... on a continuous x."""
    rng = random.Random(seed)
    n = rng.randint(4, 6)
    edges = sorted({(u, v) for u in range(n) for v in range(u + 1, n) if v == u + 1 or rng.random() < 0.6})
    graph = {"n": n, "edges": [list(e) for e in edges], "costs": [float(rng.randint(-4, 3)) for _ in edges],
             "resources": [("V", [rng.randint(0, 1) for _ in range(n)], "G", n)]}
    subproblems = [{"graph": 0, "source": 0, "target": n - 1, "obj": float(rng.randint(-3, 1)), "lb": 0.0,
                    "ub": math.inf, "domain": "I"} for _ in range(2)]
    variables = [{"obj": float(rng.choice([-1, 0, 1])), "lb": 0.0, "ub": 10.0, "domain": rng.choice(["I", "C"])},
                 {"obj": float(rng.choice([-1, 0, 1])), "lb": -1e13, "ub": 1e13, "domain": "C"}]

    def coefficient():
        return math.exp(rng.uniform(math.log(4e-3), math.log(6.3e4)))

    rows = [{"terms": [("x", 1, 1706.0), ("v", 0, 1, 596.7), ("v", 0, 2, -0.006445)], "sense": "==",
             "rhs": 2302.686 + rng.random(), "lazy": False}]
    for k in range(len(subproblems)):
        c = coefficient()
        rows.append({"terms": [("s", k, c)], "sense": "<=", "rhs": c * (rng.randint(10**6, 10**12) + 0.5),
                     "lazy": False})
    for _ in range(rng.randint(1, 3)):
        c = coefficient()
        term = ("v", 0, rng.randrange(1, n - 1), c) if rng.random() < 0.5 else ("e", 0, rng.randrange(len(edges)), c)
        terms = [term] + ([("x", 0, coefficient())] if rng.random() < 0.3 else [])
        rows.append({"terms": terms, "sense": "<=", "rhs": c * (rng.randint(10**5, 10**12) + 0.5), "lazy": False})
    return {"graphs": [graph], "subproblems": subproblems, "variables": variables, "rows": rows,
            "settings": {"NumThreads": 1}}


def test_large_integral_flows_match_the_oracle(tmp_path, monkeypatch):
    # The oracle's branch and bound moves these flows a unit at a time where the relaxation leaves
    # several of them fractional: such a model is left out rather than waited for.
    monkeypatch.setattr(bruteforce, "MAX_NODES", ORACLE_NODES)
    models = [draw_large_flows(seed) for seed in range(SEEDS)]
    failures = []
    for seed, (model, record) in enumerate(zip(models, solve_in_child(tmp_path, models))):
        if record.get("exception", "").startswith(DOCUMENTED_ERRORS):
            continue
        try:
            expected = property_models.answers(model)
        except bruteforce.OracleLimit:
            if "exception" in record:
                failures.append((seed, record["exception"]))
            continue
        found = property_models.check_answers(model, expected, record)
        if found:
            failures.append((seed, found))
    assert failures == []
