"""A long path as a column: one subproblem on a chain of N edges (two resources: a load consumed on
vertices under a global bound and a time consumed on edges under vertex windows), one row on the
middle vertex; the model of tests/python/long_chain.py. Its only path has N edges, so every step
from preprocessing the chain through pricing, the path's column and its incidence in the rows, the
LP and the solution read back by the user handles a path of length N. Each size is solved in its
own child process; the figures are those of the whole solve and of reading the solution's path, the
fastest of --repeat runs.

    PYTHONPATH=build python3.9 bench/long_path.py --sizes 30000 120000 300000
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests", "python")

CHILD = """
import sys, time
sys.path.insert(0, sys.argv[1])
from long_chain import long_chain_model
n = int(sys.argv[2])
m = long_chain_model(n)
m.setParam("NumThreads", 2)
start = time.perf_counter()
assert m.solve() and m.getSolution().cost == n
solved = time.perf_counter()
edges = m.getSolution().paths[0].edges
assert len(edges) == n and edges[n - 1].target == n
print(solved - start, time.perf_counter() - solved)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[30000, 120000, 300000])
    parser.add_argument("--repeat", type=int, default=3, help="runs per size; the fastest counts")
    args = parser.parse_args()
    print(f"{'chain edges':>11} {'solve s':>8} {'us per edge':>12} {'x first size':>13} {'read path s':>12}")
    first = None
    # The children run in a scratch folder: a relative PYTHONPATH (such as build) is made absolute.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    with tempfile.TemporaryDirectory() as work:  # each solve writes logs/zerbin.log
        for n in args.sizes:
            runs = [tuple(map(float, subprocess.run([sys.executable, "-c", CHILD, TESTS, str(n)], cwd=work, env=env,
                                                    check=True, capture_output=True, text=True).stdout.split()[-2:]))
                    for _ in range(args.repeat)]
            solve, read = min(runs)
            first = first or solve
            print(f"{n:>11} {solve:>8.3f} {1e6 * solve / n:>12.2f} {solve / first:>13.2f} {read:>12.3f}", flush=True)


if __name__ == "__main__":
    main()
