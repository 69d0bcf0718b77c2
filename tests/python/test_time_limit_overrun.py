"""A solve ends near its TimeLimit also when the time goes to work outside pricing: strong branching
solves LP clones on the second pool, the dive evaluates candidates before the master looks at the
clock again, and the search for paths that pricing hides prices graph models itself. On C208 (25
customers) those ran past a 5 s limit by well over a second. A path of a hundred thousand edges
turned into its column in time quadratic in its length, seconds past the limit. Each solve runs in a
child interpreter so that its timing is its own and a hang fails the test instead of the suite."""

import os
import subprocess
import sys
import textwrap

import pytest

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

# K integer variables of cost 1, each in a lazy row x_k + s >= 2 on one trivial subproblem s: the
# rows enter the LP together once separation finds them violated. Each row's entries were found by
# a scan of every LP column, seconds past the limit at this size.
LAZY_ROWS = child_script("""
    import zerbin
    model = zerbin.Model()
    g = model.addGraph([0.0], [(0, 1)])
    s = model.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "I")
    for _ in range(int(sys.argv[2])):
        x = model.addVariable(1.0, 0.0, float("inf"), "I")
        model.addConstraint([(1.0, x), (1.0, s)], zerbin.Constraint.Sense.GreaterEqual, 2.0, True)
""")
# What the rows' entries took, where the solve ran several seconds past the limit; what is left
# is one LP solve and the check of the solution, which grow with the rows too.
LAZY_ROWS_OVERRUN = 2.5


def solve_seconds(script, *arguments, cwd, time_limit):
    done = subprocess.run([sys.executable, "-c", script, *map(str, arguments)], cwd=cwd, env=child_env(),
                          capture_output=True, text=True, timeout=10 * time_limit + 60)
    assert done.returncode == 0, done.stderr
    return float(next(line for line in done.stdout.splitlines() if line.startswith("SECONDS")).split()[1])


# The margin a loaded two-core machine needs past the limit: setting up the chain's label stores
# (which now allocate nothing until a label arrives) is not cut short, and a pricing call is cut
# only every few thousand labels. The quadratic column building ran more than three seconds past.
LONG_CHAIN_OVERRUN = 1.5


@pytest.mark.parametrize("script, arguments, time_limit, overrun", [
    (SOLOMON, (EXAMPLES, instance_path("C208")), TIME_LIMIT, ALLOWED_OVERRUN),
    (LONG_CHAIN, (HERE, 120_000), 2, LONG_CHAIN_OVERRUN),
    (LAZY_ROWS, (HERE, 20_000), 1, LAZY_ROWS_OVERRUN),
], ids=["branching work", "long path", "many lazy rows"])
def test_a_solve_ends_near_its_time_limit(tmp_path, script, arguments, time_limit, overrun):
    seconds = solve_seconds(script, *arguments, time_limit, cwd=tmp_path, time_limit=time_limit)
    assert seconds <= time_limit + overrun
