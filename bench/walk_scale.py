"""How far past its TimeLimit a solve returns when many graph models share one large graph: one
resource-free N x N grid with edges both ways (costs 1 to 50), K Continuous subproblems in [0, 1..5]
of objective -20000 between random vertex pairs, and `flow(e) <= 4` on every third edge. Working out
which items the walks may use must take time that grows with the graph, not with graph models times
the graph, and must read the deadline. Each solve runs in its own child process; the table gives
the seconds of solve(), the seconds past the limit, the answer and whether the log ends with a
"TimeLimit reached" line (an exception is reported as its text).

    PYTHONPATH=build python3.9 bench/walk_scale.py
    PYTHONPATH=build python3.9 bench/walk_scale.py --runs 300:1000:1 300:20000:15
"""

import argparse
import os
import subprocess
import sys
import tempfile

CHILD = """
import os, random, sys, time
import zerbin
side, k, limit = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
started = time.perf_counter()
rng = random.Random(11)
edges = []
for r in range(side):
    for c in range(side):
        v = r * side + c
        if c + 1 < side:
            edges += [(v, v + 1), (v + 1, v)]
        if r + 1 < side:
            edges += [(v, v + side), (v + side, v)]
m = zerbin.Model()
g = m.addGraph([float(rng.randint(1, 50)) for _ in edges], edges)
n = side * side
for _ in range(k):
    s, t = rng.sample(range(n), 2)
    m.addSubproblem(g, s, t, -20000.0, 0.0, float(rng.randint(1, 5)), "C")
graph_edges = g.edges
for e in range(0, len(edges), 3):
    m.addConstraint([(1.0, graph_edges[e])], zerbin.Constraint.Sense.LessEqual, 4.0)
built = time.perf_counter()
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", limit)
start = time.perf_counter()
try:
    found = m.solve()
    answer = str(m.getSolution().cost) if found else "none"
except Exception as error:
    answer = type(error).__name__ + ": " + str(error).replace(" ", "_")[:60]
seconds = time.perf_counter() - start
with open(os.path.join("logs", "zerbin.log")) as log:
    ended = any("TimeLimit reached" in line for line in log)
print("SECONDS", seconds, answer, "yes" if ended else "no", flush=True)
"""

DEFAULT_RUNS = ["300:1000:1", "300:5000:1", "300:20000:1", "300:1000:5", "300:5000:5", "300:20000:5",
                "300:1000:15", "300:5000:15", "300:20000:15"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", nargs="+", default=DEFAULT_RUNS, help="side:K:TimeLimit entries")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a child is stopped")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    print(f"{'side':>5} {'K':>6} {'limit s':>8} {'solve s':>8} {'past s':>7} {'TL line':>8}  answer")
    for run in args.runs:
        side, k, limit = run.split(":")
        with tempfile.TemporaryDirectory() as work:  # each solve writes logs/zerbin.log
            try:
                done = subprocess.run([sys.executable, "-c", CHILD, side, k, limit], cwd=work, env=env,
                                      capture_output=True, text=True, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                print(f"{side:>5} {k:>6} {limit:>8} {'>' + str(int(args.timeout)):>8}", flush=True)
                continue
        lines = [line.split() for line in done.stdout.splitlines() if line.startswith("SECONDS")]
        if done.returncode != 0 or not lines:
            print(f"{side:>5} {k:>6} {limit:>8} {'-':>8} {'-':>7} {'-':>8}  exit {done.returncode}", flush=True)
            continue
        seconds = float(lines[0][1])
        print(f"{side:>5} {k:>6} {limit:>8} {seconds:>8.2f} {seconds - int(limit):>7.2f} {lines[0][3]:>8}  "
              f"{lines[0][2]}", flush=True)


if __name__ == "__main__":
    main()
