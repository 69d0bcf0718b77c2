"""Time of a solve whose solution has K integer values, each in a row of its own: K Integer variables
of cost 1, each in a row `x >= 1` (TimeLimit 1 by default; a longer one lets the larger sizes reach
their optimum K). Every solution the solve stores is checked against
every row once; that check (and the rest of the solve) is linear when the time per variable stays
flat as K grows. Each size runs in a child process of its own.

    PYTHONPATH=build python3.9 bench/solution_check.py [--sizes 12500 25000 50000 100000] [--time-limit 1]
"""

import argparse
import subprocess
import sys
import time

CHILD = """
import sys, time, zerbin
k, limit = int(sys.argv[1]), int(sys.argv[2])
m = zerbin.Model()
S = zerbin.Constraint.Sense
for _ in range(k):
    x = m.addVariable(1.0, 0.0, 10.0, "I")
    m.addConstraint([(1.0, x)], S.GreaterEqual, 1.0)
for name, value in (("TimeLimit", limit), ("Master_PrintFreqency", 0), ("TreeManager_PrintFreqency", 0),
                    ("PrimalHeu_DivePrintFreqency", 0)):
    m.setParam(name, value)
started = time.time()
found = m.solve()
print(time.time() - started, found, m.getSolution().cost if found else None)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[12500, 25000, 50000, 100000])
    parser.add_argument("--time-limit", type=int, default=1)
    args = parser.parse_args()
    print("%8s %10s %14s %10s" % ("K", "solve s", "us / variable", "cost"))
    for k in args.sizes:
        out = subprocess.run([sys.executable, "-c", CHILD, str(k), str(args.time_limit)], capture_output=True, text=True, cwd="/tmp")
        seconds, found, cost = out.stdout.split()[-3:]
        print("%8d %10.2f %14.1f %10s" % (k, float(seconds), 1e6 * float(seconds) / k, cost), flush=True)


if __name__ == "__main__":
    main()
