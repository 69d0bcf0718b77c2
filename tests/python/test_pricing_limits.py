"""A single pricing call that grows with a resource bound: a branching row forces a path round the
cycle 1 -> 2 -> 1, whose reduced cost then turns negative, and labelling walks the cycle once per
unit of the bound. The solve must still end at its TimeLimit, and running out of memory must raise
MemoryError instead of killing the process. Each case runs in a child interpreter under a memory
limit and a timeout, so that a regression fails the test instead of the machine."""

import resource
import subprocess
import sys
import textwrap
import time

import os

import pytest

import zerbin
from child_python import SET_COVER, child_env

HERE = os.path.dirname(os.path.abspath(__file__))

CYCLE_MODEL = """
import sys, time
import zerbin
def cycle_model(bound, time_limit=None, threads=None):
    m = zerbin.Model()
    if time_limit is not None:
        m.setParam("TimeLimit", time_limit)
    if threads is not None:
        m.setParam("NumThreads", threads)
    g = m.addGraph([1.0] * 4, [(0, 1), (1, 2), (2, 1), (1, 3)], [("E", [1, 1, 1, 1], "G", bound)])
    m.addSubproblem(g, 0, 3, 0.0, 1.0, 1.0, "I")
    m += g.edges[1] >= 2
    return m
"""


def limit_memory(megabytes):
    def apply():
        limit = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def run_child(body, tmp_path, megabytes, timeout, label_memory=None):
    env = child_env() if label_memory is None else child_env(ZERBIN_LABEL_MEMORY_LIMIT=str(label_memory))
    out_path, err_path = tmp_path / "stdout", tmp_path / "stderr"
    start = time.monotonic()
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        try:
            process = subprocess.run([sys.executable, "-c", CYCLE_MODEL + textwrap.dedent(body)], stdout=out,
                                     stderr=err, env=env, cwd=tmp_path, timeout=timeout,
                                     preexec_fn=limit_memory(megabytes))
            returncode = process.returncode
        except subprocess.TimeoutExpired:
            returncode = None
    elapsed = time.monotonic() - start
    read = lambda path: path.read_bytes()[-(1 << 16):].decode(errors="replace")
    return returncode, elapsed, read(out_path), read(err_path)


def test_time_limit_ends_a_long_pricing_call(tmp_path):
    # Without the time limit inside pricing, a bound of a million runs for many minutes.
    returncode, elapsed, out, err = run_child("""
        m = cycle_model(10**6, time_limit=1)
        found = m.solve()
        print("found", found)
    """, tmp_path, megabytes=4000, timeout=60)
    assert returncode == 0, (returncode, err[-2000:])
    assert elapsed < 30
    assert "found False" in out
    log = (tmp_path / "logs" / "zerbin.log").read_text()
    assert "Master: TimeLimit reached" in log
    # The interrupted pricing proved nothing: no infeasibility and no bound are claimed.
    assert "infeasible" not in log.lower()
    assert "Objective value: inf" in log


def test_time_limit_leaves_a_solvable_model(tmp_path):
    returncode, _, out, err = run_child("""
        m = cycle_model(10**6, time_limit=1, threads=2)
        print("first", m.solve())
        small = cycle_model(20)
        print("second", small.solve(), small.getSolution().cost)
    """, tmp_path, megabytes=4000, timeout=60)
    assert returncode == 0, (returncode, err[-2000:])
    assert "first False" in out
    # The cheapest path that uses edge 1 twice: 0-1-2-1-2-1-3, six edges at cost 1.
    assert "second True 6.0" in out


# (bound, NumThreads, address-space limit in megabytes, label memory budget in bytes or None, what
# the MemoryError says)
MEMORY_CASES = [
    # Under a 1.5 GB address-space limit the labels and paths of a bound of 50,000 (2.4 GB) do not
    # fit: allocation fails, and the solve must end with MemoryError, the process alive.
    pytest.param(50000, 2, 1500, None, "", id="allocation fails"),
    # Without a limit on the process, allocation does not fail: the kernel kills the process once
    # memory is gone. The pricers count their labels and paths against a budget (half of physical
    # memory; here 64 MB, set for the child) and raise MemoryError at it, naming the budget, its size
    # and the variable that sets it. A bound of 30,000 needs about a gigabyte; the address-space
    # limit only guards the machine.
    pytest.param(30000, None, 6000, 64 << 20,
                 "label memory budget of %d bytes (set by ZERBIN_LABEL_MEMORY_LIMIT); the environment variable "
                 "ZERBIN_LABEL_MEMORY_LIMIT sets the budget in bytes" % (64 << 20), id="label memory budget"),
]


@pytest.mark.parametrize("bound, threads, megabytes, label_memory, text", MEMORY_CASES)
def test_running_out_of_memory_raises_memory_error(bound, threads, megabytes, label_memory, text, tmp_path):
    returncode, _, out, err = run_child(f"""
        m = cycle_model({bound}, threads={threads})
        try:
            m.solve()
            print("no error")
        except MemoryError as error:
            print("MemoryError:", error)
        m = None
        small = cycle_model(20)
        print("after", small.solve(), small.getSolution().cost)
    """, tmp_path, megabytes=megabytes, timeout=120, label_memory=label_memory)
    assert returncode == 0, (returncode, err[-2000:])
    assert "MemoryError:" in out
    assert text in out
    assert "after True 6.0" in out


# Only digits make a byte count: a sign or a blank on either side is refused alike.
@pytest.mark.parametrize("value", ["", "abc", "0", "00", "-1", "64MB", "1e9", "0x4000000",
                                   " 67108864", "+67108864", "67108864 ", "\t67108864", "67 108 864"])
def test_a_label_memory_budget_that_is_no_byte_count_is_refused(value, monkeypatch, tmp_path):
    # Ignored, it would leave the default budget in force without a word.
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("ZERBIN_LABEL_MEMORY_LIMIT", value)
    m = zerbin.Model()
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value) == ('The environment variable ZERBIN_LABEL_MEMORY_LIMIT is "%s", which is not a positive '
                               'whole number of bytes (the label memory budget)' % value)
    monkeypatch.setenv("ZERBIN_LABEL_MEMORY_LIMIT", str(64 << 20))
    assert m.solve() is True
    assert m.getSolution().cost == 2.0


# A whole number of bytes beyond the largest budget (2^63 - 1) is a byte count, just too large: the
# message says so instead of calling it no whole number.
@pytest.mark.parametrize("value", ["9223372036854775808", "18446744073709551615", "99999999999999999999"])
def test_a_label_memory_budget_too_large_is_refused_as_too_large(value, monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("ZERBIN_LABEL_MEMORY_LIMIT", value)
    m = zerbin.Model()
    g = m.addGraph([1.0, 1.0], [(0, 1), (1, 2)])
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value) == ('The environment variable ZERBIN_LABEL_MEMORY_LIMIT is "%s", which is too large: the '
                               'label memory budget is at most 9223372036854775807 bytes' % value)
    monkeypatch.setenv("ZERBIN_LABEL_MEMORY_LIMIT", "9223372036854775807")
    assert m.solve() is True
    assert m.getSolution().cost == 2.0


@pytest.mark.parametrize("value, budget", [("67108864", 67108864), ("067108864", 67108864), ("1", 1)])
def test_a_label_memory_budget_of_digits_only_is_taken(value, budget, tmp_path):
    # A budget of one byte refuses the first label, and its text names the budget read.
    returncode, _, out, err = run_child("""
        m = cycle_model(20)
        try:
            print("solved", m.solve(), m.getSolution().cost)
        except MemoryError as error:
            print("MemoryError:", error)
    """, tmp_path, megabytes=4000, timeout=60, label_memory=value)
    assert returncode == 0, (returncode, err[-2000:])
    if budget < (1 << 20):
        assert "label memory budget of %d bytes (set by ZERBIN_LABEL_MEMORY_LIMIT)" % budget in out
    else:
        assert "solved True 6.0" in out


def test_the_label_stores_of_a_long_path_count_against_the_budget(tmp_path):
    # A chain of 20,000 edges keeps two labels per vertex, a few megabytes; the stores and rows that
    # hold them took about 8 KB per vertex beside, uncounted, so that a budget the labels alone keep
    # within was passed many times over without a word.
    budget = 16 << 20
    body = """
        sys.path.insert(0, %r)
        from long_chain import long_chain_model
        try:
            print("solved", long_chain_model(20000).solve())
        except MemoryError as error:
            print("MemoryError:", error)
        print("after", long_chain_model(200).solve())
    """ % HERE
    returncode, _, out, err = run_child(body, tmp_path, megabytes=6000, timeout=120, label_memory=budget)
    assert returncode == 0, (returncode, err[-2000:])
    assert "MemoryError: Pricing needs more memory for its labels and paths than the label memory budget of " \
           "%d bytes (set by ZERBIN_LABEL_MEMORY_LIMIT)" % budget in out, out
    assert "after True" in out


def test_the_arrays_of_resource_free_pricing_count_against_the_budget(tmp_path):
    # A DAG of 20,000 vertices with a subproblem of its own for each of 20 sources: every graph
    # model's shortest-path search holds a distance and a last edge per vertex, 240 KB, which a
    # budget of 100 KB cannot hold. Kept per subproblem and uncounted, such arrays would pass any
    # budget many times over without a word.
    budget = 100000
    body = """
        import random
        def dag_model(n, k):
            rng = random.Random(7)
            edges = [(i, i + d) for i in range(n) for d in (1, 7, 31, 101) if i + d < n]
            m = zerbin.Model()
            g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges)
            for s in range(k):
                m.addSubproblem(g, s, n - 1 - s, 0.0, 0.0, 1.0, "I")
            return m
        try:
            print("solved", dag_model(20000, 20).solve())
        except MemoryError as error:
            print("MemoryError:", error)
        print("after", dag_model(200, 2).solve())
    """
    returncode, _, out, err = run_child(body, tmp_path, megabytes=4000, timeout=120, label_memory=budget)
    assert returncode == 0, (returncode, err[-2000:])
    assert "MemoryError: Pricing needs more memory for its labels and paths than the label memory budget of " \
           "%d bytes (set by ZERBIN_LABEL_MEMORY_LIMIT); the environment variable ZERBIN_LABEL_MEMORY_LIMIT " \
           "sets the budget in bytes" % budget in out, out
    assert "after True" in out


def test_a_graph_with_sparse_vertex_ids_meets_the_budget_before_its_arrays_are_made(tmp_path):
    # One vertex numbered 20,000,000 makes every array sized by the vertex ids 20 million entries
    # long: the graph's out- and in-records alone take over a gigabyte. They are charged to the
    # budget before they are made, so the budget's MemoryError comes first; made before they were
    # charged, they met the process's address-space limit and ended with a bare allocation failure.
    budget = 100 << 20
    returncode, _, out, err = run_child("""
        m = zerbin.Model()
        m.setParam("NumThreads", 1)
        g = m.addGraph([1.0, 1.0, 5.0], [(0, 1), (1, 20000000), (0, 20000000)], [("E", [1, 1, 1], "G", 5)])
        m.addSubproblem(g, 0, 20000000, 0.0, 1.0, 1.0, "I")
        try:
            print("solved", m.solve())
        except MemoryError as error:
            print("MemoryError:", error)
        m = g = None
        # One worker per pool: under this address-space limit the stacks and allocation arenas of a
        # worker per core would not fit.
        small = cycle_model(20, threads=1)
        print("after", small.solve(), small.getSolution().cost)
    """, tmp_path, megabytes=1200, timeout=120, label_memory=budget)
    assert returncode == 0, (returncode, err[-2000:])
    assert "MemoryError: Pricing needs more memory for its labels and paths than the label memory budget of " \
           "%d bytes (set by ZERBIN_LABEL_MEMORY_LIMIT)" % budget in out, out
    assert "after True 6.0" in out


def test_subproblems_on_one_graph_hold_only_what_their_paths_can_reach(tmp_path):
    # 200 subproblems with a resource on one DAG of 2,000 vertices, each between vertices at most
    # 50 apart, so that its paths can pass at most 51 vertices. Label stores and join lists kept
    # for every vertex of the graph took about a kilobyte per vertex and subproblem, 400 MB here,
    # far past a budget of 80 MB; kept for the vertices each subproblem can reach they fit.
    budget = 80 << 20
    returncode, _, out, err = run_child("""
        import random
        rng = random.Random(5)
        n = 2000
        edges = [(i, i + d) for i in range(n) for d in (1, 7, 31, 101) if i + d < n]
        m = zerbin.Model()
        m.setParam("NumThreads", 2)
        g = m.addGraph([float(rng.randint(1, 100)) for _ in edges], edges,
                       [("E", [rng.randint(1, 5) for _ in edges], "G", 200)])
        for _ in range(200):
            s = rng.randrange(n - 51)
            m.addSubproblem(g, s, s + rng.randint(20, 50), -5000.0, 0.0, 1.0, "I")
        try:
            print("solved", m.solve(), len(m.getSolution().paths))
        except MemoryError as error:
            print("MemoryError:", error)
    """, tmp_path, megabytes=6000, timeout=300, label_memory=budget)
    assert returncode == 0, (returncode, err[-2000:])
    assert "solved True 200" in out, out


@pytest.mark.parametrize("model, user, budget", [
    # A chain of 100,000 vertices and 150,000 edges under a global resource: its preprocessing holds
    # about 80 MB (window arrays, snapshots, the chain search, the maps between inner and outer ids);
    # the budget leaves room for the graph's records per vertex id, charged as the model is converted.
    ("chain", "The preprocessing of the graphs", 20 << 20),
    # 20,000 columns in 2,000 rows, each in 3..12 of them: the master LP holds some 10 MB in HiGHS.
    ("cover", "The master LP", 4 << 20),
])
def test_the_graphs_preprocessing_and_the_master_lp_count_against_the_budget(tmp_path, model, user, budget):
    # Before, only pricing counted: preprocessing a chain of a million vertices under a budget of
    # 200 MB grew to 1.2 GB and met the budget only once pricing began, 15 s later; the master's LP
    # never did. Now each is charged before it is built, and the solve ends with the budget's error
    # naming what needed the memory.
    body = """
        import random
        rng = random.Random(3)
        m = zerbin.Model()
        m.setParam("NumThreads", 1)
        if %r == "chain":
            k = 100000
            edges = [(v, v + 1) for v in range(k)] + [(i, i + 2) for i in range(0, k - 1, 2)]
            g = m.addGraph([float(rng.randint(1, 9)) for _ in edges], edges,
                           [("E", [rng.randint(1, 3) for _ in edges], "G", 3 * k)])
            m.addSubproblem(g, 0, k, 0.0, 1.0, 2.0, "I")
        else:
            add_set_cover(m, rng, 2000, 20000)
        m.setParam("TimeLimit", 20)
        try:
            print("solved", m.solve())
        except MemoryError as error:
            print("MemoryError:", error)
    """ % model
    returncode, _, out, err = run_child(SET_COVER + textwrap.dedent(body), tmp_path, megabytes=4000, timeout=120, label_memory=budget)
    assert returncode == 0, (returncode, err[-2000:])
    assert "MemoryError: %s needs more memory than the label memory budget of %d bytes (set by " \
           "ZERBIN_LABEL_MEMORY_LIMIT); the environment variable ZERBIN_LABEL_MEMORY_LIMIT sets the budget in " \
           "bytes" % (user, budget) in out, out
