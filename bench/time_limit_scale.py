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

**cover**: the set cover of issue-sized root LPs: R rows `>= 1`, 4R Binary columns of cost 1..30
plus their size, each in 3..12 random rows (`random.Random(5)`), beside a one-edge graph with a
Binary subproblem. **grid**: a 300 x 300 grid with edges both ways (358,800 edges, costs 1..50,
`random.Random(1)`), one global edge resource of 1..4 per edge with bound 150, K Integer
commodities in [0, 1] of objective -5000 between random pairs 10..40 apart, `flow(e) <= 3` on
every third edge (gigabytes: see --rss-cap-gb).

With --ctrl-c, each entry is solved under its TimeLimit and sent SIGINT --after seconds into
`solve()` (or --after seconds after the first log line matching --at-line); the table gives the
seconds from the signal to `solve()`'s return, what reached the caller and what the log's last cut
line says. The seconds count from the moment the solve has made its log file: a signal sent
before `solve()` has taken SIGINT over would reach the child's own code instead.

With --resolve SECONDS, each entry is solved first under that TimeLimit (or, with --ctrl-c, until
the signal), then again under its own TimeLimit; the table gives the seconds of the second
`solve()` call, how far past its limit it returned, and the total that its log reports.

Every child is stopped once its resident memory passes --rss-cap-gb (an address-space limit would
change what is measured: under one, a solve frees its predecessor's data at its start).

    PYTHONPATH=build python3.9 bench/time_limit_scale.py
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --runs setcover:1000:1 unbounded:50000:5 chain:1000000:1
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --ctrl-c --runs setcover:1000:40
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --ctrl-c --runs cover:2000:60 cover:10000:120
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --ctrl-c --at-line "Diving" --after 1 --runs cover:1000:120
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --resolve 6 --runs grid:1000:1 grid:1000:3
    PYTHONPATH=build python3.9 bench/time_limit_scale.py --resolve 20 --ctrl-c --after 6 --runs grid:1000:3
"""

import argparse
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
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
    "cover": """
import random
rng = random.Random(5)
m = zerbin.Model()
g = m.addGraph([1.0], [(0, 1)])
m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "B")
rows = [[] for _ in range(k)]
for _ in range(4 * k):
    size = rng.randint(3, 12)
    x = m.addVariable(float(rng.randint(1, 30) + size), 0.0, 1.0, "B")
    for r in rng.sample(range(k), size):
        rows[r].append((1.0, x))
for terms in rows:
    m.addConstraint(terms, zerbin.Constraint.Sense.GreaterEqual, 1.0)
""",
    "grid": """
import random
n = 300
rng = random.Random(1)
edges = []
for r in range(n):
    for c in range(n):
        if c + 1 < n:
            edges += [(r * n + c, r * n + c + 1), (r * n + c + 1, r * n + c)]
        if r + 1 < n:
            edges += [(r * n + c, (r + 1) * n + c), ((r + 1) * n + c, r * n + c)]
m = zerbin.Model()
g = m.addGraph([float(rng.randint(1, 50)) for _ in edges], edges, [("E", [rng.randint(1, 4) for _ in edges], "G", 150)])
for _ in range(k):
    while True:
        a, b = (rng.randrange(n), rng.randrange(n)), (rng.randrange(n), rng.randrange(n))
        if 10 <= abs(a[0] - b[0]) + abs(a[1] - b[1]) <= 40:
            break
    m.addSubproblem(g, a[0] * n + a[1], b[0] * n + b[1], -5000.0, 0.0, 1.0, "I")
graph_edges = g.edges
for e in range(0, len(edges), 3):
    m += graph_edges[e] <= 3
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
SOLVING = re.compile("^SOLVING")

# The child says when it calls solve(); the parent waits for the solve's log file (solve() has taken
# SIGINT over by then), sends SIGINT --after seconds later (or after the first log line matching
# --at-line) and times the return from the signal to the child's "RETURNED" line. A signal that
# comes once the first solve has returned (a solve shorter than --after) is not the one measured:
# the child ignores it. With --resolve the child solves again under the entry's own TimeLimit and
# times that second call.
CTRL_C_CHILD = """
import os, signal, sys, time
import zerbin
k = int(sys.argv[1])
{build}
m.setParam("NumThreads", 2)
first = int(sys.argv[3])
m.setParam("TimeLimit", first if first > 0 else int(sys.argv[2]))
first_solve = True

def interrupt(signum, frame):
    if first_solve:
        raise KeyboardInterrupt

def log_lines():
    try:
        with open(os.path.join("logs", "zerbin.log")) as log:
            return log.readlines()
    except FileNotFoundError:
        return []

signal.signal(signal.SIGINT, interrupt)
print("SOLVING", flush=True)
try:
    m.solve()
    reached = "returned"
    first_solve = False
except KeyboardInterrupt:
    reached = "KeyboardInterrupt"
first_solve = False
signal.signal(signal.SIGINT, signal.SIG_IGN)
print("RETURNED", reached, m.getNumSolutions(), flush=True)
cut = [line.split("] ")[-1].strip().replace(" ", "_") for line in log_lines()
       if ("TreeManager:" in line or "Master:" in line) and ("Interrupted" in line or "TimeLimit" in line)]
print("CUT", cut[-1] if cut else "none", flush=True)
if first > 0:
    m.setParam("TimeLimit", int(sys.argv[2]))
    start = time.perf_counter()
    m.solve()
    seconds = time.perf_counter() - start
    total = [line.split("Total time: ")[1].split("s,")[0] for line in log_lines() if "Total time: " in line]
    print("SECOND", seconds, total[-1] if total else "-", flush=True)
"""


def watch_memory(child, cap_bytes, stopped):
    """Stops the child once its resident memory passes cap_bytes."""
    while child.poll() is None:
        try:
            with open("/proc/%d/status" % child.pid) as status:
                rss = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmRSS:"))
        except (OSError, StopIteration):
            rss = 0
        if rss > cap_bytes:
            stopped.append(rss)
            child.kill()
            return
        time.sleep(0.05)


def read_lines(stream, lines):
    """Hands the child's output on line by line (None at its end), so that a full pipe never stops
    the child while the parent waits."""
    for line in stream:
        lines.put(line)
    lines.put(None)


def next_line(lines, matches):
    """The next line for which matches(line) holds, or None once the child's output has ended."""
    while True:
        line = lines.get()
        if line is None or matches(line):
            return line


def wait_for_file(path, child):
    """Waits until path exists; False when the child ends first."""
    while not os.path.exists(path):
        if child.poll() is not None:
            return False
        time.sleep(0.001)
    return True


def interrupted_or_resolved(args, env):
    if args.resolve:
        print(f"{'model':>10} {'size':>7} {'limit s':>8} {'first s':>8} {'SIGINT':>7} {'second s':>9} {'past s':>7} "
              f"{'log total':>9}")
    else:
        print(f"{'model':>10} {'size':>7} {'limit s':>8} {'after s':>8} {'return s':>9} {'solutions':>9}  "
              f"caller got / log")
    at_line = re.compile(args.at_line) if args.at_line else None
    for run in args.runs:
        model, size, limit = run.split(":")
        script = CTRL_C_CHILD.format(build=BUILD[model])
        with tempfile.TemporaryDirectory() as work:
            child = subprocess.Popen([sys.executable, "-c", script, size, limit, str(args.resolve or 0)], cwd=work,
                                     env=env, stdout=subprocess.PIPE, text=True)
            stopped = []
            threading.Thread(target=watch_memory, args=(child, args.rss_cap_gb * 2 ** 30, stopped), daemon=True).start()
            lines = queue.Queue()
            threading.Thread(target=read_lines, args=(child.stdout, lines), daemon=True).start()

            # The solver's log goes to stdout too: only the child's own marked lines count, and the
            # log's lines while the signal waits for one matching --at-line.
            def marked():
                line = next_line(lines, lambda text: text.split()[:1] in (["RETURNED"], ["CUT"], ["SECOND"]))
                return line.split() if line is not None else None

            seconds = None
            started = True
            if args.ctrl_c:
                started = next_line(lines, lambda text: (at_line or SOLVING).search(text)) is not None
                if started and not at_line:
                    started = wait_for_file(os.path.join(work, "logs", "zerbin.log"), child)
                if started:
                    time.sleep(args.after)
                    sent = time.perf_counter()
                    child.send_signal(signal.SIGINT)
            returned = marked() if started else None
            if args.ctrl_c and returned is not None:
                seconds = time.perf_counter() - sent
            cut = marked() if returned is not None else None
            second = marked() if args.resolve and cut is not None else None
            child.wait(timeout=args.timeout)
        if returned is None or cut is None or (args.resolve and second is None):
            why = "stopped at %.1f GB resident" % (stopped[0] / 2 ** 30) if stopped else "exit %s" % child.returncode
            print(f"{model:>10} {size:>7} {limit:>8}  {why}", flush=True)
        elif args.resolve:
            taken = float(second[1])
            print(f"{model:>10} {size:>7} {limit:>8} {args.resolve:>8} {'yes' if args.ctrl_c else 'no':>7} "
                  f"{taken:>9.2f} {taken - int(limit):>7.2f} {second[2]:>9}", flush=True)
        else:
            print(f"{model:>10} {size:>7} {limit:>8} {args.after:>8.1f} {seconds:>9.2f} {returned[2]:>9}  "
                  f"{returned[1]} / {cut[1]}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", nargs="+", default=DEFAULT_RUNS, help="model:size:TimeLimit entries")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a child is stopped")
    parser.add_argument("--ctrl-c", action="store_true", help="send SIGINT --after seconds into each solve")
    parser.add_argument("--after", type=float, default=3.0, help="seconds into solve() of the SIGINT")
    parser.add_argument("--at-line", help="count --after from the first log line matching this pattern")
    parser.add_argument("--resolve", type=int, default=0,
                        help="solve first under this TimeLimit (or until the SIGINT), then time a second solve")
    parser.add_argument("--rss-cap-gb", type=float, default=12.0, help="stop a child whose resident memory passes it")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    if args.ctrl_c or args.resolve:
        interrupted_or_resolved(args, env)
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
