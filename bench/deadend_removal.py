"""Dead-end removal on graphs where window propagation is skipped: a chain of N vertices hangs off
the source of a one-edge route, and the global bound 0x3FFFFFFF turns window propagation off, so the
whole chain goes by dead-end removal alone. Each size is solved in its own child process; the time is
that of the whole solve (conversion, preprocessing, one pricing round), which the chain dominates.

    PYTHONPATH=build python3.9 bench/deadend_removal.py --sizes 10000 20000 40000 80000 160000
"""

import argparse
import subprocess
import sys
import tempfile

CHILD = """
import sys, time, zerbin
n = int(sys.argv[1])
# Route 0 -> 1; chain 0 -> 2 -> 3 -> ... -> n + 1, which no path to 1 can use.
edges = [(0, 1), (0, 2)] + [(v, v + 1) for v in range(2, n + 1)]
m = zerbin.Model()
m.setParam("NumThreads", 1)
g = m.addGraph([1.0] * len(edges), edges, [("E", [1] * len(edges), "G", 0x3FFFFFFF)])
m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "B")
start = time.perf_counter()
assert m.solve() and abs(m.getSolution().cost - 1.0) < 1e-9
print(time.perf_counter() - start)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10000, 20000, 40000, 80000, 160000])
    parser.add_argument("--repeat", type=int, default=3, help="runs per size; the fastest counts")
    args = parser.parse_args()
    print(f"{'chain vertices':>14} {'solve s':>9} {'us per vertex':>14}")
    with tempfile.TemporaryDirectory() as work:  # each solve writes logs/zerbin.log
        for n in args.sizes:
            best = min(float(subprocess.run([sys.executable, "-c", CHILD, str(n)], cwd=work, check=True,
                                            capture_output=True, text=True).stdout.split()[-1])
                       for _ in range(args.repeat))
            print(f"{n:>14} {best:>9.3f} {1e6 * best / n:>14.2f}", flush=True)


if __name__ == "__main__":
    main()
