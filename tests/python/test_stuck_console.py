"""A console that takes lines slowly or not at all: a pipe that nobody reads (standard output itself,
or a Python file on it), a write() that never returns, a write and a flush of 1.5 s each. solve()
still returns about a second after its TimeLimit, Ctrl-C ends it while it waits for the stream, a
later solve on the same stuck stream keeps its bound too, the program exits, and the search goes on
while lines wait for the stream. Each case runs in a child interpreter whose standard output is a
pipe that the test fills before the child starts and never reads while the child runs (the child
reports on its standard error); a hang is caught by the timeout, and the bounds checked are the
README's with seconds to spare."""

import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from child_python import EXAMPLES, child_env

HERE = os.path.dirname(os.path.abspath(__file__))

# How much later than the README's bound (a second after the TimeLimit) a case may see solve()
# return: time for a busy machine, far short of never.
SPARE = 5.0

PRELUDE = """
import os, sys, threading, time
sys.path[:0] = [%r, %r]
import zerbin

def report(*words):
    os.write(2, (" ".join(str(word) for word in words) + "\\n").encode())

def small_model(limit):
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    if limit is not None:
        m.setParam("TimeLimit", limit)
    return m

class NeverReturns:
    def write(self, text):
        threading.Event().wait()
    def flush(self):
        pass
""" % (HERE, EXAMPLES)


def full_pipe():
    """A pipe whose buffer is full: every write to it blocks until someone reads."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    chunk = b"." * 65536
    try:
        while True:
            os.write(write_end, chunk)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(write_end, b".")
    except BlockingIOError:
        pass
    # The child's descriptor blocks, as a program's standard output does.
    os.set_blocking(write_end, True)
    return read_end, write_end


def run_on_full_pipe(script, tmp_path, timeout=90, interrupt=False):
    """Runs the script with a full pipe as its standard output; returns its exit status (None if it
    did not end within `timeout`) and its standard error. With `interrupt`, the child is sent SIGINT
    once its solve has logged its last line (the log file is complete when the solve's work is
    done); the time the signal was sent is reported as a line "SENT <monotonic time>"."""
    log = tmp_path / "logs" / "zerbin.log"
    read_end, write_end = full_pipe()
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(PRELUDE + script)], stdout=write_end,
                             stderr=subprocess.PIPE, env=child_env(), cwd=tmp_path)
    os.close(write_end)
    err = b""
    deadline = time.monotonic() + timeout
    try:
        while child.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([child.stderr], [], [], 0.1)
            if ready:
                err += os.read(child.stderr.fileno(), 65536)
            if interrupt and log.exists() and "Total time:" in log.read_text():
                child.send_signal(signal.SIGINT)
                err += ("SENT %r\n" % time.monotonic()).encode()
                interrupt = False
        returncode = child.poll()
        err += child.stderr.read() if returncode is not None else b""
    finally:
        child.kill()
        child.wait()
        child.stderr.close()
        os.close(read_end)
    return returncode, err.decode(errors="replace")


# Where the lines go: the process's standard output itself, a Python file object on it, or a stream
# whose write never returns; the solve on the main thread or on another one. Two solves in a row:
# the second finds the stream still stuck by the first.
STREAMS = {
    "descriptor": "pass",
    "python file": "sys.stdout = open(1, 'w', closefd=False)",
    "write never returns": "sys.stdout = NeverReturns()",
}


@pytest.mark.parametrize("on_thread", [False, True], ids=["main thread", "worker thread"])
@pytest.mark.parametrize("stream", sorted(STREAMS))
def test_a_stream_that_takes_nothing_keeps_the_time_limit(tmp_path, stream, on_thread):
    returncode, err = run_on_full_pipe("""
%s
def solve_twice():
    for _ in range(2):
        m = small_model(2)
        began = time.monotonic()
        found = m.solve()
        report("TOOK", time.monotonic() - began, found)
if %r:
    worker = threading.Thread(target=solve_twice)
    worker.start()
    worker.join()
else:
    solve_twice()
# The program lets go of its stuck stream; its end does not wait for the console.
sys.stdout = sys.__stdout__
report("DONE")
""" % (STREAMS[stream], on_thread), tmp_path)
    assert returncode == 0, err[-3000:]
    took = [float(t) for t in re.findall(r"^TOOK (\S+) True$", err, re.M)]
    assert len(took) == 2 and "DONE" in err, err[-3000:]
    assert max(took) < 2 + 1 + SPARE, took


@pytest.mark.parametrize("stream", ["descriptor", "write never returns"])
def test_ctrl_c_ends_a_solve_that_waits_for_its_stream(tmp_path, stream):
    # No TimeLimit: the solve's work is done at once, and solve() waits for the stream until Ctrl-C,
    # which ends the wait within about a second and raises KeyboardInterrupt as ever.
    returncode, err = run_on_full_pipe("""
import signal
signal.signal(signal.SIGINT, signal.default_int_handler)
%s
m = small_model(None)
try:
    m.solve()
    report("RETURNED")
except KeyboardInterrupt:
    report("INTERRUPTED", time.monotonic(), m.getNumSolutions())
sys.stdout = sys.__stdout__
""" % STREAMS[stream], tmp_path, interrupt=True)
    assert returncode == 0, err[-3000:]
    sent = float(re.search(r"^SENT (\S+)$", err, re.M).group(1))
    interrupted = re.search(r"^INTERRUPTED (\S+) (\d+)$", err, re.M)
    assert interrupted, err[-3000:]
    assert float(interrupted.group(1)) - sent < 1 + SPARE
    assert int(interrupted.group(2)) == 1


def test_a_crash_with_a_full_standard_output_still_ends_the_process(tmp_path):
    # The crash handler's line finds no room: the process still dies of its signal.
    returncode, err = run_on_full_pipe("""
import ctypes
small_model(1).solve()
report("SOLVED")
ctypes.string_at(0)
""", tmp_path)
    assert "SOLVED" in err and returncode == -signal.SIGSEGV, (returncode, err[-3000:])


def test_a_solving_thread_ended_by_force_leaves_the_program_able_to_solve_and_exit(tmp_path):
    # The solving thread is cancelled (its stack unwound by force) while it waits for a stream that
    # never returns. Before, a way out of the solve skipped its end, and the program's end waited for
    # that solve for ever.
    returncode, err = run_on_full_pipe("""
import contextlib, ctypes, io
m = small_model(None)
def solve():
    with contextlib.redirect_stdout(NeverReturns()):
        m.solve()
solver = threading.Thread(target=solve, daemon=True)
solver.start()
time.sleep(1.0)
libc = ctypes.CDLL(None)
libc.pthread_cancel.argtypes = [ctypes.c_ulong]
assert libc.pthread_cancel(solver.ident) == 0
time.sleep(1.0)
captured = io.StringIO()
with contextlib.redirect_stdout(captured):
    found = small_model(None).solve()
report("LATER", found, "Solve ended: optimal" in captured.getvalue())
""", tmp_path, timeout=60)
    assert returncode == 0, err[-3000:]
    assert "LATER True True" in err


SOLVE_RC = """
import vrptw
from solomon_data import instance_path
def rc(name, limit):
    m = vrptw.build_model(vrptw.read_solomon(instance_path(name, 25))).model
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", limit)
    return m

class Slow:
    def __init__(self, pause):
        self.pause = pause
        self.lines = []
    def write(self, text):
        time.sleep(self.pause)
        self.lines.append(text)
    def flush(self):
        time.sleep(self.pause)
"""


def run_python_child(script, tmp_path, timeout):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(PRELUDE + SOLVE_RC + script)], capture_output=True,
                          text=True, env=child_env(), cwd=tmp_path, timeout=timeout)


# Alone: the bound on solve()'s return is a wall-clock one.
@pytest.mark.alone
def test_a_slow_stream_costs_solve_a_second_past_its_time_limit(tmp_path):
    # Writes and flushes of 1.5 s at TimeLimit 1 (RC201 runs far longer): solve() returns about a
    # second after the limit, not after the stream's calls (before: 5 s past it); the line that
    # points to the log file reaches the stream once it has taken the line it was given, last.
    result = run_python_child("""
stream = Slow(1.5)
m = rc("RC201", 1)
sys.stdout = stream
began = time.monotonic()
m.solve()
took = time.monotonic() - began
sys.stdout = sys.__stdout__
for _ in range(200):
    if stream.lines and stream.lines[-1].startswith("Console:"):
        break
    time.sleep(0.1)
print("TOOK", took, flush=True)
print("LAST", stream.lines[-1], flush=True)
""", tmp_path, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    took = float(re.search(r"TOOK (\S+)", result.stdout).group(1))
    assert took < 1 + 1 + 1.5, took
    assert re.search(r"^LAST Console: \d+ more lines of this solve are in logs/zerbin.log", result.stdout, re.M), \
        result.stdout


# Alone: whether a solution is found within the TimeLimit depends on the processors the solve gets.
@pytest.mark.alone
def test_the_search_goes_on_while_lines_wait_for_a_slow_stream(tmp_path):
    # R201 finds its first solution after about a second of search. With writes and flushes of
    # 0.1 s, the solving thread used to spend most of its time handing lines over: no solution
    # within 5 s (none within 12 s either).
    result = run_python_child("""
m = rc("R201", 5)
sys.stdout = Slow(0.1)
m.solve()
sys.stdout = sys.__stdout__
print("SOLUTIONS", m.getNumSolutions(), flush=True)
""", tmp_path, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert int(re.search(r"SOLUTIONS (\d+)", result.stdout).group(1)) >= 1, result.stdout
