"""The long path of bench/long_path.py under a TimeLimit that cuts its pricing short, and under a
small label memory budget. Each run is a child process; printed are the seconds past the limit that
`solve()` took and the child's peak resident memory, per run.

    PYTHONPATH=build python3.9 bench/long_path_limit.py --size 300000 --limits 3 4 5 --repeat 3
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests", "python")

CHILD = """
import resource, sys, time
sys.path.insert(0, sys.argv[1])
from long_chain import long_chain_model
m = long_chain_model(int(sys.argv[2]))
m.setParam("NumThreads", 2)
if int(sys.argv[3]):
    m.setParam("TimeLimit", int(sys.argv[3]))
start = time.perf_counter()
try:
    outcome = "solved" if m.solve() else "no solution"
except MemoryError:
    outcome = "MemoryError"
print("RESULT", outcome.replace(" ", "_"), time.perf_counter() - start,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""


def run(size, limit, env, work):
    out = subprocess.run([sys.executable, "-c", CHILD, TESTS, str(size), str(limit)], cwd=work, env=env,
                         check=True, capture_output=True, text=True).stdout
    _, outcome, seconds, peak = next(line for line in out.splitlines() if line.startswith("RESULT")).split()
    return outcome.replace("_", " "), float(seconds), float(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=300000)
    parser.add_argument("--limits", type=int, nargs="+", default=[3, 4, 5])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--budget", type=int, default=100_000_000, help="label memory budget of the last run")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    with tempfile.TemporaryDirectory() as work:
        print(f"{'TimeLimit':>9} {'outcome':>12} {'s past limit':>13} {'peak MB':>8}")
        for limit in args.limits:
            for _ in range(args.repeat):
                outcome, seconds, peak = run(args.size, limit, env, work)
                print(f"{limit:>9} {outcome:>12} {seconds - limit:>13.3f} {peak:>8.0f}", flush=True)
        env["ZERBIN_LABEL_MEMORY_LIMIT"] = str(args.budget)
        outcome, seconds, peak = run(args.size, 0, env, work)
        print(f"budget {args.budget} bytes: {outcome} after {seconds:.3f} s, peak {peak:.0f} MB")


if __name__ == "__main__":
    main()
