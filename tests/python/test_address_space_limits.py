"""Solves under an address-space limit (RLIMIT_AS, `ulimit -v`), each in a child interpreter: whatever
the limit, a thread that cannot start or an allocation that fails ends the solve with a Python
exception that names what failed, never the process (an abort, or the C library's exit 127 for
thread-local data), and the default label memory budget keeps within the room the limit leaves."""

import os
import re
import signal
import subprocess
import sys
import textwrap

import pytest

import zerbin
from child_python import EXAMPLES, child_env
from solomon_data import instance_path

# The child builds the model first, then limits its address space to what it holds by then plus the
# given megabytes, so that the limits fall at the same points of the solve on any machine.
LIMITED_SOLVE = """
import resource, sys
sys.path.insert(0, sys.argv[1])
from vrptw import build_model, read_solomon

def vm_size():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))

built = build_model(read_solomon(sys.argv[2], 25))
m = built.model
m.setParam("NumThreads", 8)
m.setParam("TimeLimit", 20)
resource.setrlimit(resource.RLIMIT_AS, (vm_size() + int(sys.argv[3]) * (1 << 20), resource.RLIM_INFINITY))
try:
    print("solved", m.solve())
except (MemoryError, RuntimeError) as error:
    print("%s: %s" % (type(error).__name__, error))
"""

# What a solve may end with under the limit: its answer, or an exception whose text says what could
# not be had. A bare "std::bad_alloc" or "Resource temporarily unavailable" says neither.
NAMED = [
    r"solved True",
    r"MemoryError: Out of memory: could not allocate [a-zA-Z' ]+.* \(std::bad_alloc\); the process's address-space "
    r"limit \(RLIMIT_AS, ulimit -v\) is [0-9]+ bytes",
    r"MemoryError: (Pricing needs more memory for its labels and paths|The preprocessing of the graphs needs more "
    r"memory|The master LP needs more memory) than the label memory budget of [0-9]+ bytes "
    r"\(half of the room left under the process's address-space limit",
    r"RuntimeError: Cannot start 8 worker threads \(NumThreads\): only [0-7] could be started \(.+\); lower NumThreads",
    r"RuntimeError: Cannot start the thread that writes the solve's log \(.+\)",
    r"RuntimeError: Cannot start the thread that writes the solve's console lines \(.+\)",
]

# From no room for the solve's log (its queue: a bare "std::bad_alloc" before, with no log written)
# and for a single worker's stack up to beyond the solve's own peak (the stacks and the C library's
# allocation arenas of eight workers per pool), in steps finer than one thread's share.
ROOM_MB = [1, 2, 3] + list(range(10, 1000, 45))


def run_limited(room_mb, tmp_path):
    folder = tmp_path / str(room_mb)
    folder.mkdir()
    process = subprocess.run([sys.executable, "-c", LIMITED_SOLVE, EXAMPLES, instance_path("R101"), str(room_mb)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=child_env(), cwd=folder,
                             timeout=120)
    lines = process.stdout.decode(errors="replace").splitlines()
    outcome = next((line for line in lines if re.match(r"(solved|MemoryError|RuntimeError)", line)), None)
    return process.returncode, outcome, process.stderr.decode(errors="replace")[-2000:]


# Where the limit falls among the threads' starts depends on how they are scheduled: other work on
# the processors makes other schedules, so the test runs with the machine to itself.
@pytest.mark.alone
def test_a_solve_under_any_address_space_limit_ends_by_a_named_exception(tmp_path):
    # Before, HiGHS started worker threads of its own at the first LP, beyond NumThreads: one that
    # could not start aborted the process ("terminate called without an active exception"), and
    # workers that met the limit on their first use of thread-local data ended it with exit 127.
    faults = []
    for room in ROOM_MB:
        returncode, outcome, err = run_limited(room, tmp_path)
        if returncode != 0:
            faults.append((room, "exit %s" % returncode, err.strip().splitlines()[-1:] if err.strip() else ""))
        elif outcome is None or not any(re.match(pattern, outcome) for pattern in NAMED):
            faults.append((room, outcome))
    assert not faults, faults


def test_the_default_label_budget_keeps_within_the_room_under_the_address_space_limit(tmp_path):
    # Labels that outgrow any memory (a cycle walked once per unit of a bound of 50,000) under a limit of
    # 1.5 GB: half of physical memory would let them grow until an allocation failed somewhere. The
    # default budget is half of the room the limit leaves when the solve begins, and speaks first.
    limit = 1500 << 20
    body = textwrap.dedent("""
        import resource, zerbin
        m = zerbin.Model()
        m.setParam("NumThreads", 2)
        g = m.addGraph([1.0] * 4, [(0, 1), (1, 2), (2, 1), (1, 3)], [("E", [1, 1, 1, 1], "G", 50000)])
        m.addSubproblem(g, 0, 3, 0.0, 1.0, 1.0, "I")
        m += g.edges[1] >= 2
        with open("/proc/self/status") as status:
            print("in use", next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:")))
        resource.setrlimit(resource.RLIMIT_AS, (%d, resource.RLIM_INFINITY))
        try:
            m.solve()
            print("no error")
        except MemoryError as error:
            print("MemoryError:", error)
    """ % limit)
    env = child_env()
    env.pop("ZERBIN_LABEL_MEMORY_LIMIT", None)
    process = subprocess.run([sys.executable, "-c", body], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=env, cwd=tmp_path, timeout=120)
    out = process.stdout.decode(errors="replace")
    assert process.returncode == 0, (process.returncode, process.stderr[-2000:])
    in_use = int(re.search(r"^in use ([0-9]+)$", out, re.M).group(1))
    found = re.search(r"^MemoryError: Pricing needs more memory for its labels and paths than the label memory "
                      r"budget of ([0-9]+) bytes \(half of the room left under the process's address-space limit "
                      r"\(RLIMIT_AS, ulimit -v\) of %d bytes when the solve began\)" % limit, out, re.M)
    assert found, out
    budget = int(found.group(1))
    # The solve's log thread takes its stack and arena before the budget is read: a little less
    # than half of what was free when the child looked.
    assert (limit - in_use) // 4 < budget <= (limit - in_use) // 2, (budget, in_use)


@pytest.mark.parametrize("largest", [10 ** 8, 4 * 10 ** 8, 2 ** 25 + 2])
def test_vertex_ids_far_beyond_the_edges_are_refused_before_anything_is_held(largest):
    # A graph holds a record for every vertex id up to its largest: one vertex numbered 1e8 held
    # over a gigabyte before any solve. A graph of one edge takes ids below 2**25 + 2.
    m = zerbin.Model()
    with pytest.raises(ValueError, match=r"^addGraph's edges: the largest vertex id is %d, and a graph of 1 edges "
                                         r"takes vertex ids below 33554434 \(33554432 \+ 2 per edge\)" % largest):
        m.addGraph([1.0], [(0, largest)])
    assert len(m.graphs) == 0


@pytest.mark.parametrize("limit", [2 ** 63, 2 ** 64 - 2 ** 40, 2 ** 64 - 54 * 2 ** 20, 2 ** 63 - 1])
def test_an_address_space_limit_of_2_to_63_bytes_or_more_leaves_all_the_room_there_is(limit, tmp_path):
    # Read as a signed count, such a limit turned negative: "Cannot start 1 worker threads ... leaves 0
    # bytes". It leaves more room than any process maps, and the model solves as without a limit.
    # Python's resource module takes no limit above 2^63 - 1: the C library's setrlimit sets it.
    body = textwrap.dedent("""
        import ctypes, resource, zerbin
        m = zerbin.Model()
        m.setParam("NumThreads", 1)
        g = m.addGraph([1.0, 2.0, 1.0], [(0, 1), (1, 2), (0, 2)])
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
        limits = (ctypes.c_uint64 * 2)(%d, resource.RLIM_INFINITY)
        assert ctypes.CDLL(None, use_errno=True).setrlimit(resource.RLIMIT_AS, limits) == 0
        try:
            print("solved", m.solve(), m.getSolution().cost)
        except (MemoryError, RuntimeError) as error:
            print("%%s: %%s" %% (type(error).__name__, error))
    """ % limit)
    process = subprocess.run([sys.executable, "-c", body], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=child_env(), cwd=tmp_path, timeout=120)
    assert process.returncode == 0, process.stderr[-2000:]
    assert process.stdout.decode().splitlines()[-1] == "solved True 1.0"
