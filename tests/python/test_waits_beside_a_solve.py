"""Waits beside a solve on another thread. Ctrl-C reaches a main thread that waits while another
thread solves at once, whatever it waits on (an Event, a queue, a thread's join, a lock), as in a
program without a solve, and the solve stops as interrupted and returns normally. Each case runs in
a child with a timeout: the old fault was a main thread that never woke up, which only the timeout
ends."""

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
# worker solves; SIGINT comes from the parent or from a timer in the child once the solve runs.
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
if sender == "timer":
    def arm():
        started.wait()
        sent.append(time.monotonic())
        threading.Timer(0.0, send_sigint).start()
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
])
def test_ctrl_c_reaches_a_main_thread_that_waits_while_another_thread_solves(tmp_path, wait, sender):
    fields, sent, log = run_child(tmp_path, MAIN_WAITS, [wait, sender], sender == "parent")
    assert re.fullmatch(r"KeyboardInterrupt \[(True|False)\] \d+", fields["OUTCOME"]), fields
    latency = float(fields["CAUGHT"]) - (sent if sent is not None else 0.0)
    assert 0.0 <= latency < PROMPT, latency
    # The solve stopped as interrupted, and its solve() returned normally.
    assert "Solve ended: stopped by an interrupt, " in log, log[-2000:]
