"""zerbin.Model: overload choice of setParam, addVariable, addSubproblem and getSolution, the views it
hands out, and the graph a subproblem is added on."""

import re
import textwrap
from fractions import Fraction

import pytest

import zerbin
from child_python import ROOM_FOR_STACKS, fixed_thread_stacks
from log_masking import mask_times

D = zerbin.Variable.Domain


def test_new_model_is_empty(model):
    assert model.graphs == [] and model.subproblems == [] and model.variables == [] and model.constraints == []
    assert model.getNumSolutions() == 0
    assert model.getSolution() is None and model.getSolution(3) is None
    assert model.getSolutions() == []


DOMAIN_TEXTS = [
    ("B", D.Binary), ("I", D.Integer), ("C", D.Continuous), ("b", D.Binary), ("i", D.Integer), ("c", D.Continuous),
    ("Binary", D.Binary), ("Integer", D.Integer), ("Continuous", D.Continuous), ("binary", D.Binary),
    ("INTEGER", D.Integer), ("cOnTiNuOuS", D.Continuous), (b"I", D.Integer), (b"integer", D.Integer),
]


@pytest.mark.parametrize("domain, expected", DOMAIN_TEXTS + [
    (D.Integer, D.Integer), (D.Binary, D.Binary), (D(7), D(7)),
])
def test_variable_domains(model, domain, expected):
    x = model.addVariable(0, 0, 1, domain)
    assert x.domain == expected


@pytest.mark.parametrize("domain, expected", DOMAIN_TEXTS)
def test_subproblem_domains(items, domain, expected):
    assert items["model"].addSubproblem(items["graph"], 0, 2, 1.0, 0.0, 1.0, domain).domain == expected


# A misspelt domain is refused: taken for a continuous domain, it would relax the model without a word.
@pytest.mark.parametrize("domain", ["", " B", "B ", "Int", "Integr", "Bin", "Z", "Continuos", "Integers", "BI",
                                    "\u0130nteger", b"Binar"])
def test_unknown_domain_texts_are_refused(items, domain):
    m, g = items["model"], items["graph"]
    before = (len(m.variables), len(m.subproblems))
    for add in (lambda: m.addVariable(0, 0, 1, domain), lambda: m.addSubproblem(g, 0, 2, 1.0, 0.0, 1.0, domain)):
        with pytest.raises(ValueError) as error:
            add()
        message = str(error.value)
        for accepted in ('"B"', '"I"', '"C"', '"Binary"', '"Integer"', '"Continuous"'):
            assert accepted in message
    assert (len(m.variables), len(m.subproblems)) == before


@pytest.mark.parametrize("args", [
    (0, 0, 1, 1), (0, 0, 1, None), ("0", 0, 1, "B"), (0, 0, 1), (0, 0, 1j, "B"), (None, 0, 1, "B"),
])
def test_add_variable_mismatch(model, args):
    with pytest.raises(TypeError):
        model.addVariable(*args)
    assert model.variables == []


def test_add_variable_values_and_views(model):
    x = model.addVariable(obj=1.5, lb=-2, ub=Fraction(7, 2), domain="I")
    y = model.addVariable(True, 0.0, float("inf"), D.Continuous)
    assert (x.id, x.obj, x.lb, x.ub, x.domain) == (0, 1.5, -2.0, 3.5, D.Integer)
    assert (y.id, y.obj, y.ub) == (1, 1.0, float("inf"))
    assert model.variables[0] is x and model.variables[1] is y
    assert model.variables is not model.variables


@pytest.mark.parametrize("source, target", [(-1, 3), (1.0, 3), (0, 4294967296), (None, 1), ("0", 1)])
def test_add_subproblem_vertex_ids(items, source, target):
    with pytest.raises(TypeError):
        items["model"].addSubproblem(items["graph"], source, target, 1.0, 0.0, 1.0, "B")


def test_add_subproblem_values(items):
    m, g = items["model"], items["graph"]
    # The largest id that the argument takes is read whole, and refused as no vertex of the graph.
    with pytest.raises(ValueError, match=r"^subproblem 1 starts at vertex 4294967295, which graph 0 does not have"):
        m.addSubproblem(g, 4294967295, 1, 2, 0, 3, D.Binary)
    s = m.addSubproblem(g, 2, 1, 2, 0, 3, D.Binary)
    assert (s.id, repr(s.source), repr(s.target), s.lb, s.ub, s.domain) == (1, "2", "1", 0.0, 3.0, D.Binary)
    assert m.addSubproblem(g, 0, 2, 1.0, 0.0, 1.0, "Continuous").domain == D.Continuous
    assert m.subproblems[1] is s


def test_add_subproblem_on_a_copy_resolves_to_the_model_graph(items):
    m, s = items["model"], items["s"]
    copy = s.graph
    assert copy is not items["graph"]
    t = m.addSubproblem(copy, 0, 2, 1.0, 0.0, 1.0, "I")
    del copy
    import gc
    gc.collect()
    # The subproblem refers to the model's own graph, not to the dropped copy.
    assert t.graph.id == 0 and t.graph.costs == [1.0, 2.0]


def test_add_subproblem_on_a_foreign_graph(items):
    m = items["model"]
    other = zerbin.Model()
    same = other.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    different = other.addGraph([5.0], [(0, 1)])
    # Even a graph equal to one of this model's is another model's graph.
    copy = other.addSubproblem(same, 0, 2, 1.0, 0.0, 1.0, "I").graph
    for graph in (same, copy, different):
        with pytest.raises(ValueError, match="^graph is not a graph of this model$"):
            m.addSubproblem(graph, 0, 1, 1.0, 0.0, 1.0, "I")
    assert len(m.subproblems) == 1
    changed = other.addGraph([1.0, 2.5], [(0, 1), (1, 2)])
    third = zerbin.Model()
    third.addGraph([1.0], [(0, 1)])
    with pytest.raises(ValueError):
        third.addSubproblem(changed, 0, 1, 1.0, 0.0, 1.0, "I")
    assert len(third.subproblems) == 0


LOG_PREFIX = re.compile(r"^\[[^]]*\] \[\w+\] ")  # the file sink's time stamp and level


def solve_log(calls, log_lines):
    """The log lines of a solve of min x + y with 2x + 2y >= 3 (x, y integer): LP bound 1.5, optimum 2,
    so that the tree branches unless a gap lets it stop at the root. `calls` are setParam arguments,
    each of which must return None."""
    m = zerbin.Model()
    x = m.addVariable(1.0, 0.0, 5.0, "I")
    y = m.addVariable(1.0, 0.0, 5.0, "I")
    m += 2 * x + 2 * y >= 3
    for name, value in calls:
        assert m.setParam(name, value) is None
    solved = m.solve()
    assert solved == (m.getNumSolutions() > 0)
    del m, x, y
    return solved, [LOG_PREFIX.sub("", line) for line in log_lines()]


def branches(solved, lines):
    return solved and sum(line.startswith("Node ") for line in lines) > 1


def tables_at_the_root_only(solved, lines):
    # The root prints its table before and after the dive; every other node would add one.
    return solved and sum(line.startswith("  It|") for line in lines) == 2


def timing_totals(solved, lines):
    return any(line.startswith("Totals: ") for line in lines)


def no_timing_totals(solved, lines):
    return not timing_totals(solved, lines)


def completes(solved, lines):
    return solved and not any("TimeLimit reached" in line for line in lines)


# (name, value, calls before it whose log does not show the effect, what the log shows once the value
# is in force)
APPLIED = [
    ("MIPGap", 0, [("MIPGap", 0.5)], branches),  # an int for a double parameter
    ("MIPGap", 0.01, [("MIPGap", 0.5)], branches),
    ("mipgapabs", 1e-3, [("MIPGapAbs", 100.0)], branches),
    ("Master_PrintOnlyRoot", True, [("Master_PrintOnlyRoot", False)], tables_at_the_root_only),
    ("PrintTimingDetails", True, [], timing_totals),
    ("PrintTimingDetails", False, [("PrintTimingDetails", True)], no_timing_totals),
    ("TimeLimit", 4294967295, [("TimeLimit", 0)], completes),
]


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("name, value, before, shows", APPLIED, ids=lambda value: getattr(value, "__name__", None))
def test_set_param_applies_the_value(name, value, before, shows, log_lines):
    assert not shows(*solve_log(before, log_lines))
    assert shows(*solve_log(before + [(name, value)], log_lines))


# A bool value for a name that is no bool parameter (the field Master_PrintTimingDetails has the key
# "PrintTimingDetails") changes nothing: the solve logs what it logs without the call.
@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("name", ["UnknownFlag", "Master_PrintTimingDetails"])
def test_set_param_ignores_a_bool_for_other_names(name, log_lines):
    plain = mask_times(solve_log([], log_lines)[1])
    assert mask_times(solve_log([(name, True)], log_lines)[1]) == plain
    assert mask_times(solve_log([("PrintTimingDetails", True)], log_lines)[1]) != plain


# An int that an unsigned parameter cannot hold is refused where it is given, and the value in force
# stays; a bool, None or a float for it is no int at all. Each value is given for NumThreads, whose
# value in force the solve's error names where the pools find no room for their threads.
NUM_THREADS_VALUES = [
    ("NumThreads", 2, None),
    ("numthreads", 7, None),
    ("NumThreads", -1, "ValueError: NumThreads is -1; it must be an integer in [0, 4294967295]"),
    ("NumThreads", -2, "ValueError: NumThreads is -2; it must be an integer in [0, 4294967295]"),
    ("NUMTHREADS", 2 ** 32, "ValueError: NUMTHREADS is 4294967296; it must be an integer in [0, 4294967295]"),
    ("NumThreads", 2 ** 70, "ValueError: NumThreads is 1180591620717411303424; it must be an integer in [0, "
                            "4294967295]"),
    ("NumThreads", None, "TypeError"),
    ("NumThreads", 2.0, "ValueError: Unknown parameter name, NumThreads (NumThreads is a count: give it an int, not "
                        "a float)"),
    ("NumThreads", True, None),  # a bool for a name that is no bool parameter changes nothing
]


def test_set_param_num_threads(run_python):
    result = run_python(ROOM_FOR_STACKS + textwrap.dedent("""
        import zerbin
        for name, value in %r:
            m = zerbin.Model()
            g = m.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
            m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "B")
            m.setParam("NumThreads", 1000)
            try:
                m.setParam(name, value)
                print(">", name, "set")
            except (TypeError, ValueError) as error:
                print(">", name, type(error).__name__ + (": " + str(error) if type(error) is ValueError else ""))
            try:
                print(">", "solved", with_room_for_stacks(2.5, m.solve))
            except RuntimeError as error:
                print(">", str(error).split(":")[0])
        """ % ([(name, value) for name, value, _ in NUM_THREADS_VALUES],)), timeout=120,
                        preexec_fn=fixed_thread_stacks)
    assert result.returncode == 0, result.stderr[-2000:]
    expected = []
    for name, value, refusal in NUM_THREADS_VALUES:
        expected.append("> %s %s" % (name, refusal or "set"))
        in_force = value if refusal is None and type(value) is int else 1000
        expected.append("> Cannot start %d worker threads (NumThreads)" % in_force)
    assert [line for line in result.stdout.splitlines() if line.startswith("> ")] == expected


@pytest.mark.parametrize("name, value", [
    ("TimeLimit", 60.0), ("Master_PrintOnlyRoot", 1), ("Unknown", 1), ("Unknown", 1.0), ("NumThreads", 2.0),
])
def test_set_param_unknown_names(model, name, value):
    # The message starts as it always has; what follows in parentheses is test_call_mistakes.py's.
    with pytest.raises(ValueError) as info:
        model.setParam(name, value)
    assert str(info.value).startswith("Unknown parameter name, " + name + " (")


@pytest.mark.parametrize("args, kwargs", [
    (("NumThreads",), {}), ((3, 1), {}), ((None, 1), {}), (("NumThreads", "1"), {}),
    ((), {"name": "NumThreads", "value": 1}),
])
def test_set_param_mismatch(model, args, kwargs):
    with pytest.raises(TypeError):
        model.setParam(*args, **kwargs)


def test_get_solution_arguments(model):
    assert model.getSolution() is None
    assert model.getSolution(idx=0) is None
    assert model.getSolution(True) is None
    for bad in (-1, 1.0, None, "0"):
        with pytest.raises(TypeError):
            model.getSolution(bad)


def test_iadd_constraint_copies_it(items):
    m, x = items["model"], items["x"]
    c = x <= 3
    same = m
    m += c
    assert m is same
    (stored,) = m.constraints
    assert stored.id == 0 and c.id == 4294967295 and stored is not c
    assert stored.rhs == c.rhs and stored.sense == c.sense


def test_views_are_the_same_objects(items):
    m = items["model"]
    assert m.graphs[0] is items["graph"]
    assert m.subproblems[0] is items["s"]
    assert m.graphs is not m.graphs


def test_model_methods_reject_wrong_self():
    with pytest.raises(TypeError):
        zerbin.Model.addVariable(3, 0, 0, 1, "B")


def test_reading_views_repeatedly_does_not_pile_up_references(items):
    import sys
    m = items["model"]
    x = items["x"]
    before = sys.getrefcount(m)
    for _ in range(50):
        assert m.variables[0] is x
        m.graphs
        m.subproblems
    assert sys.getrefcount(m) == before
