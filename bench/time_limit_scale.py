"""How far past its TimeLimit a solve returns on models whose master LPs are large: a set cover in the
master (N rows sum >= 1, 3N Binary variables of cost 1..100 each covering 5 random rows, beside one
fixed trivial path) and the unbounded relaxation behind K binaries in rows 2x_i + 2x_{i+1} +
2x_{i+2} == 2 beside an Integer variable of cost -1 without bound. Each solve runs in its own child
process; the table gives the seconds of solve(), the seconds past the limit, what it answered and
whether the log ends with a "TimeLimit reached" line (an exception is reported as its text).

    PYTHONPATH=build python3.9 bench/time_limit_scale.py
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --runs setcover:1000:1 unbounded:50000:5
"""

import argparse
import os
import subprocess
import sys
import tempfile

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", nargs="+", default=DEFAULT_RUNS, help="model:size:TimeLimit entries")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a child is stopped")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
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
