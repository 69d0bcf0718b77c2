"""How far past its TimeLimit a solve returns on models whose master LPs are large: a set cover in the
master (N rows sum >= 1, 3N Binary variables of cost 1..100 each covering 5 random rows, beside one
fixed trivial path) and the unbounded relaxation behind K binaries in rows 2x_i + 2x_{i+1} +
2x_{i+2} == 2 beside an Integer variable of cost -1 without bound. Each solve runs in its own child
process; the table gives the seconds of solve(), the seconds past the limit, what it answered and
whether the log ends with a "TimeLimit reached" line (an exception is reported as its text).
**chain**: one graph of N+1 vertices, the chain 0 -> 1 -> ... -> N plus i -> i+2 for every even i
(1.5N edges, costs 1..9), one global resource (1..3 per edge, bound 3N, never binding), an Integer
subproblem 0 -> N in [1, 2] and rows flow(v) >= 1 on every 1000th vertex: preprocessing that one
graph takes seconds at N = 1,000,000.

With --ctrl-c, each entry is solved under its TimeLimit and sent SIGINT --after seconds into
`solve()`; the table gives the seconds from the signal to `solve()`'s return, what reached the
caller and what the log's last cut line says.

    PYTHONPATH=build python3.9 bench/time_limit_scale.py
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --runs setcover:1000:1 unbounded:50000:5 chain:1000000:1
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --ctrl-c --runs setcover:1000:40
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

BUILD = {
    "setcover": """
import random
rng = random.Random(7)
m = zerbin.Model()
g = m.addGraph([0.0], [(0, 1)])
m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
rows = [[] for _ in range(k)]
for _ in range(3 * k):
    x = m.addVariable(float(rng.randint(1, 100)), 0.0, 1.0, "B")
    for r in rng.sample(range(k), 5):
        rows[r].append((1.0, x))
for terms in rows:
    if terms:
        m.addConstraint(terms, zerbin.Constraint.Sense.GreaterEqual, 1.0)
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
    "chain": """
import random
rng = random.Random(3)
edges = [(v, v + 1) for v in range(k)] + [(i, i + 2) for i in range(0, k - 1, 2)]
m = zerbin.Model()
g = m.addGraph([float(rng.randint(1, 9)) for _ in edges], edges, [("E", [rng.randint(1, 3) for _ in edges], "G", 3 * k)])
m.addSubproblem(g, 0, k, 0.0, 1.0, 2.0, "I")
vertices = g.vertices
for v in range(0, k + 1, 1000):
    m += vertices[v] >= 1
""",
}

CHILD = """
import os, sys, time
import zerbin
k = int(sys.argv[1])
{build}
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", int(sys.argv[2]))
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

DEFAULT_RUNS = ["setcover:1000:1", "unbounded:20000:1", "unbounded:50000:1", "unbounded:50000:5"]

# The child says when solve() starts; the parent sends SIGINT --after seconds later and times the
# return from the signal to the child's "RETURNED" line.
CTRL_C_CHILD = """
import os, sys
import zerbin
k = int(sys.argv[1])
{build}
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", int(sys.argv[2]))
print("SOLVING", flush=True)
try:
    m.solve()
    reached = "returned"
except KeyboardInterrupt:
    reached = "KeyboardInterrupt"
print("RETURNED", reached, m.getNumSolutions(), flush=True)
with open(os.path.join("logs", "zerbin.log")) as log:
    cut = [line.split("] ")[-1].strip().replace(" ", "_") for line in log if "TreeManager:" in line]
print("CUT", cut[-1] if cut else "none", flush=True)
"""


def ctrl_c(args, env):
    print(f"{'model':>10} {'size':>7} {'limit s':>8} {'after s':>8} {'return s':>9} {'solutions':>9}  caller got / log")
    for run in args.runs:
        model, size, limit = run.split(":")
        script = CTRL_C_CHILD.format(build=BUILD[model])
        with tempfile.TemporaryDirectory() as work:
            child = subprocess.Popen([sys.executable, "-c", script, size, limit], cwd=work, env=env,
                                     stdout=subprocess.PIPE, text=True)
            # The solver's log goes to stdout too: only the child's own marked lines count.
            marked = (line.split() for line in child.stdout if line.split()[:1] in (["SOLVING"], ["RETURNED"], ["CUT"]))
            next(marked)
            time.sleep(args.after)
            sent = time.perf_counter()
            child.send_signal(signal.SIGINT)
            returned = next(marked)
            seconds = time.perf_counter() - sent
            cut = next(marked)
            child.wait(timeout=args.timeout)
        print(f"{model:>10} {size:>7} {limit:>8} {args.after:>8.1f} {seconds:>9.2f} {returned[2]:>9}  "
              f"{returned[1]} / {cut[1]}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", nargs="+", default=DEFAULT_RUNS, help="model:size:TimeLimit entries")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a child is stopped")
    parser.add_argument("--ctrl-c", action="store_true", help="send SIGINT --after seconds into each solve")
    parser.add_argument("--after", type=float, default=3.0, help="seconds into solve() of the SIGINT")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    if args.ctrl_c:
        ctrl_c(args, env)
        return
    print(f"{'model':>10} {'size':>7} {'limit s':>8} {'solve s':>8} {'past s':>7} {'TL line':>8}  answer")
    for run in args.runs:
        model, size, limit = run.split(":")
        script = CHILD.format(build=BUILD[model])
        with tempfile.TemporaryDirectory() as work:  # each solve writes logs/zerbin.log
            try:
                done = subprocess.run([sys.executable, "-c", script, size, limit], cwd=work, env=env,
                                      capture_output=True, text=True, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                print(f"{model:>10} {size:>7} {limit:>8} {'>' + str(int(args.timeout)):>8}", flush=True)
                continue
        lines = [line.split() for line in done.stdout.splitlines() if line.startswith("SECONDS")]
        if done.returncode != 0 or not lines:
            print(f"{model:>10} {size:>7} {limit:>8} {'-':>8} {'-':>7} {'-':>8}  exit {done.returncode}",
                  flush=True)
            continue
        seconds = float(lines[0][1])
        print(f"{model:>10} {size:>7} {limit:>8} {seconds:>8.2f} {seconds - int(limit):>7.2f} {lines[0][3]:>8}  "
              f"{lines[0][2]}", flush=True)


if __name__ == "__main__":
    main()
