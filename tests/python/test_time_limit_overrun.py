"""A solve ends near its TimeLimit also when the time goes to work outside pricing: strong branching
solves LP clones on the second pool, the dive evaluates candidates before the master looks at the
clock again, and the search for paths that pricing hides prices graph models itself. On C208 (25
customers) those ran past a 5 s limit by well over a second. The solve runs in a child interpreter
so that its timing is its own and a hang fails the test instead of the suite."""

import subprocess
import sys
import textwrap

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


def test_a_solve_with_branching_work_ends_near_its_time_limit(tmp_path):
    done = subprocess.run([sys.executable, "-c", CHILD, EXAMPLES, instance_path("C208"), str(TIME_LIMIT)],
                          cwd=tmp_path, env=child_env(), capture_output=True, text=True, timeout=10 * TIME_LIMIT)
    assert done.returncode == 0, done.stderr
    seconds = float(next(line for line in done.stdout.splitlines() if line.startswith("SECONDS")).split()[1])
    assert seconds <= TIME_LIMIT + ALLOWED_OVERRUN
