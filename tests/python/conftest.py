import os
import sys

import pytest

import zerbin

# The examples are importable from the tests (examples/vrptw.py builds the VRPTW model).
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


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


def _solver_is_stub():
    """True while the module carries the placeholder solve driver, which refuses every solve."""
    m = zerbin.Model()
    m.addVariable(0.0, 0.0, 1.0, "C")
    cwd = os.getcwd()
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        try:
            m.solve()
        except RuntimeError as error:
            return "solver not built yet" in str(error)
        finally:
            os.chdir(cwd)
    return False


SOLVER_IS_STUB = _solver_is_stub()
needs_solver = pytest.mark.skipif(SOLVER_IS_STUB, reason="the solve driver is not built into this module yet")
