"""Multi-commodity flow with a resource: many graph models with a resource each, under a TimeLimit.

Two shapes, K commodities each, every commodity an Integer subproblem in [0, 1] of objective -5000:

- "separate": K graphs, each a DAG of 30 vertices (edges i -> i+1, i+2, i+5; costs 1..100), one
  global resource (1..5 per edge, bound 40), the commodity 0 -> 29 on its own graph, no rows,
  NumThreads 1.
- "shared": one DAG of 2,000 vertices (edges i -> i+1, i+7, i+31, i+101; about 7,800 edges; costs
  1..100), one global resource (1..5 per edge, bound 200), K commodities between random pairs (the
  target 50 to 300 vertices after the source), and flow(e) <= 3 on every third edge.

Each run is a child process. Printed per run: the shape, K, the TimeLimit, the outcome, the seconds
`solve()` took and how far past its TimeLimit that is, the set-up seconds (Initialise and Presolve
as the log reports them), the column-generation iterations printed and the seconds per iteration
(from the last iteration line's running time, less the set-up, over the iterations), the child's
peak resident memory before and after the solve and the peak per commodity.

    PYTHONPATH=build python3.9 bench/multicommodity.py
    PYTHONPATH=build python3.9 bench/multicommodity.py --shapes shared --sizes 5000 --limits 1 5
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

CHILD = """
import random, resource, sys, time
import zerbin
shape, k, limit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(11)
m = zerbin.Model()
m.setParam("NumThreads", 1 if shape == "separate" else 2)
m.setParam("TimeLimit", limit)
if shape == "separate":
    edges = [(i, i + d) for i in range(30) for d in (1, 2, 5) if i + d < 30]
    for _ in range(k):
        resource_use = [rng.randint(1, 5) for _ in edges]
        g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges, [("E", resource_use, "G", 40)])
        m.addSubproblem(g, 0, 29, -5000.0, 0.0, 1.0, "I")
else:
    n = 2000
    edges = [(i, i + d) for i in range(n) for d in (1, 7, 31, 101) if i + d < n]
    resource_use = [rng.randint(1, 5) for _ in edges]
    g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges, [("E", resource_use, "G", 200)])
    for _ in range(k):
        s = rng.randrange(n - 51)
        m.addSubproblem(g, s, min(n - 1, s + rng.randint(50, 300)), -5000.0, 0.0, 1.0, "I")
    for e in range(0, len(edges), 3):
        m += g.edges[e] <= 3
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
start = time.perf_counter()
try:
    outcome = "solved" if m.solve() else "no_solution"
except MemoryError:
    outcome = "MemoryError"
print("RESULT", outcome, time.perf_counter() - start, before,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, flush=True)
"""

SETUP = re.compile(r"Initialise time: ([0-9.]+)s, Presolve time: ([0-9.]+)s")
ITERATION = re.compile(r"^\s*(\d+)\|.*\|\s*([0-9.]+)s\s*$")


def run(arguments, env, work, timeout):
    try:
        out = subprocess.run([sys.executable, "-c", CHILD] + [str(a) for a in arguments], cwd=work, env=env,
                             capture_output=True, text=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return dict(outcome="timeout", seconds=float(timeout))
    result = dict(outcome="crashed", seconds=float("nan"))
    setup = float("nan")
    iterations, last = 0, float("nan")
    for line in out.splitlines():
        if line.startswith("RESULT"):
            _, outcome, seconds, before, peak = line.split()
            result.update(outcome=outcome.replace("_", " "), seconds=float(seconds), before=float(before),
                          peak=float(peak))
            continue
        match = SETUP.search(line)
        if match:
            setup = float(match.group(1)) + float(match.group(2))
            continue
        match = ITERATION.match(line.split("] ")[-1])
        if match:
            iterations = max(iterations, int(match.group(1)) + 1)
            last = float(match.group(2))
    result.update(setup=setup, iterations=iterations,
                  per_iteration=(last - setup) / iterations if iterations else float("nan"))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shapes", nargs="+", default=["separate", "shared"])
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 5000, 20000], help="commodities K")
    parser.add_argument("--limits", type=int, nargs="+", default=[1, 5, 15])
    parser.add_argument("--budget", type=int, default=0, help="label memory budget in bytes (0: the default)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds before a run is given up")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    env.pop("ZERBIN_LABEL_MEMORY_LIMIT", None)
    if args.budget:
        env["ZERBIN_LABEL_MEMORY_LIMIT"] = str(args.budget)
    print(f"load average {os.getloadavg()[0]:.1f} at the start", flush=True)
    print(f"{'shape':>8} {'K':>6} {'limit':>5} {'outcome':>12} {'solve s':>8} {'past':>6} {'set-up s':>8} "
          f"{'iters':>5} {'s/iter':>7} {'MB before':>9} {'peak MB':>8} {'KB/comm':>8} {'load':>5}", flush=True)
    with tempfile.TemporaryDirectory() as work:
        for shape in args.shapes:
            for k in args.sizes:
                for limit in args.limits:
                    r = run([shape, k, limit], env, work, args.timeout)
                    peak = r.get("peak", float("nan"))
                    print(f"{shape:>8} {k:>6} {limit:>5} {r['outcome']:>12} {r['seconds']:>8.2f} "
                          f"{r['seconds'] - limit:>6.2f} {r.get('setup', float('nan')):>8.2f} "
                          f"{r.get('iterations', 0):>5} {r.get('per_iteration', float('nan')):>7.3f} "
                          f"{r.get('before', float('nan')):>9.0f} {peak:>8.0f} {peak * 1024 / k:>8.1f} "
                          f"{os.getloadavg()[0]:>5.1f}", flush=True)


if __name__ == "__main__":
    main()
