"""Searches whose depth is the length of a walk or the size of a flow keep their own stack: the split of
an integral flow into walks as long as the graph runs in a child interpreter whose stack is far below
one frame per edge (a search that recursed per edge crashed it with SIGSEGV). Oracle: the ladder's
optimum is that of the binary-loops model (brute force over walks, test_integral_flows.py), since
the ladder's steps cost and consume nothing and its bridges cost more than any walk."""

import os
import resource

import pytest

from deep_models import LADDER_OPTIMUM

HERE = os.path.dirname(os.path.abspath(__file__))
# The interpreter and the solve need far less; a search that recursed once per edge of these walks
# needed about twice as much for the ladder below.
STACK_BYTES = 512 << 10
LADDER_STEPS = 5000


def small_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (STACK_BYTES, STACK_BYTES))


def test_walks_as_long_as_the_graph_split_on_a_small_stack(run_python):
    done = run_python(f"""
        import sys
        sys.path.insert(0, {HERE!r})
        from deep_models import ladder_model
        m = ladder_model({LADDER_STEPS})
        m.setParam("NumThreads", 2)
        assert m.solve()
        print("COST", m.getSolution().cost)
        print("LONGEST", max(len(p.edges) for p in m.getSolution().paths))
    """, preexec_fn=small_stack)
    assert done.returncode == 0, done.stderr[-2000:]
    values = dict(line.split() for line in done.stdout.splitlines() if line.startswith(("COST", "LONGEST")))
    assert float(values["COST"]) == pytest.approx(LADDER_OPTIMUM)
    assert int(values["LONGEST"]) > LADDER_STEPS
