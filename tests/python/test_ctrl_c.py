"""Ctrl-C during solve(): the solve ends as its deadline would (the solutions found so far kept, the
log saying it was interrupted), and the signal then reaches the caller's own SIGINT handling, which
is the same before and after the solve. Each case runs a long solve in a child that the test sends
SIGINT once the child's log shows that the solve has got where the case needs it; nothing here measures
time (the overall timeout only keeps a broken build from hanging the run)."""

import re
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

from child_python import SET_COVER, child_env

# A set cover of 1,000 rows (seeded), beside one fixed trivial path: column generation finds a cover
# within seconds and the tree then runs far longer than any case waits.
CHILD = """
import os, random, signal, sys
import zerbin

rng = random.Random(7)
k = 1000
m = zerbin.Model()
g = m.addGraph([0.0], [(0, 1)])
m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
rows = [[] for _ in range(k)]
for _ in range(3 * k):
    x = m.addVariable(float(rng.randint(1, 100)), 0.0, 1.0, "B")
    for r in rng.sample(range(k), 5):
        rows[r].append((1.0, x))
for terms in rows:
    m.addConstraint(terms, zerbin.Constraint.Sense.GreaterEqual, 1.0)
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", int(sys.argv[2]))

calls = []
handling = sys.argv[1]
if handling == "default":
    # Python's own handler, whatever the child inherited.
    signal.signal(signal.SIGINT, signal.default_int_handler)
elif handling == "own":
    signal.signal(signal.SIGINT, lambda number, frame: calls.append(number))
elif handling == "ignored":
    signal.signal(signal.SIGINT, signal.SIG_IGN)
before = signal.getsignal(signal.SIGINT)
try:
    found = m.solve()
    outcome = "returned"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
costs = [s.cost for s in m.getSolutions()]
print("OUTCOME", outcome, len(costs), len(calls), signal.getsignal(signal.SIGINT) is before, flush=True)
print("COSTS", *costs, flush=True)
# The caller's handler is back in the C library too: a later SIGINT reaches it as before the solve.
try:
    os.kill(os.getpid(), signal.SIGINT)
    for _ in range(100):
        pass
    after = "nothing"
except KeyboardInterrupt:
    after = "KeyboardInterrupt"
print("AFTER", after, len(calls), flush=True)
"""

SOLUTION_FOUND = re.compile(r"GUB=\d")
SOLVE_STARTED = re.compile(r"Node 0\(0\)")


def run_interrupted(tmp_path, handling, limit, wait_for, script=CHILD, settle=0):
    """Runs the script (CHILD), sends it SIGINT `settle` seconds after its solve's log (on its standard
    output, a line at a time) shows wait_for, and returns the child's marked lines and its log file."""
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script), handling, str(limit)], cwd=tmp_path,
                             env=child_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Only a broken build gets near this: a sound one shows the line within seconds.
    stopper = threading.Timer(240, child.kill)
    stopper.start()
    try:
        seen = []
        for line in child.stdout:
            seen.append(line)
            if wait_for.search(line):
                break
        threading.Event().wait(settle)
        assert child.poll() is None, "the solve ended before the signal:\n" + "".join(seen)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate()
    finally:
        stopper.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    fields = {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.split()[:1] in
              (["OUTCOME"], ["COSTS"], ["AFTER"])}
    return fields, (tmp_path / "logs" / "zerbin.log").read_text()


@pytest.mark.parametrize("handling, caller_gets, calls", [
    # Python's own handler: KeyboardInterrupt from solve(), once its results are stored.
    ("default", "KeyboardInterrupt", "0"),
    # The caller's handler runs once for the SIGINT of the solve, and solve() returns normally.
    ("own", "returned", "1"),
])
def test_ctrl_c_ends_the_solve_and_reaches_the_callers_handler(tmp_path, handling, caller_gets, calls):
    fields, log = run_interrupted(tmp_path, handling, 600, SOLUTION_FOUND)
    outcome, solutions, handler_calls, same_handler = fields["OUTCOME"]
    assert (outcome, handler_calls, same_handler) == (caller_gets, calls, "True")
    # The cover found before the signal is kept and readable.
    assert int(solutions) >= 1
    assert all(float(cost) > 0 for cost in fields["COSTS"])
    # The signal may land in the dive at the root or in the tree after it; either says so.
    assert re.search(r"TreeManager: Interrupted|Master: Interrupted|Dive aborting: interrupted\.", log), log
    assert "Solve ended: stopped by an interrupt, the best solution found is kept" in log
    assert "TimeLimit" not in log
    # A SIGINT after the solve reaches the caller's handler as before.
    assert fields["AFTER"] == (["KeyboardInterrupt", "0"] if handling == "default" else ["nothing", "2"])


def test_an_ignored_sigint_is_left_ignored(tmp_path):
    # The caller ignores SIGINT: the solve does not take it over, runs to its TimeLimit and says so.
    fields, log = run_interrupted(tmp_path, "ignored", 3, SOLVE_STARTED)
    assert fields["OUTCOME"][0] == "returned" and fields["OUTCOME"][3] == "True"
    assert fields["AFTER"] == ["nothing", "0"]
    assert "Interrupted" not in log
    assert "TimeLimit reached" in log


# CHILD with its standard output replaced by a Python stream (as a notebook's is): the solver's lines
# reach it while the solve runs (the signal waits for a line that only a running solve writes), and
# every line of the log comes through, in order, up to the interrupted ending and its figures.
RELAYED_CHILD = """
import sys

class Echo:
    def __init__(self):
        self.copy = open("relayed.txt", "w")
    def write(self, text):
        self.copy.write(text)
        self.copy.flush()
        sys.__stdout__.write(text)
        sys.__stdout__.flush()
        return len(text)
    def flush(self):
        pass

sys.stdout = Echo()
""" + CHILD


def test_ctrl_c_with_python_output_hands_over_every_line(tmp_path):
    fields, log = run_interrupted(tmp_path, "default", 600, SOLUTION_FOUND, script=RELAYED_CHILD)
    assert fields["OUTCOME"][0] == "KeyboardInterrupt"
    relayed = (tmp_path / "relayed.txt").read_text().splitlines()
    solver_lines = relayed[:[line.startswith("OUTCOME") for line in relayed].index(True)]
    messages = [re.sub(r"^\[[^\]]*\] \[[a-z]+\] ", "", line) for line in log.splitlines()]
    assert solver_lines == messages
    ending = [line for line in messages if line.startswith("Solve ended: ")]
    assert len(ending) == 1
    assert re.fullmatch(r"Solve ended: stopped by an interrupt, the best solution found is kept, cost \S+, "
                        r"(bound \S+, gap \S+ %|no bound proven)", ending[0]), ending


# The set cover of 3,000 rows whose root LP HiGHS takes tens of seconds to solve (4 Binary columns per
# row, each in 3..12 random rows at cost 1..30 plus its size, beside a one-edge graph).
LONG_LP_CHILD = SET_COVER + """
import random, signal, sys

# Python's own handler, whatever the child inherited (a shell's background job ignores SIGINT).
signal.signal(signal.SIGINT, signal.default_int_handler)
m = zerbin.Model()
add_set_cover(m, random.Random(5), 3000, 12000)
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", 20)
try:
    m.solve()
    outcome = "returned"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
print("OUTCOME", outcome, flush=True)
"""


def test_ctrl_c_stops_the_lp_that_highs_is_solving(tmp_path):
    # The signal comes while the root's LP is in HiGHS's hands (2 s after the root's first line, past
    # its first looks at the clock; not a measurement). Before, that LP ran on to its end or, here, to
    # the TimeLimit, and the log said "TimeLimit reached"; now HiGHS stops at the interrupt.
    fields, log = run_interrupted(tmp_path, "default", 20, SOLVE_STARTED, script=LONG_LP_CHILD, settle=2)
    assert fields["OUTCOME"] == ["KeyboardInterrupt"]
    assert "Master: Interrupted" in log, log
    assert "Solve ended: stopped by an interrupt, no solution found" in log, log
    assert "TimeLimit" not in log, log


# CHILD's solve on a thread of its own, the main thread waiting for it: Ctrl-C reaches the main thread
# at once, as KeyboardInterrupt, and stops the solve, which keeps its solutions and returns normally.
THREADED_CHILD = CHILD.replace("""try:
    found = m.solve()
    outcome = "returned"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
""", """import threading, time
returned = []
solver = threading.Thread(target=lambda: returned.append(m.solve()))
solver.start()
try:
    while solver.is_alive():
        time.sleep(0.05)
    outcome = "nothing"
except KeyboardInterrupt:
    solver.join()
    outcome = "KeyboardInterrupt" if returned else "no-return"
""")


def test_ctrl_c_stops_a_solve_on_another_thread(tmp_path):
    assert THREADED_CHILD != CHILD
    fields, log = run_interrupted(tmp_path, "default", 60, SOLUTION_FOUND, script=THREADED_CHILD)
    outcome, solutions, _, same_handler = fields["OUTCOME"]
    assert (outcome, same_handler) == ("KeyboardInterrupt", "True") and int(solutions) >= 1
    assert "Solve ended: stopped by an interrupt, the best solution found is kept" in log
    assert fields["AFTER"] == ["KeyboardInterrupt", "0"]
