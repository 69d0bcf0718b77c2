"""A solve that SIGTERM ends (what `timeout` and batch schedulers send; no handler runs, the process
just ends): its log file holds every line that its console showed, in order. The log file once lagged
by up to 8 KiB of lines, and a short solve's log stayed empty. Each case runs in a child with a
timeout; the signal waits for a given number of console lines, never for a time."""

import os
import re
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

from child_python import EXAMPLES, child_env

HERE = os.path.dirname(os.path.abspath(__file__))

# Solomon's RC101 with 25 customers and every progress line (some 860 over a couple of seconds).
CHILD = """
import sys
sys.path[:0] = [%r, %r]
from solomon_data import instance_path
from vrptw import build_model, read_solomon
m = build_model(read_solomon(instance_path("RC101"), 25)).model
m.setParam("NumThreads", 2)
m.setParam("TimeLimit", 60)
m.setParam("Master_PrintOnlyRoot", False)
m.setParam("PrimalHeu_DivePrintFreqency", 1)
m.solve()
""" % (HERE, EXAMPLES)


@pytest.mark.parametrize("lines", [1, 12, 200])
def test_the_log_file_keeps_up_with_the_console_until_sigterm(tmp_path, lines):
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(CHILD)], cwd=tmp_path, env=child_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Only a broken build gets near this: a sound one shows the lines within seconds.
    stopper = threading.Timer(120, child.kill)
    stopper.start()
    try:
        console = []
        for line in child.stdout:
            console.append(line.rstrip("\n"))
            if len(console) == lines:
                break
        assert len(console) == lines, "the solve ended first:\n" + "\n".join(console)
        child.send_signal(signal.SIGTERM)
        out, _ = child.communicate()
    finally:
        stopper.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == -signal.SIGTERM
    console += out.splitlines()
    logged = [re.sub(r"^\[[^\]]*\] \[[a-z]+\] ", "", line)
              for line in (tmp_path / "logs" / "zerbin.log").read_text().splitlines()]
    assert logged[:len(console)] == console
