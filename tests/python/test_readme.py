"""The README as a user reads it: its minimal model runs as written and prints what the text says,
and the rows it gives for "visit v" and "arrive at t" mean what it says, judged by the brute-force
oracle on the README's graph."""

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


def test_the_set_up_is_two_commands_and_ci_runs_the_test_command():
    with open(README) as handle:
        set_up = re.search(r"\n## Set-up\n(.*?)\n## ", handle.read(), re.DOTALL).group(1)
    (block,) = re.findall(r"```sh\n(.*?)```", set_up, re.DOTALL)
    commands = [line.split("#")[0].strip() for line in block.splitlines() if line.split("#")[0].strip()]
    assert commands == ["bash scripts/main.sh", "bash scripts/test.sh"]
    with open(os.path.join(os.path.dirname(README), ".ci", "run")) as handle:
        steps = [line.strip() for line in handle if line.strip() and not line.startswith("#")]
    assert steps[-1] == commands[-1]
