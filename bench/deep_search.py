"""Long steps of a solve at full size, each solve in its own child process (a crash is reported as
its exit status): the split of an integral flow into walks as long as a ladder of K steps
(tests/python/deep_models.py, optimum 31), K lazy rows x_k + s >= 2 entering the LP at once, an
unbounded relaxation behind K binaries in rows 2x_i + 2x_{i+1} + 2x_{i+2} == 2 (the search for an
integral point), and K variables outside every row beside K rows on K others (the basis query of
the master). Prints the seconds of solve() and what it answered.

    PYTHONPATH=build python3.9 bench/deep_search.py ladder --sizes 25000 50000
    PYTHONPATH=build python3.9 bench/deep_search.py lazy --sizes 20000 100000 --time-limit 1
    PYTHONPATH=build python3.9 bench/deep_search.py unbounded --sizes 50000 --time-limit 15
    PYTHONPATH=build python3.9 bench/deep_search.py nonzero --sizes 20000
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests", "python")

BUILD = {
    "ladder": """
from deep_models import ladder_model
m = ladder_model(k)
""",
    "lazy": """
m = zerbin.Model()
g = m.addGraph([0.0], [(0, 1)])
s = m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
for _ in range(k):
    x = m.addVariable(1.0, 0.0, float("inf"), "I")
    m.addConstraint([(1.0, x), (1.0, s)], zerbin.Constraint.Sense.GreaterEqual, 2.0, True)
""",
    "unbounded": """
m = zerbin.Model()
g = m.addGraph([0.0], [(0, 1)])
m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
xs = [m.addVariable(0.0, 0.0, 1.0, "B") for _ in range(k)]
for i in range(k - 2):
    m.addConstraint([(2.0, xs[i]), (2.0, xs[i + 1]), (2.0, xs[i + 2])], zerbin.Constraint.Sense.Equal, 2.0)
m.addVariable(-1.0, 0.0, float("inf"), "I")
""",
    "nonzero": """
m = zerbin.Model()
g = m.addGraph([0.0], [(0, 1)])
m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
xs = [m.addVariable(1.0, 1.0, 5.0, "I") for _ in range(k)]
ys = [m.addVariable(1.0, 0.0, 5.0, "I") for _ in range(k)]
for i in range(k - 1):
    m.addConstraint([(1.0, ys[i]), (1.0, ys[i + 1])], zerbin.Constraint.Sense.GreaterEqual, 1.0)
""",
}

CHILD = """
import sys, time
sys.path.insert(0, sys.argv[1])
import zerbin
k = int(sys.argv[2])
{build}
m.setParam("NumThreads", 2)
if int(sys.argv[3]) > 0:
    m.setParam("TimeLimit", int(sys.argv[3]))
start = time.perf_counter()
found = m.solve()
print("SECONDS", time.perf_counter() - start, m.getSolution().cost if found else "none", flush=True)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("model", choices=sorted(BUILD))
    parser.add_argument("--sizes", type=int, nargs="+", required=True)
    parser.add_argument("--time-limit", type=int, default=0, help="TimeLimit in seconds (0: none)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a child is stopped")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    script = CHILD.format(build=BUILD[args.model])
    print(f"{'K':>8} {'solve s':>9} {'answer':>10}")
    with tempfile.TemporaryDirectory() as work:  # each solve writes logs/zerbin.log
        for k in args.sizes:
            try:
                done = subprocess.run([sys.executable, "-c", script, TESTS, str(k), str(args.time_limit)], cwd=work,
                                      env=env, capture_output=True, text=True, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                print(f"{k:>8} {'>' + str(int(args.timeout)):>9} {'stopped':>10}", flush=True)
                continue
            lines = [line.split() for line in done.stdout.splitlines() if line.startswith("SECONDS")]
            if done.returncode != 0 or not lines:
                print(f"{k:>8} {'-':>9} {'exit ' + str(done.returncode):>10}", flush=True)
                continue
            print(f"{k:>8} {float(lines[0][1]):>9.2f} {lines[0][2]:>10}", flush=True)


if __name__ == "__main__":
    main()
