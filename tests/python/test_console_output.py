"""The console lines of a solve reach sys.stdout where that is not the process's standard output
(contextlib.redirect_stdout, a notebook's cell, a capture): every line of the log file, in its order,
none lost, also when the solve raises, when sys.stdout refuses a line, and when Ctrl-C ends it. The
lines are handed over by the solve's console thread while the solve runs; a Python thread that gets
to run meanwhile waits for the solve's end before it touches the model, and the stream's own code
may not touch it at all."""

import contextlib
import io
import re
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import zerbin
from child_python import child_env

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

LOG_PREFIX = re.compile(r"^\[[^\]]*\] \[[a-z]+\] ")


def log_messages(path="logs/zerbin.log"):
    """The messages of the log file: its lines without their time stamp and level."""
    with open(path) as log:
        return [LOG_PREFIX.sub("", line) for line in log.read().splitlines()]


def routing_model(customers=6, vehicles=3):
    """A small VRP on a line of customers with a capacity: a root, a dive and a few nodes, with a
    column-generation table, node lines and dive lines."""
    m = zerbin.Model()
    n = customers
    edges = [(i, j) for i in range(n + 1) for j in range(1, n + 2) if i != j and not (i == 0 and j == n + 1)]
    costs = [float(abs(i - j) % 7 + 1 + (i * j) % 3) for i, j in edges]
    load = ("V", [0] + [2 + v % 3 for v in range(1, n + 1)] + [0], "G", 7)
    g = m.addGraph(costs, edges, [load])
    m.addSubproblem(g, 0, n + 1, 0.0, 0.0, float(vehicles), "I")
    vertices = g.vertices
    for v in range(1, n + 1):
        m += vertices[v] == 1
    m.setParam("NumThreads", 2)
    m.setParam("Master_PrintOnlyRoot", False)
    m.setParam("PrimalHeu_DivePrintFreqency", 1)
    return m


def test_redirect_stdout_captures_every_console_line_in_order(capfd):
    m = routing_model()
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        found = m.solve()
    assert found is True
    lines = captured.getvalue().split("\n")
    assert lines[-1] == ""  # every line ends with its line break
    assert lines[:-1] == log_messages()
    assert any(line.startswith("Solve ended: optimal (within MIPGap or MIPGapAbs), cost ") for line in lines)
    # Nothing reached the process's standard output.
    assert capfd.readouterr().out == ""


def test_a_solve_that_raises_hands_over_its_lines_first():
    m = zerbin.Model()
    g = m.addGraph([1.0, -1.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 0.0, 1.0, "I")
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured), pytest.raises(ValueError) as info:
        m.solve()
    assert captured.getvalue().split("\n")[:-1] == log_messages()
    assert captured.getvalue().endswith("Exception: " + str(info.value) + "\n")


class Recorder(io.TextIOBase):
    """A stream that keeps what it is given and runs `on_write(text)` first."""

    def __init__(self, on_write=None):
        self.text = []
        self.on_write = on_write

    def write(self, text):
        if self.on_write:
            self.on_write(text)
        self.text.append(text)
        return len(text)


def test_a_stream_that_refuses_a_line_sends_the_rest_to_standard_output_and_its_error_follows(capfd):
    m = routing_model()
    refused = []

    def refuse_the_fifth(text):
        if len(stream.text) == 4:
            refused.append(text)
            raise OSError("the stream is full")

    stream = Recorder(refuse_the_fifth)
    with contextlib.redirect_stdout(stream), pytest.raises(OSError, match="the stream is full"):
        m.solve()
    # The solve itself ended as usual: its solutions are readable.
    assert m.getNumSolutions() >= 1
    on_stdout = capfd.readouterr().out
    assert "".join(stream.text) + on_stdout == "".join(line + "\n" for line in log_messages())
    assert on_stdout.startswith(refused[0])


def test_the_solving_thread_cannot_change_the_model_from_the_stream():
    m = routing_model(customers=3)
    answers = []

    def meddle(text):
        if answers:
            return
        for call in (lambda: m.addVariable(1.0, 0.0, 1.0, "C"), m.getNumSolutions, m.solve,
                     lambda: zerbin.Model().solve()):
            try:
                call()
                answers.append("done")
            except RuntimeError as error:
                answers.append(str(error))

    with contextlib.redirect_stdout(Recorder(meddle)):
        assert m.solve() is True
    assert answers == [
        "The model cannot be changed or its solutions read while a solve runs on this thread (from code that "
        "receives its console lines); wait until solve() has returned"] * 2 + [
        "solve() cannot start while a solve runs on this thread (from code that receives its console lines); "
        "wait until solve() has returned"] * 2
    assert m.variables == []


def test_another_thread_waits_for_the_end_of_the_solve():
    # The stream sleeps, which lets the other thread run in the middle of the solve: its call on the
    # model waits until the solve has ended, and then reads that solve's solutions.
    m = routing_model()
    started = threading.Event()
    seen = []

    def read_the_model():
        if not started.wait(60):
            return
        seen.append(m.getNumSolutions())
        seen.append(m.getSolution().cost)

    reader = threading.Thread(target=read_the_model, daemon=True)
    reader.start()

    def pause(text):
        if not started.is_set():
            started.set()
            time.sleep(0.2)

    with contextlib.redirect_stdout(Recorder(pause)):
        found = m.solve()
    reader.join(timeout=60)
    assert not reader.is_alive()
    assert found and seen == [m.getNumSolutions(), m.getSolution().cost] and seen[0] >= 1


def test_standard_output_itself_gets_the_lines_after_what_python_printed(tmp_path):
    # Python's output to a pipe is buffered (PYTHONUNBUFFERED unset): what it printed before the
    # solve still comes out before the solver's lines.
    script = textwrap.dedent("""
        import zerbin
        m = zerbin.Model()
        g = m.addGraph([1.0], [(0, 1)])
        m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
        print("before the solve")
        m.solve()
        print("after the solve")
    """)
    env = child_env()
    env.pop("PYTHONUNBUFFERED", None)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, cwd=tmp_path,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "before the solve" and lines[-1] == "after the solve"
    assert lines[1].startswith("Zerbin Optimisation Solver")
