"""A solve ends near its TimeLimit also when the time goes to work outside pricing: strong branching
solves LP clones on the second pool, the dive evaluates candidates before the master looks at the
clock again, and the search for paths that pricing hides prices graph models itself. On C208 (25
customers) those ran past a 5 s limit by well over a second. A path of a hundred thousand edges
turned into its column in time quadratic in its length, seconds past the limit. Each solve runs in a
child interpreter so that its timing is its own and a hang fails the test instead of the suite.

Large master LPs (a set cover, many lazy rows, an unbounded relaxation) are judged by what the solve
says, never by its time: under a tiny TimeLimit it ends with the TimeLimit lines or with a right
answer, never with an error. That their LP solves and the rows' entry stop at the deadline is shown
deterministically by tests/cpp/bnp/DeadlineCutTest.cpp, which cuts the solve at every look at it."""

import os
import random
import subprocess
import sys
import textwrap

import pytest
import zerbin

from child_python import EXAMPLES, child_env
from solomon_data import instance_path

HERE = os.path.dirname(os.path.abspath(__file__))
TIME_LIMIT = 5
# Pricing looks at the clock every few thousand labels and an LP solve of this size takes a few
# milliseconds: what is left past the limit is writing the end of the log.
ALLOWED_OVERRUN = 0.75

def child_script(build):
    """A child interpreter's script: the given lines build `model` (sys.argv[1] is on the import path,
    sys.argv[2] is theirs); it is solved under the TimeLimit in the last argument, and the seconds
    that the solve took are printed."""
    return "\n".join(textwrap.dedent(part) for part in ("""
        import sys, time
        sys.path.insert(0, sys.argv[1])
    """, build, """
        model.setParam("NumThreads", 2)
        model.setParam("TimeLimit", int(sys.argv[-1]))
        start = time.perf_counter()
        model.solve()
        print("SECONDS", time.perf_counter() - start, flush=True)
    """))


SOLOMON = child_script("""
    from vrptw import build_model, read_solomon
    model = build_model(read_solomon(sys.argv[2], 25)).model
""")
# The chain's only path has N edges. At the size below pricing finds it within the limit, and its
# column came seconds after.
LONG_CHAIN = child_script("""
    from long_chain import long_chain_model
    model = long_chain_model(int(sys.argv[2]))
""")



def solve_seconds(script, *arguments, cwd, time_limit):
    done = subprocess.run([sys.executable, "-c", script, *map(str, arguments)], cwd=cwd, env=child_env(),
                          capture_output=True, text=True, timeout=10 * time_limit + 60)
    assert done.returncode == 0, done.stderr
    return float(next(line for line in done.stdout.splitlines() if line.startswith("SECONDS")).split()[1])


# The margin a loaded two-core machine needs past the limit: setting up the chain's label stores
# (which allocate nothing until a label arrives) is not cut short, and a pricing call is cut every
# few thousand labels or blocks of its join (on an idle machine it ends within 0.03 s of the limit).
# A step that builds the path's column quadratically, or a join that reads the deadline by its
# counted work alone, runs one to several seconds past.
LONG_CHAIN_OVERRUN = 1.5


@pytest.mark.alone  # the overrun is timed: the processors to itself
@pytest.mark.parametrize("script, arguments, time_limit, overrun", [
    (SOLOMON, (EXAMPLES, instance_path("C208")), TIME_LIMIT, ALLOWED_OVERRUN),
    (LONG_CHAIN, (HERE, 120_000), 2, LONG_CHAIN_OVERRUN),
], ids=["branching work", "long path"])
def test_a_solve_ends_near_its_time_limit(tmp_path, script, arguments, time_limit, overrun):
    seconds = solve_seconds(script, *arguments, time_limit, cwd=tmp_path, time_limit=time_limit)
    assert seconds <= time_limit + overrun


def set_cover(zerbin, n):
    """N rows sum >= 1 over 3N Binary variables of cost 1..100, each in 5 random rows, beside one
    fixed trivial path; with its rows as lists of variables."""
    rng = random.Random(n)
    m = zerbin.Model()
    g = m.addGraph([0.0], [(0, 1)])
    m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "I")
    rows = [[] for _ in range(n)]
    for _ in range(3 * n):
        x = m.addVariable(float(rng.randint(1, 100)), 0.0, 1.0, "B")
        for r in rng.sample(range(n), 5):
            rows[r].append(x)
    for row in rows:
        if row:
            m.addConstraint([(1.0, x) for x in row], zerbin.Constraint.Sense.GreaterEqual, 1.0)
    return m, [row for row in rows if row]


def many_lazy_rows(zerbin, k):
    """K Integer variables of cost 1, each in a lazy row x_k + s >= 2 with one trivial subproblem s
    in [0, 1]: the rows enter the LP together once separation finds them violated. Optimum K."""
    m = zerbin.Model()
    g = m.addGraph([0.0], [(0, 1)])
    s = m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
    for _ in range(k):
        x = m.addVariable(1.0, 0.0, float("inf"), "I")
        m.addConstraint([(1.0, x), (1.0, s)], zerbin.Constraint.Sense.GreaterEqual, 2.0, True)
    return m


def unbounded(zerbin, k):
    """K binaries in rows 2x_i + 2x_{i+1} + 2x_{i+2} == 2 beside an Integer variable of cost -1
    without bound: the relaxation is unbounded, and so is the model (every third binary at 1)."""
    m = zerbin.Model()
    g = m.addGraph([0.0], [(0, 1)])
    m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
    xs = [m.addVariable(0.0, 0.0, 1.0, "B") for _ in range(k)]
    for i in range(k - 2):
        m.addConstraint([(2.0, xs[i]), (2.0, xs[i + 1]), (2.0, xs[i + 2])], zerbin.Constraint.Sense.Equal, 2.0)
    m.addVariable(-1.0, 0.0, float("inf"), "I")
    return m


def stopped_lines(lines):
    """The log's TimeLimit lines; each is column generation's or the tree's."""
    stopped = [line for line in lines if "TimeLimit reached" in line]
    assert all(line.endswith(("Master: TimeLimit reached", "TreeManager: TimeLimit reached")) for line in stopped)
    return stopped


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("time_limit", [0, 1])
def test_a_large_set_cover_ends_at_a_tiny_time_limit_with_its_lines_or_a_cover(time_limit, log_lines):
    m, rows = set_cover(zerbin, 1000)
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", time_limit)
    found = m.solve()
    solution = m.getSolution() if found else None
    chosen = {vx.variable.id for vx in solution.variables if vx.x > 0.5} if found else set()
    del m, solution
    lines = log_lines()
    stopped = stopped_lines(lines)
    assert not [line for line in lines if "Exception" in line or "could not be solved" in line]
    if time_limit == 0:
        # No time at all: nothing is converted into a master, no node is solved.
        assert not found and len(stopped) == 1 and stopped[0].endswith("TreeManager: TimeLimit reached")
        assert not [line for line in lines if "Node " in line]
        return
    assert found or stopped
    # Any solution returned covers every row.
    assert not found or all(any(x.id in chosen for x in row) for row in rows)


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("build, size, answer", [
    (many_lazy_rows, 20_000, 20_000.0),
    (unbounded, 20_000, None),
], ids=["many lazy rows", "unbounded relaxation"])
def test_a_large_master_lp_ends_at_a_tiny_time_limit_with_its_lines_or_its_answer(build, size, answer, log_lines):
    m = build(zerbin, size)
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", 1)
    found = m.solve()
    cost = m.getSolution().cost if found else None
    del m
    lines = log_lines()
    stopped = stopped_lines(lines)
    assert not [line for line in lines if "Exception" in line or "could not be solved" in line]
    if stopped:
        # Stopped, without a verdict on the model.
        assert not [line for line in lines if "unbounded" in line and "Master:" in line]
    elif answer is None:
        # Finished within the limit: the master's verdict on the unbounded relaxation.
        assert [line for line in lines if "Master: the" in line and "unbounded" in line]
    else:
        assert found and cost == pytest.approx(answer)
