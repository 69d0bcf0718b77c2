"""What a child interpreter of the tests needs: the zerbin under test on its import path, and where the
examples are."""

import os

import zerbin

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def child_env(**variables):
    """The environment for a child interpreter: this process's, with the folder of the zerbin under
    test put first on PYTHONPATH (what was there stays), and the given variables set."""
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(zerbin.__file__))
    env["PYTHONPATH"] = os.pathsep.join(p for p in [here, env.get("PYTHONPATH")] if p)
    env.update(variables)
    return env



# Threads that cannot start, made so by the child's own address space alone (never by the machine's
# load): a child started with `preexec_fn=fixed_thread_stacks` gives every thread a stack of
# THREAD_STACK bytes (the C library sizes them by the stack limit it finds at start-up), and
# `with_room_for_stacks(stacks, action)`, defined by ROOM_FOR_STACKS in the child, runs action() with
# room in its address space for that many more stacks (a fraction leaves room for the small
# allocations beside them), then lifts the limit again. A solve starts its log's thread and then its
# worker pools: with room for 2.5 stacks the log's thread and one worker start and the next cannot.
THREAD_STACK = 64 << 20


def fixed_thread_stacks():
    import resource
    resource.setrlimit(resource.RLIMIT_STACK, (THREAD_STACK, resource.getrlimit(resource.RLIMIT_STACK)[1]))


ROOM_FOR_STACKS = """
import resource
def with_room_for_stacks(stacks, action):
    with open("/proc/self/status") as status:
        in_use = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (in_use + int(stacks * %d), hard))
    try:
        return action()
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
""" % THREAD_STACK


# A set cover beside a one-edge graph whose Binary subproblem takes no path, for a child's script:
# `add_set_cover(m, rng, rows, columns)` adds `columns` Binary columns, each in 3..12 random rows at
# cost 1..30 plus its size, and the rows `>= 1`. Its root LP is long for HiGHS at a few thousand rows.
SET_COVER = """
import zerbin
def add_set_cover(m, rng, rows, columns):
    g = m.addGraph([1.0], [(0, 1)])
    m.addSubproblem(g, 0, 1, 0.0, 0.0, 1.0, "B")
    terms = [[] for _ in range(rows)]
    for _ in range(columns):
        size = rng.randint(3, 12)
        x = m.addVariable(float(rng.randint(1, 30) + size), 0.0, 1.0, "B")
        for r in rng.sample(range(rows), size):
            terms[r].append((1.0, x))
    for row in terms:
        m.addConstraint(row, zerbin.Constraint.Sense.GreaterEqual, 1.0)
"""


# The cover of 500 rows that runs far longer than any case waits, for a child's script: `cover(limit)`
# builds it (two workers, TimeLimit `limit`); sys.stdout = Silent() takes every line and shows none.
LONG_COVER = SET_COVER + """
import random
def cover(limit):
    m = zerbin.Model()
    add_set_cover(m, random.Random(5), 500, 2000)
    m.setParam("NumThreads", 2)
    m.setParam("TimeLimit", limit)
    return m

class Silent:
    def write(self, text):
        pass
    def flush(self):
        pass
"""


# A model whose best solution is known, for a child's script: `small_model()` needs one path from 0
# to 1 (cost 1 + 1) or its one variable (cost 1); the variable is the cheaper.
SMALL_MODEL = """
import zerbin
def small_model():
    m = zerbin.Model()
    g = m.addGraph([1.0], [(0, 1)])
    s = m.addSubproblem(g, 0, 1, 1.0, 0.0, 1.0, "B")
    v = m.addVariable(1.0, 0.0, 1.0, "B")
    m.addConstraint([(1.0, v), (1.0, s)], zerbin.Constraint.Sense.GreaterEqual, 1.0)
    return m
"""
