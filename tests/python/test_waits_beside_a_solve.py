"""Waits beside a solve on another thread. Ctrl-C reaches a main thread that waits while another
thread solves at once, whatever it waits on (an Event, a queue, a thread's join, a lock), as in a
program without a solve, and the solve stops as interrupted and returns normally. A call of solve()
that waits for its turn while another thread solves counts the wait against its TimeLimit, and ends
the wait at Ctrl-C. Each case runs in a child with a timeout: the old faults were a main thread that
never woke up, which only the timeout ends, and a wait that took as long as the other solve."""

import re
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from child_python import SET_COVER, child_env

# A cover of 500 rows that runs far longer than any case waits, solved on a thread of its own; its
# lines go on to the parent through a stream that also notes the first node line (the solve runs).
PRELUDE = SET_COVER + """
import os, queue, random, signal, sys, threading, time
signal.signal(signal.SIGINT, signal.default_int_handler)

def cover(limit, seed=5):
    m = zerbin.Model()
    add_set_cover(m, random.Random(seed), 500, 2000)
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", limit)
    return m

started = threading.Event()

class Watch:
    def write(self, text):
        if "Node 0(0)" in text:
            started.set()
        sys.__stdout__.write(text)
        sys.__stdout__.flush()
        return len(text)
    def flush(self):
        pass

sys.stdout = Watch()

def send_sigint():
    os.kill(os.getpid(), signal.SIGINT)

def mark(*words):
    # One write: a solve's lines, from its own thread, may reach the stream meanwhile.
    sys.__stdout__.write(" ".join(str(word) for word in words) + "\\n")
    sys.__stdout__.flush()
"""

# The main thread waits in one of Python's blocking calls (one that only a signal ends) while a
# worker solves; SIGINT comes from the parent, or from a timer in the child, once the solve runs.
MAIN_WAITS = PRELUDE + """
wait, sender = sys.argv[1], sys.argv[2]
m = cover(60)
returned = []
solver = threading.Thread(target=lambda: returned.append(m.solve()))
never = threading.Event()
idle = threading.Thread(target=never.wait, daemon=True)
idle.start()
held = threading.Lock()
held.acquire()
waits = {"event": never.wait, "queue": queue.Queue().get, "join": idle.join, "lock": held.acquire}
solver.start()
sent = []
if sender in ("timer", "solver"):
    # A timer in the child sends the signal to the process, or to the solving thread itself.
    def arm():
        started.wait()
        sent.append(time.monotonic())
        if sender == "timer":
            threading.Timer(0.0, send_sigint).start()
        else:
            signal.pthread_kill(solver.ident, signal.SIGINT)
    threading.Thread(target=arm, daemon=True).start()
try:
    waits[wait]()
    outcome = "returned"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
caught = time.monotonic()
mark("CAUGHT", caught - sent[0] if sent else caught)
solver.join()
mark("OUTCOME", outcome, returned, m.getNumSolutions())
"""


def run_child(tmp_path, script, args, signal_from_parent):
    """Runs the script with args; when signal_from_parent, sends SIGINT once the child's solve shows
    its first node line. Returns the child's marked lines (by their first word) and its console lines
    of a solve that did not start, the monotonic time of the parent's signal, and its log file."""
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script), *args], cwd=tmp_path, env=child_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Only a broken build gets near this: a sound one ends within seconds of the signal.
    stopper = threading.Timer(150, child.kill)
    stopper.start()
    sent = None
    try:
        if signal_from_parent:
            seen = []
            for line in child.stdout:
                seen.append(line)
                if "Node 0(0)" in line:
                    break
            assert child.poll() is None, "the solve ended before the signal:\n" + "".join(seen)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
        out, err = child.communicate()
    finally:
        stopper.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err[-3000:]
    fields = {line.split()[0]: line.split(maxsplit=1)[1] for line in out.splitlines()
              if line.split()[:1] in (["OUTCOME"], ["CAUGHT"], ["RESULTS"], ["CALL"], ["FIRST"])}
    fields["UNSTARTED"] = [line for line in out.splitlines() if "did not start" in line]
    return fields, sent, (tmp_path / "logs" / "zerbin.log").read_text()


# A second is the promise ("at once"; plain Python takes milliseconds): generous for a loaded machine.
PROMPT = 2.0


@pytest.mark.parametrize("wait, sender", [
    ("event", "timer"), ("event", "parent"), ("queue", "parent"), ("join", "timer"), ("lock", "parent"),
    ("lock", "timer"),
    # Delivered to the solving thread, the signal is sent on to the main thread.
    ("event", "solver"),
])
def test_ctrl_c_reaches_a_main_thread_that_waits_while_another_thread_solves(tmp_path, wait, sender):
    fields, sent, log = run_child(tmp_path, MAIN_WAITS, [wait, sender], sender == "parent")
    assert re.fullmatch(r"KeyboardInterrupt \[(True|False)\] \d+", fields["OUTCOME"]), fields
    latency = float(fields["CAUGHT"]) - (sent if sent is not None else 0.0)
    assert 0.0 <= latency < PROMPT, latency
    # The solve stopped as interrupted, and its solve() returned normally.
    assert "Solve ended: stopped by an interrupt, " in log, log[-2000:]


# One thread solves; another call of solve() (on the main thread or on a thread of its own) waits for
# its turn. The signal comes once the waiting call has been inside solve() for a moment.
TURN_WAITS = PRELUDE + """
waiter_on_main = sys.argv[1] == "main"
first = cover(60)
second = cover(20, seed=6)
returned = []
solver = threading.Thread(target=lambda: returned.append(first.solve()))
solver.start()
started.wait()
results = []
done = threading.Event()

def wait_for_turn():
    try:
        results.append(second.solve())
    except KeyboardInterrupt:
        results.append("KeyboardInterrupt")
    done.set()

solve_line = wait_for_turn.__code__.co_firstlineno + 2

def send_once_waiting(ident):
    while True:
        frame = sys._current_frames().get(ident)
        if frame is not None and frame.f_code.co_name == "wait_for_turn" and frame.f_lineno == solve_line:
            break
        time.sleep(0.01)
    # Inside solve() by now, waiting for the turn: it starts no work while the first solve runs.
    time.sleep(0.5)
    send_sigint()

if waiter_on_main:
    threading.Thread(target=send_once_waiting, args=(threading.get_ident(),), daemon=True).start()
    wait_for_turn()
    main_got = "-"
else:
    waiter = threading.Thread(target=wait_for_turn)
    waiter.start()
    threading.Thread(target=send_once_waiting, args=(waiter.ident,), daemon=True).start()
    try:
        waiter.join()
        main_got = "nothing"
    except KeyboardInterrupt:
        main_got = "KeyboardInterrupt"
    # Not join(): Python 3.9 takes a thread whose join was interrupted for ended.
    done.wait()
solver.join()
mark("OUTCOME", results, main_got)
mark("RESULTS", returned, second.getNumSolutions())
"""


@pytest.mark.parametrize("waiter, outcome", [
    # On the main thread the waiting solve() raises KeyboardInterrupt, as a solve there does.
    ("main", "['KeyboardInterrupt'] -"),
    # On another thread it returns False, and the main thread gets its KeyboardInterrupt.
    ("thread", "[False] KeyboardInterrupt"),
])
def test_ctrl_c_ends_the_wait_for_another_solve(tmp_path, waiter, outcome):
    fields, _, log = run_child(tmp_path, TURN_WAITS, [waiter], False)
    assert fields["OUTCOME"] == outcome
    # The running solve returned normally; the waiting one found nothing.
    assert re.fullmatch(r"\[(True|False)\] 0", fields["RESULTS"]), fields
    # The waiting call did no work and says so on its console; the log file is the running solve's.
    assert fields["UNSTARTED"] == ["Solve ended: stopped by an interrupt while waiting for another thread's solve "
                                   "to end; this solve did not start"]
    assert "Solve ended: stopped by an interrupt, " in log, log[-2000:]
    assert "did not start" not in log
    assert re.search(r"Total time: [0-9.]+s", log)


# A call of solve() on the main thread while another thread solves: its TimeLimit counts from the
# call, the wait for its turn included.
TURN_LIMITS = PRELUDE + """
case = sys.argv[1]
first = cover(int(sys.argv[2]))
done = threading.Event()
returned = []
def solve_first():
    returned.append(first.solve())
    done.set()
solver = threading.Thread(target=solve_first)
if case == "passes":
    # Solved once before: the call that does not start leaves the model as it was.
    second = zerbin.Model()
    g = second.addGraph([1.0], [(0, 1)])
    second.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
    assert second.solve() and second.getNumSolutions() == 1
else:
    second = cover(60, seed=6)
second.setParam("TimeLimit", int(sys.argv[3]))
solver.start()
started.wait()
called = time.monotonic()
found = second.solve()
took = time.monotonic() - called
alive = solver.is_alive()
mark("CALL", found, "%.3f" % took, alive, second.getNumSolutions())
if alive:
    try:
        send_sigint()
        done.wait()
    except KeyboardInterrupt:
        done.wait()
mark("FIRST", returned)
"""


def test_a_call_whose_limit_passes_while_it_waits_returns_without_work(tmp_path):
    # The other solve runs for 30 s; this call's limit of 1 s passes while it waits.
    fields, _, log = run_child(tmp_path, TURN_LIMITS, ["passes", "30", "1"], False)
    found, took, other_running, solutions = fields["CALL"].split()
    assert (found, other_running, solutions) == ("False", "True", "1")
    # Not before its limit (a second's promise past it: generous, the wait asks every 0.02 s).
    assert 1.0 <= float(took) < 1.0 + PROMPT, took
    assert fields["UNSTARTED"] == ["Solve ended: stopped by TimeLimit while waiting for another thread's solve to "
                                   "end; this solve did not start"]
    assert re.fullmatch(r"\[(True|False)\]", fields["FIRST"]), fields
    assert "did not start" not in log


def test_a_call_that_gets_its_turn_has_what_is_left_of_its_limit(tmp_path):
    # The other solve ends by its limit of 5 s; this call of limit 6 s, made as that one runs, gets
    # its turn after some 4.7 s and ends 6 s after the call (and about a second for its last lines),
    # not 6 s after its turn came.
    fields, _, log = run_child(tmp_path, TURN_LIMITS, ["remains", "5", "6"], False)
    found, took, other_running, _ = fields["CALL"].split()
    assert other_running == "False"
    assert 6.0 <= float(took) < 6.0 + PROMPT, took
    assert fields["UNSTARTED"] == []
    # The second solve's own log: cut by its limit, its times counted from the call.
    assert "Solve ended: stopped by TimeLimit, " in log, log[-2000:]
    total = float(re.search(r"Total time: ([0-9.]+)s", log).group(1))
    assert 6.0 <= total < 6.0 + PROMPT, total
