import gc
import subprocess
import sys
import textwrap

import pytest

import zerbin
from child_python import EXAMPLES, child_env

# The examples are importable from the tests (examples/vrptw.py builds the VRPTW model).
sys.path.insert(0, EXAMPLES)


def pytest_configure(config):
    config.addinivalue_line("markers", "alone: needs the processors to itself; scripts/test.sh runs it after the "
                                       "parallel run, with nothing beside it")


@pytest.fixture(scope="session", autouse=True)
def own_working_folder(tmp_path_factory):
    """Runs the session in a scratch folder of its own: a solve that a test does not place elsewhere
    writes logs/zerbin.log below the working directory, and the workers of a parallel run
    (pytest -n) would otherwise write the same file."""
    with pytest.MonkeyPatch.context() as patch:
        patch.chdir(tmp_path_factory.mktemp("session"))
        yield


@pytest.fixture
def in_tmp_dir(tmp_path, monkeypatch):
    """Runs the test in a scratch folder: every solve writes logs/zerbin.log below the working directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def log_lines(in_tmp_dir):
    """Reads the lines of the latest solve's log. Drop the model (and the views that keep it alive)
    first: that closes its logger, and the log is complete."""
    def read():
        gc.collect()
        with open(in_tmp_dir / "logs" / "zerbin.log") as log:
            return log.read().splitlines()
    return read


@pytest.fixture
def run_python(tmp_path):
    """Runs a script in a fresh interpreter that imports the zerbin under test, in a scratch folder (the
    solver writes its log there). A crash shows as a failed exit status instead of ending the test run."""
    def run(script, timeout=300, preexec_fn=None):
        return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                              env=child_env(), timeout=timeout, cwd=tmp_path, preexec_fn=preexec_fn)
    return run


@pytest.fixture
def model():
    return zerbin.Model()


@pytest.fixture
def items(model):
    """A model with one graph 0->1->2 (edges 0 and 1), two variables and a subproblem."""
    graph = model.addGraph([1.0, 2.0], [(0, 1), (1, 2)])
    x = model.addVariable(1.0, 0.0, 1.0, "B")
    y = model.addVariable(2.0, 0.0, 5.0, "I")
    s = model.addSubproblem(graph, 0, 2, 1.0, 0.0, 1.0, "I")
    vertices = graph.vertices
    edges = graph.edges
    return dict(model=model, graph=graph, x=x, y=y, s=s, v=vertices, e=edges)
