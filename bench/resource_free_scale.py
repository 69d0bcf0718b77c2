"""Pricing on a large resource-free graph under a TimeLimit and a label memory budget.

A DAG of N vertices (edges i -> i+1, i+7, i+31, i+101 where in range, costs 1..100 from a seeded
generator) with K Integer subproblems in [0, 1] between random vertices (source < target, so a path
exists) and no rows: every subproblem is a graph model of its own, priced by Dijkstra's algorithm.
With objective 0 ("reward 0") no path can pay and the first pricing call proves it; with objective
-R per path ("reward R") every subproblem takes its shortest path, and each search runs until its
target is settled. Each run is a child process; printed are the seconds that `solve()` took past
its TimeLimit and the child's peak resident memory (and what it had before the solve), with and
without a label memory budget; last, the peak of the long chain of tests/python/long_chain.py under
that budget.

    PYTHONPATH=build python3.9 bench/resource_free_scale.py
    PYTHONPATH=build python3.9 bench/resource_free_scale.py --sizes 100000:1000 --limits 1 --no-chain
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests", "python")

DAG = """
import random, resource, sys, time
import zerbin
n, k, limit, reward = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
rng = random.Random(7)
edges = [(i, i + d) for i in range(n) for d in (1, 7, 31, 101) if i + d < n]
m = zerbin.Model()
m.setParam("NumThreads", 2)
if limit:
    m.setParam("TimeLimit", limit)
g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges)
for _ in range(k):
    s = rng.randrange(n - 1)
    m.addSubproblem(g, s, rng.randrange(s + 1, n), -reward, 0.0, 1.0, "I")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
start = time.perf_counter()
try:
    outcome = "solved" if m.solve() else "no_solution"
except MemoryError:
    outcome = "MemoryError"
print("RESULT", outcome, time.perf_counter() - start, before,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""

CHAIN = """
import resource, sys, time
sys.path.insert(0, sys.argv[1])
from long_chain import long_chain_model
m = long_chain_model(int(sys.argv[2]))
m.setParam("NumThreads", 2)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
start = time.perf_counter()
try:
    outcome = "solved" if m.solve() else "no_solution"
except MemoryError:
    outcome = "MemoryError"
print("RESULT", outcome, time.perf_counter() - start, before,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""


def run(code, arguments, env, work, timeout):
    try:
        out = subprocess.run([sys.executable, "-c", code] + [str(a) for a in arguments], cwd=work, env=env,
                             check=True, capture_output=True, text=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return "timeout", float(timeout), float("nan"), float("nan")
    _, outcome, seconds, before, peak = next(l for l in out.splitlines() if l.startswith("RESULT")).split()
    return outcome.replace("_", " "), float(seconds), float(before), float(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", nargs="+", default=["100000:1000", "200000:2000"],
                        help="vertices:subproblems of the DAG")
    parser.add_argument("--limits", type=int, nargs="+", default=[1, 5])
    parser.add_argument("--rewards", type=int, nargs="+", default=[0, 10000], help="objective -R of every path")
    parser.add_argument("--budget", type=int, default=100_000_000, help="label memory budget in bytes")
    parser.add_argument("--chain", type=int, default=1_000_000, help="edges of the long chain (0: no run)")
    parser.add_argument("--no-chain", action="store_true")
    parser.add_argument("--timeout", type=int, default=300, help="seconds before a run is given up")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    env.pop("ZERBIN_LABEL_MEMORY_LIMIT", None)
    budgeted = dict(env, ZERBIN_LABEL_MEMORY_LIMIT=str(args.budget))
    with tempfile.TemporaryDirectory() as work:
        print(f"{'vertices':>8} {'subproblems':>11} {'reward':>6} {'TimeLimit':>9} {'budget':>9} {'outcome':>12} "
              f"{'s past limit':>12} {'MB before':>9} {'peak MB':>8}", flush=True)
        for size in args.sizes:
            n, k = (int(x) for x in size.split(":"))
            for reward in args.rewards:
                for limit in args.limits:
                    for label, environment in (("none", env), (str(args.budget), budgeted)):
                        outcome, seconds, before, peak = run(DAG, [n, k, limit, reward], environment, work,
                                                             args.timeout)
                        print(f"{n:>8} {k:>11} {reward:>6} {limit:>9} {label:>9} {outcome:>12} "
                              f"{seconds - limit:>12.2f} {before:>9.0f} {peak:>8.0f}", flush=True)
        if args.chain and not args.no_chain:
            outcome, seconds, before, peak = run(CHAIN, [TESTS, args.chain], budgeted, work, args.timeout)
            print(f"long chain of {args.chain} edges, budget {args.budget} bytes: {outcome} after {seconds:.2f} s, "
                  f"{before:.0f} MB before the solve, peak {peak:.0f} MB", flush=True)


if __name__ == "__main__":
    main()
