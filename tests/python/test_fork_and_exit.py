"""A forked child and the program's end while a thread solves: a child made by os.fork() solves any
model, the one its parent was solving included, from the model's own data, and ends normally; a
child forked inside sys.stdout.write (called by the solve's console thread) ends when that write
ends; the program's exit hooks read, solve and re-solve while a daemon thread's solve is stopped,
and the program ends.
Each case runs in a child interpreter with a timeout, and each forked child is waited for with a
bound of its own (a hang or a crash fails the case there); nothing measures time."""

import os
import re

import pytest

from child_python import EXAMPLES, LONG_COVER, SMALL_MODEL

HERE = os.path.dirname(os.path.abspath(__file__))

PRELUDE = LONG_COVER + SMALL_MODEL + """
import atexit, os, sys, threading, time
sys.path[:0] = [%r, %r]
import vrptw
from solomon_data import instance_path, published_optimum

def solomon(name, limit):
    m = vrptw.build_model(vrptw.read_solomon(instance_path(name))).model
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", limit)
    return m

def small_solved():
    m = small_model()
    return m.solve() and m.getSolution().cost == 1.0

def consistent(m):
    # What a model's solutions read: none, or the best one first.
    n = m.getNumSolutions()
    return (m.getSolution() is None) == (n == 0) and len(m.getSolutions()) == n

def report(*words):
    # Straight to the descriptor, past whatever sys.stdout is.
    os.write(1, (" ".join(str(word) for word in words) + "\\n").encode())

def wait_for(pid):
    # A forked child that hangs is ended here, so that it outlives neither the case nor its parent.
    for _ in range(1200):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.WEXITSTATUS(status) if os.WIFEXITED(status) else "signal %%d" %% os.WTERMSIG(status)
        time.sleep(0.1)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"

children = []

def fork_in_write(at, in_child):
    # A sys.stdout that forks once, inside the write for which at(number of the write, text) holds;
    # the child runs in_child() there, with a silent sys.stdout, and leaves the write as it does.
    class Forking(Silent):
        writes = 0
        def write(self, text):
            Forking.writes += 1
            if children or not at(Forking.writes, text):
                return
            pid = os.fork()
            if pid:
                children.append(pid)
                return
            sys.stdout = Silent()
            in_child()
    return Forking()

def solve_and_wait_for_children(m):
    # Solves m on a thread of its own, then reports how the children that its writes made ended.
    solver = threading.Thread(target=m.solve)
    solver.start()
    solver.join()
    sys.stdout = sys.__stdout__
    report("STATUS", *[wait_for(pid) for pid in children])
""" % (HERE, EXAMPLES)


# From the conversion of the model to the tree: RC201 runs past its TimeLimit of 5 s.
@pytest.mark.parametrize("moment", [0.05, 0.4, 1.5, 3.0])
def test_a_child_forked_while_a_thread_solves_solves_that_model_afresh(moment, run_python):
    # The child finds no trace of the parent's running solve in the model, solves it with a
    # TimeLimit of its own, solves another model to its published optimum, and ends normally (its
    # exit hooks run). Before, its solve destroyed the parent's driver, joining threads the child
    # does not have ("std::system_error: Invalid argument"), or it hung at its exit.
    result = run_python(PRELUDE + """
m = solomon("RC201", 5)
sys.stdout = Silent()
solver = threading.Thread(target=m.solve)
solver.start()
time.sleep(%r)
pid = os.fork()
if pid == 0:
    before = m.getNumSolutions()
    m.setParam("TimeLimit", 2)
    found = m.solve()
    other = solomon("R103", 5)
    optimal = other.solve() and abs(other.getSolution().cost - published_optimum("R103", 25)) < 1e-3
    report("CHILD", before, found == (m.getNumSolutions() > 0), consistent(m), optimal, small_solved())
    sys.exit(0)
status = wait_for(pid)
solver.join()
report("PARENT", status, consistent(m))
""" % moment, timeout=240)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "CHILD 0 True True True True\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]
    assert "PARENT 0 True\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]


# The write at which the child is made (the first lines come from the conversion, the later ones
# from the root's column generation), and how the child leaves the write: sys.exit(7) inside it, or
# by returning to the console thread, which serves its parent's solve.
@pytest.mark.parametrize("write, leaving", [(1, "exit"), (3, "return"), (8, "exit"), (20, "return")])
def test_a_child_forked_inside_a_console_write_ends_when_the_write_ends(write, leaving, run_python):
    # Inside the write the child solves the model its parent is solving, from the model's own data,
    # and another model. It has nothing to go back to after the write (the console thread that
    # called it serves the parent's solve): sys.exit(7) inside the write ends it with status 7 and
    # its exit hooks run, and a write that returns ends it with status 1 and a line that says why.
    # Before, the child went back and waited for its parent's threads for ever.
    result = run_python(PRELUDE + """
m = solomon("RC201", 5)
m.setParam("Master_PrintFreqency", 1)

def in_child():
    m.setParam("TimeLimit", 1)
    report("CHILD", m.solve() == (m.getNumSolutions() > 0), consistent(m), small_solved())
    atexit.register(report, "HOOK")
    if %r == "exit":
        sys.exit(7)

sys.stdout = fork_in_write(lambda number, text: number == %d, in_child)
solve_and_wait_for_children(m)
""" % (leaving, write), timeout=240)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "CHILD True True True\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]
    if leaving == "exit":
        assert "HOOK\nSTATUS 7\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]
    else:
        assert "STATUS 1\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]
        assert "has nothing to go back to after that call" in result.stderr


# An exit hook that the program registered before its first solve runs after zerbin's own; one
# registered once the solve has begun runs before it, unless zerbin's is moved to run first.
@pytest.mark.parametrize("registered", ["before the first solve", "after the solve began"])
@pytest.mark.parametrize("action", ["read", "solve again", "solve another"])
def test_an_exit_hook_calls_zerbin_while_a_daemon_thread_solves(registered, action, run_python):
    # The main thread ends while a daemon thread solves with a TimeLimit of 300 s: the solve is
    # stopped as the program begins to end, and the hook reads the stopped solve's solutions,
    # solves that model again or solves another; then the program ends. Before, a hook registered
    # before the first solve waited for ever (the stopped solve's thread kept the model's turn), and
    # one registered after waited out the TimeLimit.
    result = run_python(PRELUDE + """
m = cover(300)

def hook():
    if %(action)r == "read":
        done = consistent(m)
    elif %(action)r == "solve again":
        m.setParam("TimeLimit", 1)
        done = m.solve() == (m.getNumSolutions() > 0) and consistent(m)
    else:
        done = small_solved()
    report("HOOK", done)

if %(registered)r == "before the first solve":
    atexit.register(hook)
began = threading.Event()
class Started(Silent):
    def write(self, text):
        began.set()
sys.stdout = Started()
threading.Thread(target=m.solve, daemon=True).start()
began.wait()
time.sleep(0.3)
if %(registered)r == "after the solve began":
    atexit.register(hook)
""" % dict(action=action, registered=registered), timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "HOOK True\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]


def test_a_child_starts_with_none_of_the_label_memory_that_its_parents_solve_holds(run_python):
    # The parent's solve of the cover holds its master LP's charge (about 1 MB) when the child is
    # made, inside the write of the solve's first node line. The child sets a budget of 256 KB,
    # ample for a small model (a few KB) and far less than that charge, and solves a small model.
    # Before, the child inherited the charge, which nothing in it would ever return: MemoryError.
    result = run_python(PRELUDE + """
def in_child():
    os.environ["ZERBIN_LABEL_MEMORY_LIMIT"] = str(256 << 10)
    try:
        report("CHILD", small_solved())
    except MemoryError as error:
        report("CHILD", error)
    os._exit(0)

sys.stdout = fork_in_write(lambda number, text: text.startswith("Node 0(0)"), in_child)
solve_and_wait_for_children(cover(3))
""", timeout=240)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "CHILD True\nSTATUS 0\n" in result.stdout, result.stdout[-2000:] + result.stderr[-2000:]
