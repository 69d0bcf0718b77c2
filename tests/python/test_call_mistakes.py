"""Mistakes named at the call that made them: crossed bounds and subproblem ends outside their graph
raise ValueError where they are given, naming the argument and its values, and leave the model as it
was; a resource-free graph refused for a row that can reward its items names that row; a parameter
name misspelt is answered with the nearest known name."""

import random

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

S = zerbin.Constraint.Sense


def add_line_graph(m, n=3):
    """0 -> 1 -> ... -> n-1, unit costs."""
    return m.addGraph([1.0] * (n - 1), [(v, v + 1) for v in range(n - 1)])


# Each call, the message it raises and what the model holds afterwards (variables, subproblems).
CROSSED_AND_OUTSIDE = [
    ("variable lb above ub", lambda m: m.addVariable(1.0, 4.0, 2.5, "C"),
     "variable 0 has lb 4 above its ub 2.5; the bounds need lb <= ub"),
    ("variable lb above ub, enum domain",
     lambda m: m.addVariable(1.0, 1.0, 0.0, zerbin.Variable.Domain.Binary),
     "variable 0 has lb 1 above its ub 0; the bounds need lb <= ub"),
    ("variable lb +inf", lambda m: m.addVariable(1.0, float("inf"), 5.0, "I"),
     "variable 0 has lb inf above its ub 5; the bounds need lb <= ub"),
    ("subproblem lb above ub", lambda m: m.addSubproblem(add_line_graph(m), 0, 2, 0.0, 3.0, 1.0, "I"),
     "subproblem 0 has lb 3 above its ub 1; the bounds need lb <= ub"),
    ("subproblem target outside", lambda m: m.addSubproblem(add_line_graph(m), 0, 3, 0.0, 0.0, 1.0, "I"),
     "subproblem 0 ends at vertex 3, which graph 0 does not have (its vertices are 0 to 2)"),
    ("subproblem source outside", lambda m: m.addSubproblem(add_line_graph(m), 7, 2, 0.0, 0.0, 1.0, "B"),
     "subproblem 0 starts at vertex 7, which graph 0 does not have (its vertices are 0 to 2)"),
    ("subproblem on a graph without edges", lambda m: m.addSubproblem(m.addGraph([], []), 0, 1, 0.0, 0.0, 1.0, "C"),
     "subproblem 0 starts at vertex 0, which graph 0 does not have (it has no vertices)"),
    ("subproblem from its target to itself",
     lambda m: m.addSubproblem(add_line_graph(m), 2, 2, 0.0, 0.0, 1.0, zerbin.Variable.Domain.Integer),
     "subproblem 0 starts and ends at vertex 2, which is not supported; split the vertex into a source and a "
     "target copy"),
]


@pytest.mark.parametrize("call, message", [pytest.param(c, t, id=i) for i, c, t in CROSSED_AND_OUTSIDE])
def test_a_mistake_is_refused_at_the_call_that_makes_it(call, message, capfd):
    m = zerbin.Model()
    with pytest.raises(ValueError) as info:
        call(m)
    assert str(info.value) == message
    assert m.variables == [] and m.subproblems == []
    # Nothing was printed: the one account of the mistake is the exception.
    assert capfd.readouterr().out == ""


def test_the_next_id_is_named_and_the_model_stays_usable():
    m = zerbin.Model()
    g = add_line_graph(m)
    m.addVariable(1.0, 0.0, 1.0, "C")
    m.addSubproblem(g, 0, 2, 0.0, 1.0, 1.0, "I")
    with pytest.raises(ValueError, match=r"^variable 1 has lb 2 above its ub 1;"):
        m.addVariable(1.0, 2.0, 1.0, "C")
    with pytest.raises(ValueError, match=r"^subproblem 1 ends at vertex 9, which graph 0 does not have"):
        m.addSubproblem(g, 0, 9, 0.0, 1.0, 1.0, "I")
    # Equal bounds, and bounds the LP takes for infinite on their own side, are no mistake here.
    m.addVariable(1.0, 1.0, 1.0, "C")
    m.addVariable(0.0, -float("inf"), float("inf"), "C")
    assert [v.id for v in m.variables] == [0, 1, 2]
    # The path 0 -> 1 -> 2 (2), x0 at 0, x1 at 1 (1), x2 free at no cost.
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(3.0)


def test_bounds_that_leave_an_integral_item_no_value_name_it_and_print_no_highs_status(run_python, tmp_path):
    # A binary variable takes 0 or 1 whatever its bounds; bounds holding neither stay legal and make
    # the model infeasible. The log says which item, and HiGHS's raw status never shows.
    result = run_python("""
        import zerbin
        m = zerbin.Model()
        x = m.addVariable(1.0, 2.0, 5.0, "B")
        y = m.addVariable(1.0, 0.25, 0.75, "I")
        g = m.addGraph([1.0], [(0, 1)])
        s = m.addSubproblem(g, 0, 1, 0.0, 0.5, 0.5, "I")
        m += x + y + s >= 0
        print("FOUND", m.solve())
    """)
    assert result.returncode == 0, result.stderr
    assert "HighsStatus" not in result.stdout + result.stderr
    assert result.stderr == ""
    assert "FOUND False" in result.stdout
    log = (tmp_path / "logs" / "zerbin.log").read_text()
    for line in ("Variable 0 is binary with bounds [2, 5], which hold neither 0 nor 1: the model is infeasible",
                 "Variable 1 is integer with bounds [0.25, 0.75], which hold no integer: the model is infeasible",
                 "Subproblem 0 uses a whole number of paths, which its bounds [0.5, 0.5] do not hold: the model is "
                 "infeasible",
                 "Solve ended: the model is infeasible"):
        assert line in log and line in result.stdout, line


# ----------------------------------------------------------------------------------------------------
# A refused resource-free graph: the system's own text, and on the next line the cause this model has
# (the README's "arrive at t" on edges is test_readme.py's).

def test_the_refusal_names_a_negative_edge_cost_first():
    m = zerbin.Model()
    g = m.addGraph([1.0, -0.5, 1.0], [(0, 1), (1, 2), (2, 0)])
    m.addSubproblem(g, 0, 2, 0.0, 0.0, 1.0, "I")
    with pytest.raises(ValueError) as info:
        m.solve()
    assert str(info.value).split("\n")[1] == "Cause: edge 1 (1 -> 2) of graph 0 costs -0.5."


# ----------------------------------------------------------------------------------------------------
# Parameter names.

NAMES = ["Master_PrintOnlyRoot", "PrintTimingDetails", "Pricer_MultiThreading", "Branch_NumStrongBranchCandidates",
         "NumThreads", "Master_MinColInactity", "Master_MinRowInactity", "Master_NgSet_Alpha", "Master_NgSet_Beta",
         "Master_PrintFreqency", "Master_SepFreqency", "Pricer_MaxNumPricings", "Pricer_MaxNumVars",
         "PrimalHeu_DiveMaxIterations", "PrimalHeu_DivePrintFreqency", "TimeLimit", "TreeManager_PrintFreqency",
         "Master_UnusedThreshold", "MIPGap", "MIPGapAbs"]
FLAGS = NAMES[:3]
COUNTS = NAMES[3:17]


def edit_distance(a, b):
    """Levenshtein distance, case aside (the names compare without regard to case)."""
    a, b = a.lower(), b.lower()
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        previous, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (a[i - 1] != b[j - 1]))
    return row[len(b)]


def refusal(name, value):
    m = zerbin.Model()
    with pytest.raises(ValueError) as info:
        m.setParam(name, value)
    return str(info.value)


@pytest.mark.parametrize("spelt, meant", [
    ("Master_PrintFrequency", "Master_PrintFreqency"),
    ("Master_SepFrequency", "Master_SepFreqency"),
    ("Master_MinRowInactivity", "Master_MinRowInactity"),
    ("Master_MinColInactivity", "Master_MinColInactity"),
    ("TreeManager_PrintFrequency", "TreeManager_PrintFreqency"),
    ("PrimalHeu_DivePrintFrequency", "PrimalHeu_DivePrintFreqency"),
])
@pytest.mark.parametrize("value", [0, 3, 2.5])
def test_a_name_spelt_as_in_english_is_answered_with_the_name_meant(spelt, meant, value):
    assert refusal(spelt, value) == "Unknown parameter name, %s (did you mean %s?)" % (spelt, meant)


@pytest.mark.parametrize("name, value, hint", [
    ("TimeLimit", 60.0, "TimeLimit is a count: give it an int, not a float"),
    ("numthreads", 2.0, "NumThreads is a count: give it an int, not a float"),
    ("Master_PrintOnlyRoot", 1, "Master_PrintOnlyRoot is a flag: give it True or False"),
    ("pricer_multithreading", 0.0, "Pricer_MultiThreading is a flag: give it True or False"),
])
def test_a_known_name_with_a_value_of_another_kind_is_told_the_kind(name, value, hint):
    assert refusal(name, value) == "Unknown parameter name, %s (%s)" % (name, hint)


def test_any_misspelt_name_is_answered_with_a_nearest_name():
    # Names drawn by one to three random edits of a parameter name (case changes among them, which
    # are no edit): the name suggested is a parameter name at the least distance from the one given.
    rng = random.Random(56)
    letters = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    tried = 0
    while tried < 300:
        name = list(rng.choice(NAMES))
        for _ in range(rng.randint(1, 3)):
            where = rng.randrange(len(name) + 1)
            edit = rng.choice(["insert", "delete", "change", "case"])
            if edit == "insert":
                name.insert(where, rng.choice(letters))
            elif where < len(name) and edit == "delete" and len(name) > 1:
                del name[where]
            elif where < len(name) and edit == "change":
                name[where] = rng.choice(letters)
            elif where < len(name):
                name[where] = name[where].swapcase()
        name = "".join(name)
        if any(edit_distance(name, known) == 0 for known in NAMES):
            continue
        tried += 1
        text = refusal(name, 1.5)
        prefix = "Unknown parameter name, %s (did you mean " % name
        assert text.startswith(prefix) and text.endswith("?)"), text
        suggested = text[len(prefix):-2]
        assert suggested in NAMES, text
        least = min(edit_distance(name, known) for known in NAMES)
        assert edit_distance(name, suggested) == least, (name, suggested, least)
