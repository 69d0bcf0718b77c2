"""A solve's threads (the two worker pools and the logger's writer) end when solve() returns, however
it ends; the solved model keeps its solutions readable and starts them again at its next solve. Each
check runs in a child interpreter, which counts the threads of its own process."""

import pytest

PRELUDE = """
import os
import zerbin

def thread_names():
    names = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open("/proc/self/task/%s/comm" % task) as comm:
                names.append(comm.read().strip())
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return names

def ours():
    # A re-solve hands its previous solve's data to a thread of its own ("zerbin-free"), which ends
    # once that data is freed: wait for it (a release that never ends fails the test at its timeout).
    import time
    while True:
        names = [name for name in thread_names() if name.startswith("zerbin-")]
        if "zerbin-free" not in names:
            return names
        time.sleep(0.01)

def small_model(threads):
    # Paths 0 -> 2: 0-1-2 costs 3, 0-2 costs 5; with the fixed variable of cost 1 the optimum is 4.
    m = zerbin.Model()
    m.setParam("NumThreads", threads)
    g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)])
    m.addVariable(1.0, 1.0, 1.0, "B")
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
    return m

def failing_model(threads):
    # The dual of the row is the huge cost of u, on vertex 0: an edge's reduced cost of 1e17, which
    # pricing refuses once the pools are running (no factor of at least 1 brings it within 2^53).
    m = zerbin.Model()
    m.setParam("NumThreads", threads)
    g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)], [("E", [1, 1, 1], "G", 2)])
    m.addSubproblem(g, 0, 2, 0.0, 0.0, 1.0, "C")
    u = m.addVariable(1e17, 0.0, 1.0, "C")
    m += g.vertices[0] + u >= 1
    return m
"""


def test_many_solved_models_hold_no_thread(run_python):
    # A solved model holds no thread: were its two pools and its logger kept, 60 solved models with
    # NumThreads 4 would hold 543 threads.
    result = run_python(PRELUDE + """
# Besides the interpreter, only the LP library's shared workers may remain: never more than one
# per processor, whatever the number of models.
allowed = 1 + os.cpu_count()
models = []
for i in range(41):
    m = failing_model(4) if i % 10 == 5 else small_model(4)
    try:
        assert m.solve()
    except ValueError:
        assert i % 10 == 5
    models.append(m)
    assert ours() == [] and len(thread_names()) <= allowed, (i, thread_names())

costs = [m.getSolution().cost if m.getNumSolutions() else None for m in models]
assert costs == [None if i % 10 == 5 else 4.0 for i in range(41)], costs

# The next solve of a kept model starts its threads again, and they end again.
again = models[7]
again.setParam("NumThreads", 3)
assert again.solve() and again.getSolution().cost == 4.0
assert ours() == [] and len(thread_names()) <= allowed
print("ok")
""", timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "ok"


@pytest.mark.parametrize("fail", [False, True])
def test_a_crash_after_the_solve_still_reaches_the_log(fail, tmp_path, run_python):
    # After the solve the logger has no writer thread; a crash signal is still written to the console
    # and the log file.
    result = run_python(PRELUDE + f"""
import ctypes
m = failing_model(2) if {fail} else small_model(2)
try:
    m.solve()
except ValueError:
    pass
ctypes.string_at(0)
""", timeout=120)
    assert result.returncode != 0
    assert result.stdout.count("Segmentation violation") == 1
    log = (tmp_path / "logs" / "zerbin.log").read_text().splitlines()
    assert log[-1] == "Segmentation violation"
    assert ("Exception" if fail else "Total time") in log[-2]
