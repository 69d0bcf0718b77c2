"""A solve ends near its TimeLimit also when the time goes to work outside pricing: strong branching
solves LP clones on the second pool, the dive evaluates candidates before the master looks at the
clock again, and the search for paths that pricing hides prices graph models itself. On C208 (25
customers) those ran past a 5 s limit by well over a second. A path of a hundred thousand edges
turned into its column in time quadratic in its length, seconds past the limit. Each solve runs in a
child interpreter so that its timing is its own and a hang fails the test instead of the suite."""

import subprocess
import sys
import textwrap

import pytest

from child_python import EXAMPLES, child_env
from solomon_data import instance_path

TIME_LIMIT = 5
# Pricing looks at the clock every few thousand labels and an LP solve of this size takes a few
# milliseconds: what is left past the limit is writing the end of the log.
ALLOWED_OVERRUN = 0.75

CHILD = textwrap.dedent("""
    import sys, time
    sys.path.insert(0, sys.argv[1])
    from vrptw import build_model, read_solomon
    built = build_model(read_solomon(sys.argv[2], 25))
    built.model.setParam("NumThreads", 2)
    built.model.setParam("TimeLimit", int(sys.argv[3]))
    start = time.perf_counter()
    built.model.solve()
    print("SECONDS", time.perf_counter() - start, flush=True)
""")


# One subproblem on a chain of N edges with two resources and one row on the middle vertex: its only
# path has N edges. At the size below pricing finds it within the limit, and its column came seconds
# after.
LONG_CHAIN = textwrap.dedent("""
    import sys, time, zerbin
    n, time_limit = int(sys.argv[1]), int(sys.argv[2])
    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", time_limit)
    load = ("V", [1] * (n + 1), "G", 2 * n)
    time_use = ("E", [1] * n, "V", [0] * (n + 1), [10 * n] * (n + 1))
    g = m.addGraph([1.0] * n, [(v, v + 1) for v in range(n)], [load, time_use])
    m.addSubproblem(g, 0, n, 0.0, 0.0, 1.0, "I")
    m += g.vertices[n // 2] == 1
    start = time.perf_counter()
    m.solve()
    print("SECONDS", time.perf_counter() - start, flush=True)
""")


def solve_seconds(script, *arguments, cwd, time_limit):
    done = subprocess.run([sys.executable, "-c", script, *map(str, arguments)], cwd=cwd, env=child_env(),
                          capture_output=True, text=True, timeout=10 * time_limit + 60)
    assert done.returncode == 0, done.stderr
    return float(next(line for line in done.stdout.splitlines() if line.startswith("SECONDS")).split()[1])


@pytest.mark.parametrize("script, arguments, time_limit", [
    (CHILD, (EXAMPLES, instance_path("C208")), TIME_LIMIT),
    (LONG_CHAIN, (120_000,), 2),
], ids=["branching work", "long path"])
def test_a_solve_ends_near_its_time_limit(tmp_path, script, arguments, time_limit):
    seconds = solve_seconds(script, *arguments, time_limit, cwd=tmp_path, time_limit=time_limit)
    assert seconds <= time_limit + ALLOWED_OVERRUN
