"""A solve inside a threaded Python program: other threads run while it works, a program may end or
fork while another thread solves, and a slow sys.stdout does not stretch solve() past its TimeLimit.
Each case runs in a child interpreter with a timeout (a hang fails the test there); the figures
checked are counts and generous bounds, never tight timings."""

import os
import re

import pytest

from child_python import EXAMPLES, LONG_COVER, SMALL_MODEL

HERE = os.path.dirname(os.path.abspath(__file__))

# The 500-row cover that runs far longer than any case waits, solved with a TimeLimit given by the case.
COVER = LONG_COVER + """
import os, sys, threading, time
sys.path[:0] = [%r, %r]
""" % (HERE, EXAMPLES)


@pytest.mark.parametrize("wait", [0.3, 0.8, 1.5])
def test_the_program_may_end_while_a_daemon_thread_solves(wait, run_python):
    # The main thread ends while its daemon thread solves and hands its lines to a Python stream:
    # the process exits cleanly, whatever the solve was doing then.
    script = COVER + """
sys.stdout = Silent()
m = cover(30)
threading.Thread(target=m.solve, daemon=True).start()
time.sleep(%r)
"""
    for _ in range(3):
        result = run_python(script % wait, timeout=120)
        assert result.returncode == 0, result.stderr[-2000:]


def test_an_exit_hook_registered_before_zerbin_solves_may_still_solve(run_python):
    # Exit hooks run last-registered first: a hook that the program registered before its first
    # solve runs after zerbin's own, on the thread that ends the program, and solves as before.
    result = run_python(SMALL_MODEL + """
import atexit
def last():
    m = small_model()
    print("HOOK", m.solve(), m.getSolution().cost, flush=True)
atexit.register(last)
print("MAIN", small_model().solve(), flush=True)
""", timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    # One path (cost 1 + 1) or the variable (cost 1): the variable is the cheaper.
    assert "HOOK True 1.0" in result.stdout, result.stdout + result.stderr[-2000:]


def test_a_child_forked_during_a_solve_can_solve(run_python):
    # A thread solves with a slow stream when the main thread forks; the child solves a small VRPTW
    # to its published optimum and exits.
    result = run_python(COVER + """
import vrptw
from solomon_data import instance_path, published_optimum

class Slow(Silent):
    def write(self, text):
        time.sleep(0.01)

sys.stdout = Slow()
m = cover(8)
solver = threading.Thread(target=m.solve)
solver.start()
time.sleep(1.0)
pid = os.fork()
if pid == 0:
    instance = vrptw.read_solomon(instance_path("C101"))
    built = vrptw.build_model(instance)
    built.model.setParam("NumThreads", 2)
    ok = built.model.solve() and abs(built.model.getSolution().cost - published_optimum("C101", 25)) < 1e-3
    os._exit(0 if ok else 3)
# A child that hangs is ended here, so that it outlives neither the test nor its parent.
for _ in range(1200):
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    time.sleep(0.1)
else:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    status = "hung"
solver.join()
sys.stdout = sys.__stdout__
print("CHILD", status, flush=True)
""", timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "CHILD 0\n" in result.stdout


# Alone: the bound on solve()'s return is a wall-clock one, which a machine busy with other tests
# could stretch.
@pytest.mark.alone
def test_a_slow_stream_keeps_the_time_limit(run_python):
    # Each write and each flush of sys.stdout takes 0.4 s, and a solve logs far more lines than fit
    # in its TimeLimit of 2 s: solve() still returns soon after its limit, with a line that says
    # where the lines it could not show are, and the log file holds every line.
    result = run_python(COVER + """
class Slow:
    def __init__(self):
        self.lines = []
    def write(self, text):
        time.sleep(0.4)
        self.lines.append(text)
    def flush(self):
        time.sleep(0.4)

stream = Slow()
m = cover(2)
m.setParam("Master_PrintFreqency", 1)
sys.stdout = stream
began = time.monotonic()
m.solve()
took = time.monotonic() - began
sys.stdout = sys.__stdout__
with open("logs/zerbin.log") as log:
    logged = len(log.readlines())
print("TOOK", took, "SHOWN", len(stream.lines), "LOGGED", logged, flush=True)
print("LAST", stream.lines[-1], flush=True)
""", timeout=240)
    assert result.returncode == 0, result.stderr[-2000:]
    took, shown, logged = re.search(r"TOOK (\S+) SHOWN (\d+) LOGGED (\d+)", result.stdout).groups()
    # Before, every line was written: some 20 lines at 0.8 s each.
    assert float(took) < 2 + 3.5
    assert int(shown) < int(logged)
    assert "logs/zerbin.log" in result.stdout.split("LAST", 1)[1]


def test_other_threads_run_while_a_solve_works(run_python):
    # A thread that ticks every 20 ms beside a 3 s solve ticks many times during it (none at all
    # while the solve kept the interpreter lock).
    result = run_python(COVER + """
ticks = []
stop = threading.Event()
def tick():
    while not stop.is_set():
        ticks.append(time.monotonic())
        time.sleep(0.02)
m = cover(3)
ticker = threading.Thread(target=tick)
ticker.start()
time.sleep(0.1)
began = time.monotonic()
m.solve()
ended = time.monotonic()
stop.set()
ticker.join()
print("TICKS", sum(began < t < ended for t in ticks), flush=True)
""", timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert int(re.search(r"TICKS (\d+)", result.stdout).group(1)) >= 10


def test_calls_on_the_model_being_solved_wait_and_a_solve_inside_a_call_raises(run_python):
    # While a thread solves, another thread's change to the model returns only after the solve has
    # ended (its log complete), and reading the model's records does not wait. A solve started from
    # inside a call that is changing the same model (an addConstraints generator) raises.
    result = run_python(COVER + """
started = threading.Event()
class Signal(Silent):
    def write(self, text):
        started.set()
sys.stdout = Signal()
m = cover(3)
solver = threading.Thread(target=m.solve)
solver.start()
started.wait()
graphs = len(m.graphs)
m.addVariable(1.0, 0.0, 1.0, "B")
with open("logs/zerbin.log") as log:
    complete = "Total time:" in log.read()
solver.join()

def rows():
    yield ([(1.0, m.variables[0])], zerbin.Constraint.Sense.LessEqual, 1.0)
    m.solve()
try:
    m.addConstraints(rows())
    inside = "solved"
except RuntimeError as error:
    inside = "refused" if "solve() cannot start inside a call on the same model" in str(error) else str(error)
sys.stdout = sys.__stdout__
print("READ", graphs, "WAITED", complete, "INSIDE", inside, flush=True)
""", timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "READ 1 WAITED True INSIDE refused" in result.stdout
