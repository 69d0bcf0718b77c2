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
