"""Process-level faults, each run in a child interpreter: a crash there must end the child, never
the test run, and a loop there must hit the timeout."""

import ctypes
import os
import re
import signal
import subprocess
import sys
import textwrap

import pytest

from child_python import EXAMPLES, ROOM_FOR_STACKS, child_env, fixed_thread_stacks
from solomon_data import instance_path

PRELUDE = """
import zerbin
def small_model():
    m = zerbin.Model()
    g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    return m
"""


def run_child(body, tmp_path, preexec_fn=None, timeout=120):
    """Runs the script in a child interpreter; stdout and stderr go to files, so that a child that
    writes without end fills neither memory nor a pipe."""
    env = child_env()
    out_path, err_path = tmp_path / "stdout", tmp_path / "stderr"
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        try:
            process = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], stdout=out,
                                     stderr=err, env=env, cwd=tmp_path, timeout=timeout, preexec_fn=preexec_fn)
            returncode = process.returncode
        except subprocess.TimeoutExpired:
            returncode = None
    read = lambda path: path.read_bytes()[:1 << 16].decode(errors="replace")
    return returncode, read(out_path), read(err_path)


def test_segfault_beside_faulthandler_reports_once_and_dies(tmp_path):
    # Python's fault handler, enabled between two solves, saves zerbin's handler as the one it chains
    # to, while the second solve makes it the one zerbin chains to.
    returncode, out, err = run_child("""
        import ctypes, faulthandler
        m = small_model()
        m.solve()
        faulthandler.enable()
        m.solve()
        ctypes.string_at(0)
    """, tmp_path, timeout=60)
    assert returncode == -signal.SIGSEGV, (returncode, err[-2000:])
    assert out.count("Segmentation violation") == 1
    assert err.count("Fatal Python error: Segmentation fault") == 1


def test_segfault_without_other_handler_reports_once_and_dies(tmp_path):
    returncode, out, _ = run_child("""
        import ctypes
        m = small_model()
        m.solve()
        m.solve()
        ctypes.string_at(0)
    """, tmp_path, timeout=60)
    assert returncode == -signal.SIGSEGV
    assert out.count("Segmentation violation") == 1


def test_too_many_threads_is_an_error_and_the_model_stays_usable(tmp_path):
    # A worker thread of the pools starts and the next finds no room for its stack: the workers that
    # started are joined, the solve reports the count it was asked for, and the next solve runs.
    returncode, out, err = run_child(ROOM_FOR_STACKS + textwrap.dedent("""
        m = small_model()
        m.setParam("NumThreads", 1000)
        try:
            with_room_for_stacks(2.5, m.solve)
            print("no error")
        except RuntimeError as e:
            print("RuntimeError:", e)
        m.setParam("NumThreads", 2)
        assert m.solve() is True
        print("cost", m.getSolution().cost)
    """), tmp_path, preexec_fn=fixed_thread_stacks)
    assert returncode == 0, (returncode, err[-2000:])
    assert re.search(r"^RuntimeError: Cannot start 1000 worker threads \(NumThreads\): only [0-9]+ could be started",
                     out, re.M)
    assert "cost 3.0" in out


# A solve that logs a status line per branch-and-bound node for many seconds.
LONG_SOLVE = """
import sys
sys.path.insert(0, sys.argv[1])
from vrptw import build_model, read_solomon
built = build_model(read_solomon(sys.argv[2], 25))
built.model.setParam("NumThreads", 2)
built.model.setParam("TimeLimit", 120)
built.model.solve()
"""
STAMPED = re.compile(r"\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[\w+\] (.*)")


def crash_and_read(folder, lines_before_kill, send_crash):
    """Runs the long solve in folder, has send_crash(child) send it SIGSEGV once the console showed
    lines_before_kill lines, and returns the console's lines and the texts of the log's lines. The
    child must die of the signal, and both the console and the log end with the crash text."""
    child = subprocess.Popen([sys.executable, "-c", LONG_SOLVE, EXAMPLES, instance_path("RC103")],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=child_env(), cwd=folder)
    try:
        console = [child.stdout.readline() for _ in range(lines_before_kill)]
        send_crash(child)
        console += child.stdout.readlines()
        returncode = child.wait(timeout=60)
    finally:
        child.kill()
        child.stdout.close()
    console = [line.decode().rstrip("\n") for line in console]
    assert returncode == -signal.SIGSEGV
    assert len(console) >= lines_before_kill and console[-1] == "Segmentation violation", console[-3:]

    # Every line stamped and whole, and the crash text on a line of its own.
    log = (folder / "logs" / "zerbin.log").read_text().split("\n")
    assert log[-2:] == ["Segmentation violation", ""], log[-3:]
    texts = []
    for line in log[:-2]:
        stamped = STAMPED.fullmatch(line)
        assert stamped, line
        texts.append(stamped.group(1))
    return console, texts


# Killed after the first lines (the log file's buffer has never been written out) and after enough
# lines to have filled it more than once.
@pytest.mark.parametrize("lines_before_kill", [3, 60])
def test_a_solve_killed_by_a_signal_keeps_every_line_of_its_log(tmp_path, lines_before_kill):
    console, texts = crash_and_read(tmp_path, lines_before_kill, lambda child: child.send_signal(signal.SIGSEGV))
    # Every line up to the crash text, in order.
    assert texts == console[:-1]


def thread_ids(pid, name):
    """The kernel's ids of the child's threads of that name."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                if comm.read().strip() == name:
                    found.append(int(task))
        except OSError:
            pass
    return found


def send_to_thread(pid, tid, sig):
    tgkill = 234  # x86_64 system call number
    assert ctypes.CDLL(None, use_errno=True).syscall(tgkill, pid, tid, int(sig)) == 0


# A signal that lands on the logger's worker (between the console and the file of one line, or while
# it holds the file's buffer) or on a pool worker (while the logger's worker is at the buffer) must
# still leave every line the console showed in the file, in order, with the crash text after them.
# Each case is run a few times at different points of the solve's log.
@pytest.mark.parametrize("thread", ["zerbin-log", "zerbin-worker"])
def test_a_crash_on_any_thread_keeps_every_console_line_in_the_log(tmp_path, thread):
    def send_to_worker(child):
        targets = thread_ids(child.pid, thread)
        assert targets, thread
        send_to_thread(child.pid, targets[-1], signal.SIGSEGV)

    for run, lines_before_kill in enumerate([4, 9, 17, 30, 45, 60]):
        folder = tmp_path / str(run)
        folder.mkdir()
        console, texts = crash_and_read(folder, lines_before_kill, send_to_worker)
        # Lines logged after the signal may reach the console after the crash text; every line
        # before it is in the file, in order.
        shown = console[:console.index("Segmentation violation")]
        assert texts[:len(shown)] == shown, (run, lines_before_kill)
