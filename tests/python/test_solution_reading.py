"""Reading the stored solutions of a solve: each is put in the user's terms when it is first read, so
reading the count or one solution costs no more than what is read. Whatever the order of the reads,
solution i is the same record, and getSolutions() lists them in the same order."""

import json
import math

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense


def several_solutions():
    """Walks 0-1-(2-1)^k-3 of a Binary subproblem at -1 each, made room for by paths of an Integer
    subproblem at 0.5 each, at most three of them: on its way to the optimum -1.5 the search stores
    the solutions it meets."""
    m = zerbin.Model()
    g = m.addGraph([0.0, 0.0, 0.0, 0.0], [(0, 1), (1, 2), (2, 1), (1, 3)])
    m.addSubproblem(g, 0, 3, -1.0, 0.0, math.inf, "B")
    h = m.addGraph([0.25, 0.25], [(0, 1), (1, 2)], [("E", [1, 1], "G", 2)])
    m.addSubproblem(h, 0, 2, 0.0, 0.0, 3.0, "I")
    m.addConstraint([(1.0, g.vertices[0]), (-1.0, h.vertices[1])], S.LessEqual, 0.0)
    m.setParam("NumThreads", 1)
    m.setParam("TimeLimit", 10)
    assert m.solve() is True
    return m


def record(solution):
    return (solution.cost, [(p.subproblem.id, p.x, [e.id for e in p.edges]) for p in solution.paths],
            sorted((vx.variable.id, vx.x) for vx in solution.variables))


@pytest.mark.parametrize("order", ["last first", "every other first", "all at once"])
def test_solution_i_is_the_same_whatever_the_order_of_the_reads(order):
    m = several_solutions()
    count = m.getNumSolutions()
    assert count >= 1
    if order == "last first":
        reads = list(reversed(range(count)))
    elif order == "every other first":
        reads = list(range(1, count, 2)) + list(range(0, count, 2))
    else:
        reads = []
    early = {i: record(m.getSolution(i)) for i in reads}
    assert m.getSolution(count) is None
    listed = [record(s) for s in m.getSolutions()]
    assert len(listed) == count == m.getNumSolutions()
    assert all(early[i] == listed[i] for i in reads)
    assert [record(m.getSolution(i)) for i in range(count)] == listed
    assert listed[0][0] == pytest.approx(-1.5, abs=1e-6)
    assert [s[0] for s in listed] == sorted(s[0] for s in listed)  # cheapest first


def test_a_solution_read_alone_outlives_the_next_solve():
    m = several_solutions()
    last = m.getSolution(m.getNumSolutions() - 1)
    kept = record(last)
    m.addVariable(5.0, 1.0, 1.0, "I")
    assert m.solve() is True
    assert m.getSolution(0).cost == pytest.approx(3.5, abs=1e-6)
    assert record(last) == kept


# Many stored solutions of long walks: walks 0 -> a chain of CHAIN vertices -> 1, then round the cycle
# 1 -> 2 -> 1, then 3, each made room for by a path at 0.5 of a subproblem capped at CAP, so the search
# stores about CAP solutions of up to CAP walks of CHAIN edges and more each. The count and the best
# solution are read in a child whose address space leaves ROOM bytes beyond what it holds after the
# solve: room for the best solution in the user's terms, not for all of them (checked afterwards, with
# the limit lifted).
MANY_LONG_SOLUTIONS = """
import json, math, resource, zerbin
S = zerbin.Constraint.Sense
CHAIN, CAP, ROOM = 8000, 60, 16 << 20
m = zerbin.Model()
edges = [(0, 4)] + [(4 + i, 5 + i) for i in range(CHAIN - 1)] + [(3 + CHAIN, 1), (1, 2), (2, 1), (1, 3)]
g = m.addGraph([0.0] * len(edges), edges)
m.addSubproblem(g, 0, 3, -1.0, 0.0, math.inf, "B")
h = m.addGraph([0.25, 0.25], [(0, 1), (1, 2)], [("E", [1, 1], "G", 2)])
m.addSubproblem(h, 0, 2, 0.0, 0.0, float(CAP), "I")
m.addConstraint([(1.0, g.vertices[0]), (-1.0, h.vertices[1])], S.LessEqual, 0.0)
m.setParam("NumThreads", 1)
m.setParam("TimeLimit", 60)
assert m.solve()
with open("/proc/self/status") as status:
    in_use = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (in_use + ROOM, hard))
try:
    read = [m.getNumSolutions(), m.getSolution(0).cost]
except MemoryError:
    read = "MemoryError"
finally:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
edges = [sum(len(p.edges) for p in s.paths) for s in m.getSolutions()]
print(json.dumps({"read": read, "room": ROOM, "solutions": len(edges), "largest": max(edges), "all": sum(edges)}))
"""
POINTER = 8  # bytes per edge of a path in the user's terms


def test_the_count_and_one_solution_are_read_without_converting_every_solution(run_python):
    result = run_python(MANY_LONG_SOLUTIONS, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    outcome = json.loads(result.stdout.splitlines()[-1])
    # The premise: every solution in the user's terms needs several times the room, one needs little.
    assert outcome["all"] * POINTER > 4 * outcome["room"] and outcome["largest"] * POINTER * 2 < outcome["room"], outcome
    assert outcome["read"] == [outcome["solutions"], pytest.approx(-30.0, abs=1e-6)], outcome
