"""The README as a user reads it: its minimal model runs as written and prints what the text says,
and the rows it gives for "visit v" and "arrive at t" mean what it says, judged by the brute-force
oracle on the README's graph; where "arrive at t" on edges needs a resource; the ending line of the
minimal model; the console lines under contextlib.redirect_stdout and how to narrow them."""

import contextlib
import io
import os
import re

import pytest

import bruteforce
import property_models
import zerbin

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def python_blocks():
    with open(README) as handle:
        return re.findall(r"```python\n(.*?)```", handle.read(), re.DOTALL)


def test_the_minimal_model_runs_as_written(run_python):
    (block,) = python_blocks()
    result = run_python(block)
    assert result.returncode == 0, result.stderr
    cost, paths = result.stdout.strip().splitlines()[-1].split(" ", 1)
    assert float(cost) == pytest.approx(6.5)
    assert sorted(eval(paths)) == [[0, 4], [1, 3]]


def test_code_reads_the_vertex_and_edge_lists_once():
    # Each access builds the whole list: an index into g.vertices or g.edges inside a loop makes
    # setting a model up quadratic in its size.
    examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "vrptw.py")
    with open(examples) as handle:
        texts = python_blocks() + [handle.read()]
    for text in texts:
        assert not re.search(r"\.(vertices|edges)\[", text), text


# The README's graph: customers 1 and 2 between source 0 and target 3; time on edges with vertex
# windows, load on vertices with one global bound.
EDGES = [(0, 1), (0, 2), (1, 2), (2, 3), (1, 3)]


def readme_model(rows, load=(0, 3, 4, 0), ub=2.0):
    graph = {"n": 4, "edges": EDGES, "costs": [1.0, 2.0, 1.5, 1.0, 2.5],
             "resources": [("E", [2, 3, 1, 2, 4], "V", [0, 1, 2, 0], [10, 8, 9, 12]), ("V", list(load), "G", 6)]}
    sub = {"graph": 0, "source": 0, "target": 3, "obj": 0.0, "lb": 0.0, "ub": ub, "domain": "I"}
    return {"graphs": [graph], "subproblems": [sub], "variables": [], "rows": rows, "settings": {}}


def row(terms, sense, rhs):
    return {"terms": terms, "sense": sense, "rhs": rhs, "lazy": False}


VISIT_BOTH = [row([("v", 0, 1, 1.0)], "==", 1.0), row([("v", 0, 2, 1.0)], "==", 1.0)]
INTO_TARGET = [("e", 0, i, 1.0) for i, (_, head) in enumerate(EDGES) if head == 3]

DOCUMENTED_ROWS = {
    "visit every customer once": readme_model(VISIT_BOTH),
    "arrive at the target twice, on the edges into it": readme_model([row(INTO_TARGET, ">=", 2.0)]),
    "arrive at the target twice, on the subproblem": readme_model([row([("s", 0, 1.0)], ">=", 2.0)]),
    "the source counts each path": readme_model([row([("v", 0, 0, 1.0)], "==", 2.0)]),
    "the target counts nothing": readme_model([row([("v", 0, 3, 1.0)], ">=", 1.0)]),
    "the target's consumption never counts": readme_model(VISIT_BOTH, load=(0, 3, 4, 1000)),
    "the source's consumption counts": readme_model(VISIT_BOTH, load=(3, 3, 4, 0)),
}


@pytest.mark.parametrize("name", sorted(DOCUMENTED_ROWS))
def test_documented_rows_mean_what_the_readme_says(name):
    model = DOCUMENTED_ROWS[name]
    expected = bruteforce.optimum(model)
    m = property_models.build(zerbin, model)
    found = m.solve()
    if expected[0] == "optimal":
        assert found and m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)
    else:
        assert expected[0] == "infeasible" and not found and m.getSolution() is None
    if name == "the target counts nothing":
        assert expected[0] == "infeasible"


# "arrive at t" on a graph without resources: on the subproblem it means what it says; on the edges
# into t it is refused, the refusal's second line naming the row and the edge (the README's example).
NO_RESOURCES = {"n": 4, "edges": EDGES, "costs": [1.0, 2.0, 1.5, 1.0, 2.5], "resources": []}


def without_resources(rows):
    return dict(readme_model(rows), graphs=[NO_RESOURCES])


def test_arrive_at_t_on_the_subproblem_needs_no_resource():
    model = without_resources([row([("s", 0, 1.0)], ">=", 2.0)])
    expected = bruteforce.optimum(model)
    assert expected[0] == "optimal"
    m = property_models.build(zerbin, model)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected[1], abs=1e-6)


def test_arrive_at_t_on_the_edges_needs_a_resource():
    m = property_models.build(zerbin, without_resources([row(INTO_TARGET, ">=", 2.0)]))
    with pytest.raises(ValueError) as info:
        m.solve()
    first, cause = str(info.value).split("\n")
    assert first.startswith("Graph not supported yet. ")
    assert cause == ("Cause: constraint 0 (>=) has the coefficient 1 on edge 3 (2 -> 3) of graph 0, so its dual can "
                     "make that edge's reduced cost negative.")
    with open(README) as handle:
        text = " ".join(handle.read().split())
    assert '"Cause: constraint 0 (>=) has the coefficient 1 on edge 3 (2 -> 3) of graph 0, ..."' in text


def minimal_model():
    (block,) = python_blocks()
    namespace = {}
    exec(block.split("if m.solve():")[0], namespace)
    return namespace["m"]


def test_the_minimal_model_ends_with_its_cost_bound_and_gap(log_lines):
    m = minimal_model()
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        assert m.solve() is True
    del m
    ending = "Solve ended: optimal (within MIPGap or MIPGapAbs), cost 6.5, bound 6.5, gap 0 %"
    assert ending + "\n" in captured.getvalue()
    assert any(line.endswith(ending) for line in log_lines())


def console_lines(settings):
    m = minimal_model()
    for name, value in settings.items():
        m.setParam(name, value)
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        m.solve()
    return captured.getvalue().splitlines()


def test_the_console_can_be_narrowed_or_kept_quiet(capfd, log_lines):
    table = {"Master_PrintFreqency": 1}
    assert max(len(line) for line in console_lines(table)) == 173
    without_table = console_lines({"Master_PrintFreqency": 0})
    assert not any("|" in line for line in without_table) and max(len(line) for line in without_table) <= 140
    quiet = console_lines({"Master_PrintFreqency": 0, "TreeManager_PrintFreqency": 0,
                           "PrimalHeu_DivePrintFreqency": 0})
    starts = ["Zerbin Optimisation Solver", "Initialise time: ", "Solve ended: ", "Total time: "]
    assert len(quiet) == len(starts) and all(line.startswith(start) for line, start in zip(quiet, starts)), quiet
    # Under redirect_stdout nothing reached the process's standard output, and the log is whole.
    assert capfd.readouterr().out == ""
    assert any("|" in line for line in console_lines({})) and any("|" in line for line in log_lines())


def test_the_set_up_is_two_commands_and_ci_runs_the_test_command():
    with open(README) as handle:
        set_up = re.search(r"\n## Set-up\n(.*?)\n## ", handle.read(), re.DOTALL).group(1)
    (block,) = re.findall(r"```sh\n(.*?)```", set_up, re.DOTALL)
    commands = [line.split("#")[0].strip() for line in block.splitlines() if line.split("#")[0].strip()]
    assert commands == ["bash scripts/main.sh", "bash scripts/test.sh"]
    with open(os.path.join(os.path.dirname(README), ".ci", "run")) as handle:
        steps = [line.strip() for line in handle if line.strip() and not line.startswith("#")]
    assert steps[-1] == commands[-1]
