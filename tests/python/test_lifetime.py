"""Views handed out by a model keep it alive: using them after the model's last name is gone neither
reads freed memory nor crashes. Each scenario runs in its own interpreter, so that a crash shows as
a failed exit status instead of ending the test run."""

import textwrap

import pytest

PRELUDE = """
import gc
import weakref
import zerbin


class Model(zerbin.Model):
    # A Python subclass can be referenced weakly, which shows when the model is really freed.
    pass


def churn():
    # Reuse freed memory, so that reads through a dangling pointer would see garbage.
    junk = [zerbin.Model().addGraph([float(i)] * 50, [(i, i + 1) for i in range(50)]) for i in range(50)]
    return [bytearray(4096) for _ in range(200)], junk
"""

SCENARIOS = {
    "add_results": """
        m = Model()
        alive = weakref.ref(m)
        g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)], [("E", [3, 4], "G", 9)])
        x = m.addVariable(1.0, 0.0, 1.0, "B")
        s = m.addSubproblem(g, 0, 2, 1.0, 0.0, 1.0, "I")
        c = m.addConstraint([(2.0, x), (1.0, s)], zerbin.Constraint.Sense.LessEqual, 1.0)
        del m
        gc.collect()
        churn()
        assert alive() is not None
        assert g.costs == [1.0, 2.0] and g.resources[0].ubs == [9]
        assert (x.obj, x.ub) == (1.0, 1.0)
        assert s.graph.costs == [1.0, 2.0] and repr(s.target) == "2"
        assert [t.coeff for t in c.masterExpr] == [2.0] and c.rhs == 1.0
        del g, x, s, c
        gc.collect()
        assert alive() is None
    """,
    "list_properties": """
        m = Model()
        alive = weakref.ref(m)
        m.addGraph([1.0], [(0, 1)])
        m.addVariable(3.0, 0.0, 1.0, "C")
        graphs, variables = m.graphs, m.variables
        m.addConstraint([], zerbin.Constraint.Sense.Equal, 0.0)
        constraints = m.constraints
        g = m.addGraph([1.0], [(0, 1)])
        m.addSubproblem(g, 0, 1, 1.0, 0.0, 1.0, "B")
        subproblems = m.subproblems
        del m, g
        gc.collect()
        churn()
        assert alive() is not None
        assert graphs[0].costs == [1.0] and variables[0].obj == 3.0 and constraints[0].rhs == 0.0
        assert subproblems[0].graph.id == 1
        del graphs, variables, constraints
        gc.collect()
        assert alive() is not None
        del subproblems
        gc.collect()
        assert alive() is None
    """,
    "single_element_of_a_list": """
        m = Model()
        alive = weakref.ref(m)
        m.addVariable(3.0, 0.0, 1.0, "C")
        first = m.variables[0]
        del m
        gc.collect()
        churn()
        assert alive() is not None and first.obj == 3.0
    """,
    "expressions_and_copies_are_independent": """
        m = Model()
        alive = weakref.ref(m)
        g = m.addGraph([1.0], [(0, 1)])
        x = m.addVariable(1.0, 0.0, 1.0, "B")
        e = 2 * x + g.vertices[1]
        c = e <= 3
        vertices = g.vertices
        copy = m.subproblems
        del m, g, x, copy
        gc.collect()
        churn()
        # Expressions, constraints and copies hold no pointer into the model: it may go.
        assert alive() is None
        assert [t.coeff for t in c.masterExpr] == [2.0] and repr(vertices[1]) == "<zerbin.Vertex id=1>"
    """,
    "subproblem_on_a_dropped_graph_copy": """
        m = Model()
        g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
        s = m.addSubproblem(g, 0, 2, 1.0, 0.0, 1.0, "I")
        copy = s.graph
        t = m.addSubproblem(copy, 0, 2, 1.0, 0.0, 1.0, "I")
        del copy
        gc.collect()
        churn()
        assert t.graph.costs == [1.0, 2.0]
    """,
    "solutions": """
        m = Model()
        alive = weakref.ref(m)
        m.setParam("NumThreads", 2)
        g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)])
        m.addVariable(1.0, 1.0, 1.0, "B")
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
        del g
        assert m.solve()
        solution = m.getSolution()
        everything = m.getSolutions()
        paths, values = solution.paths, solution.variables
        path = paths[0]
        subproblem, edges, variable = path.subproblem, path.edges, values[0].variable
        del m, paths, values
        gc.collect()
        churn()
        assert alive() is not None
        assert solution.cost == 4.0 and everything[0].cost == 4.0
        assert repr(path) == "<zerbin.Path subproblemId=0, x=1.000000>"
        assert [e.id for e in path.edges] == [0, 1] and [e.target for e in edges] == [1, 2]
        assert subproblem.graph.costs == [1.0, 2.0, 5.0] and variable.obj == 1.0
        del solution, everything
        gc.collect()
        churn()
        assert alive() is not None and [e.id for e in path.edges] == [0, 1]
        del path
        gc.collect()
        churn()
        assert alive() is not None and subproblem.id == 0 and edges[1].source == 1 and variable.lb == 1.0
        del subproblem, edges, variable
        gc.collect()
        assert alive() is None
    """,
    "solutions_of_earlier_solves": """
        m = Model()
        g = m.addGraph([1.0, 2.0, 5.0], [(0, 1), (1, 2), (0, 2)])
        m.addVariable(1.0, 1.0, 1.0, "B")
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
        assert m.solve()
        first = m.getSolution()
        everything = m.getSolutions()
        paths, values = first.paths, first.variables
        del first
        m.addVariable(10.0, 1.0, 1.0, "B")  # the optimum becomes 14
        for _ in range(5):
            assert m.solve()
            m.getSolutions()
            churn()
        latest = m.getSolution()
        gc.collect()
        churn()
        assert everything[0].cost == 4.0 and latest.cost == 14.0 and everything[0] is not latest
        assert [e.id for e in paths[0].edges] == [0, 1] and paths[0].x == 1.0
        assert [(v.variable.id, v.x) for v in values] == [(0, 1.0)]
        assert [v.variable.id for v in everything[0].variables] == [0]
        assert [v.variable.id for v in latest.variables] == [0, 1]
        assert m.getSolution() is latest
    """,
}


@pytest.mark.parametrize("name", sorted(SCENARIOS))
def test_views_outlive_the_model_name(name, run_python):
    result = run_python(PRELUDE + textwrap.dedent(SCENARIOS[name]))
    assert result.returncode == 0, result.stderr


def test_resolving_keeps_memory_flat(run_python):
    # A solution cache lives only while something refers to it: kept for the model's lifetime, the
    # caches of 200 solves of a model with 10,000 master variables would add about 30 MB.
    result = run_python("""
        import os
        import zerbin

        def rss():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        m = zerbin.Model()
        g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
        m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
        for _ in range(10000):
            m.addVariable(1.0, 1.0, 1.0, "C")
        for round in range(200):
            assert m.solve()
            assert len(m.getSolution().variables) == 10000
            if round == 19:
                start = rss()
        print((rss() - start) / 1e6)
    """)
    assert result.returncode == 0, result.stderr
    growth = float(result.stdout.splitlines()[-1])
    assert growth < 10.0, "resident memory grew by %.1f MB over 180 solves" % growth


# Results read in a loop while the user holds the model's own objects. Each read makes a temporary
# Solution and Path or VariableX; the view it returns is an object the user already holds, and must
# not end up keeping the temporaries alive. `held` is what the user keeps, `read(solution)` one read.
RESULT_READS = {
    "subproblem_of_a_path": ("s", "path = solution.paths[0]; path.subproblem; return path"),
    "variable_of_a_value": ("v", "value = solution.variables[0]; value.variable; return value"),
    "edges_of_a_path": ("m.getSolution().paths[0].edges[1]", "path = solution.paths[0]; path.edges; return path"),
    "subproblem_first_read_through_a_path": ("m.getSolution().paths[0].subproblem",
                                             "path = solution.paths[0]; path.subproblem; return path"),
}

RESULT_READS_PRELUDE = """
import gc
import os
import weakref
import zerbin

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

m = zerbin.Model()
alive = weakref.ref(m)
g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
s = m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
v = m.addVariable(1.0, 1.0, 1.0, "C")
assert m.solve()
"""


@pytest.mark.parametrize("name", sorted(RESULT_READS))
def test_reading_results_keeps_no_temporary_alive(name, run_python):
    # A read ties nothing to the object the user holds: were each temporary Path or VariableX (and
    # through it its Solution) tied to it, 100,000 reads would add about 30 MB that is never freed.
    held, read = RESULT_READS[name]
    result = run_python(RESULT_READS_PRELUDE + f"""
held = {held}

def read(solution):
    {read}

temporaries = []
for _ in range(1000):
    solution = m.getSolution()
    temporaries.append(weakref.ref(solution))
    temporaries.append(weakref.ref(read(solution)))
    del solution
gc.collect()
assert all(ref() is None for ref in temporaries), "%d of %d temporaries alive" % (
    sum(ref() is not None for ref in temporaries), len(temporaries))

for _ in range(1000):
    read(m.getSolution())
start = rss()
for _ in range(100000):
    read(m.getSolution())
gc.collect()
growth = (rss() - start) / 1e6
assert growth < 5.0, "resident memory grew by %.1f MB over 100,000 reads" % growth

# What the user holds still keeps the model alive, and nothing else does.
del m, g, s, v
gc.collect()
assert alive() is not None and held.id in (0, 1)
del held
gc.collect()
assert alive() is None
""")
    assert result.returncode == 0, result.stderr


def test_a_view_read_through_a_path_keeps_the_model_not_the_path(run_python):
    result = run_python(RESULT_READS_PRELUDE + """
solution = m.getSolution()
path, value = solution.paths[0], solution.variables[0]
subproblem, edges, variable = path.subproblem, path.edges, value.variable
refs = [weakref.ref(x) for x in (solution, path, value)]
del solution, path, value, m, g, s, v
gc.collect()
assert all(ref() is None for ref in refs)
assert alive() is not None
assert subproblem.id == 0 and [e.id for e in edges] == [0, 1] and variable.obj == 1.0
del subproblem, edges
gc.collect()
assert alive() is not None
del variable
gc.collect()
assert alive() is None
""")
    assert result.returncode == 0, result.stderr


def test_resolving_frees_old_solutions_while_the_user_holds_variables(run_python):
    # Reading a value's variable ties nothing to the variable the user holds: were every VariableX, and
    # with it its Solution and the whole solution cache of that solve, tied to it, every re-solve's
    # cache would be kept.
    result = run_python("""
        import gc
        import os
        import weakref
        import zerbin

        def rss():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        m = zerbin.Model()
        g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
        s = m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
        variables = [m.addVariable(1.0, 1.0, 1.0, "C") for _ in range(10000)]
        old = []
        for round in range(60):
            assert m.solve()
            solution = m.getSolution()
            assert [value.variable for value in solution.variables] == variables
            assert solution.paths[0].subproblem is s
            old.append(weakref.ref(solution))
            del solution
            if round == 9:
                start = rss()
        gc.collect()
        assert sum(ref() is not None for ref in old) == 0
        print((rss() - start) / 1e6)
    """)
    assert result.returncode == 0, result.stderr
    growth = float(result.stdout.splitlines()[-1])
    assert growth < 10.0, "resident memory grew by %.1f MB over 50 solves" % growth
