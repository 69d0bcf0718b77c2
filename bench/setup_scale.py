"""Time to set up a model of many small graphs: "Initialise" and "Presolve" as the solve logs them.

G graphs of 5 edges (0->1, 0->2, 1->3, 2->3, 3->4, costs 1..100), one Integer subproblem in [1, 1]
from vertex 0 to vertex 4 on each, and one row `sum over the graphs of vertex 1 <= G/2 + 1`; beside
them one graph of 1,000,000 edges (a chain) with one subproblem and one row over one of its vertices.
Set-up is linear in the model's size when the time per graph (or per edge) stays flat as G grows.
Each size runs in a child process of its own under the TimeLimit given (1 s by default: the total
time then shows how long past the limit the solve returns).

    PYTHONPATH=build python3.9 bench/setup_scale.py [--sizes 2000 10000 20000 50000] [--chain 1000000]
                                                   [--time-limit 1]
"""

import argparse
import os
import re
import subprocess
import sys

CHILD = """
import random, sys, time, zerbin
kind, size, limit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(size)
m = zerbin.Model()
if kind == "graphs":
    edges = [(0, 1), (0, 2), (1, 3), (2, 3), (3, 4)]
    row = []
    for _ in range(size):
        g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges)
        m.addSubproblem(g, 0, 4, 0.0, 1.0, 1.0, "I")
        row.append(g.vertices[1])
else:
    g = m.addGraph([float(rng.randint(1, 100)) for _ in range(size)], [(i, i + 1) for i in range(size)])
    m.addSubproblem(g, 0, size, 0.0, 1.0, 1.0, "I")
    row = [g.vertices[size // 2]]
m += zerbin.sum(row) <= len(row) // 2 + 1
for name, value in (("TimeLimit", limit), ("Master_PrintFreqency", 0), ("TreeManager_PrintFreqency", 0),
                    ("PrimalHeu_DivePrintFreqency", 0)):
    m.setParam(name, value)
started = time.time()
found = m.solve()
print("RESULT", time.time() - started, found, m.getSolution().cost if found else None)
"""

TIMES = re.compile(r"Initialise time: (\S+), Presolve time: (\S+)")


def run(kind, size, limit):
    # The child runs in /tmp (its log file lands there), so the module's path is made absolute.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    out = subprocess.run([sys.executable, "-c", CHILD, kind, str(size), str(limit)], capture_output=True,
                         text=True, cwd="/tmp", env=env)
    text = out.stdout + out.stderr
    times = TIMES.search(text)
    result = [line.split()[1:] for line in text.splitlines() if line.startswith("RESULT")]
    if times is None or not result:
        raise SystemExit("run %s %d failed:\n%s" % (kind, size, text[-3000:]))
    total, found, cost = result[-1]
    return times.group(1), times.group(2), float(total), cost


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[2000, 10000, 20000, 50000])
    parser.add_argument("--chain", type=int, default=1000000, help="edges of the one long graph (0: none)")
    parser.add_argument("--time-limit", type=int, default=1)
    args = parser.parse_args()
    print("%-22s %12s %12s %10s %10s" % ("model", "Initialise", "Presolve", "solve s", "cost"))
    runs = [("graphs", g, "%d graphs of 5 edges" % g) for g in args.sizes]
    if args.chain:
        runs.append(("chain", args.chain, "1 graph of %d edges" % args.chain))
    for kind, size, name in runs:
        initialise, presolve, total, cost = run(kind, size, args.time_limit)
        print("%-22s %12s %12s %10.2f %10s" % (name, initialise, presolve, total, cost), flush=True)


if __name__ == "__main__":
    main()
