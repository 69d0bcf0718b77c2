"""The module surface: attributes, classes, docstrings, constructors, enums and the interpreter check."""

import glob
import os
import re
import shutil
import subprocess
import sys

import pytest

import zerbin

CLASSES = ["Vertex", "Edge", "Resource", "Graph", "Variable", "Subproblem", "Expression", "Constraint",
           "ConstraintId", "VariableId", "SubproblemId", "VertexId", "EdgeId", "GraphId", "LinearGraphExpr",
           "Term<Vertex>", "Term<Edge>", "Term<Variable>", "Term<Subproblem>", "Path", "VariableX", "Solution",
           "Model"]


def test_module_attributes_are_sum_and_the_classes():
    own = [name for name in dir(zerbin) if not name.startswith("__")]
    assert sorted(own) == sorted(CLASSES + ["sum"])
    assert zerbin.__doc__ == "Zerbin Optimisation Solver"
    for name in CLASSES:
        cls = getattr(zerbin, name)
        assert isinstance(cls, type)
        assert cls.__name__ == name
        assert cls.__module__ == "zerbin"


def test_class_docstrings():
    assert zerbin.Model.__doc__ == "this is the description"
    for name in CLASSES:
        if name != "Model":
            assert getattr(zerbin, name).__doc__ is None, name
    for enum in (zerbin.Resource.ConsumptionType, zerbin.Resource.BoundsType, zerbin.Variable.Domain,
                 zerbin.Constraint.Sense):
        assert enum.__doc__ is None or "this is" not in enum.__doc__


@pytest.mark.parametrize("name", [n for n in CLASSES if n != "Model"])
def test_only_model_can_be_constructed(name):
    with pytest.raises(TypeError) as error:
        getattr(zerbin, name)()
    assert str(error.value) == "zerbin.%s: No constructor defined!" % name


def test_model_constructor_takes_no_arguments():
    assert repr(zerbin.Model()) == "<zerbin.Model>"
    with pytest.raises(TypeError):
        zerbin.Model(1)


def test_no_attribute_dictionary_and_read_only_properties(items):
    vertex = items["v"][0]
    with pytest.raises(AttributeError):
        vertex.foo = 1
    with pytest.raises(AttributeError):
        vertex.id = 3
    with pytest.raises(AttributeError):
        items["x"].obj = 3.0
    with pytest.raises(AttributeError):
        del items["graph"].costs
    with pytest.raises(AttributeError):
        items["model"].graphs = []


@pytest.mark.parametrize("cls, names", [
    ("Vertex", ["id"]),
    ("Edge", ["id", "source", "target", "graphId"]),
    ("Resource", ["consumption", "lbs", "ubs", "consumptionType", "boundsType"]),
    ("Graph", ["id", "costs", "vertices", "edges", "resources"]),
    ("Variable", ["id", "obj", "lb", "ub", "domain"]),
    ("Subproblem", ["id", "graph", "source", "target", "lb", "ub", "domain"]),
    ("Expression", ["masterExpr", "subproblemExpr", "vertexTerms", "edgeTerms", "constant", "isValid"]),
    ("Constraint", ["id", "masterExpr", "subproblemExpr", "graphExprs", "sense", "rhs"]),
    ("LinearGraphExpr", ["vertexTerms", "edgeTerms"]),
    ("Path", ["subproblem", "edges", "x"]),
    ("VariableX", ["variable", "x"]),
    ("Solution", ["cost", "paths", "variables"]),
    ("Model", ["graphs", "subproblems", "variables", "constraints"]),
])
def test_properties_are_getter_only_in_registration_order(cls, names):
    klass = getattr(zerbin, cls)
    properties = [name for name, value in vars(klass).items() if isinstance(value, property)]
    assert properties == names
    for name in names:
        assert getattr(klass, name).fset is None and getattr(klass, name).fdel is None


def test_classes_without_properties():
    for name in ["ConstraintId", "VariableId", "SubproblemId", "VertexId", "EdgeId", "GraphId", "Term<Vertex>",
                 "Term<Edge>"]:
        klass = getattr(zerbin, name)
        own = [n for n in vars(klass) if not n.startswith("__") and n != "_pybind11_conduit_v1_"]
        assert own == [], name
        assert "__repr__" in vars(klass)


@pytest.mark.parametrize("enum, members", [
    (zerbin.Resource.ConsumptionType, [("Vertex", 0), ("Edge", 1)]),
    (zerbin.Resource.BoundsType, [("Vertex", 0), ("Edge", 1), ("Global", 2)]),
    (zerbin.Variable.Domain, [("Binary", 0), ("Integer", 1), ("Continuous", 2)]),
    (zerbin.Constraint.Sense, [("GreaterEqual", 0), ("LessEqual", 1), ("Equal", 2)]),
])
def test_enumerations(enum, members):
    assert [(name, member.value) for name, member in enum.__members__.items()] == members
    for name, value in members:
        member = getattr(enum, name)
        assert int(member) == value and member.name == name
        assert enum(value) == member
        assert member != value and not (member == value)


def test_enumerations_are_nested_strict_and_unordered():
    assert zerbin.Resource.ConsumptionType.__qualname__ == "Resource.ConsumptionType"
    assert zerbin.Constraint.Sense.__qualname__ == "Constraint.Sense"
    for missing in ("ConsumptionType", "BoundsType", "Domain", "Sense", "Binary", "Edge_"):
        assert not hasattr(zerbin, missing)
    assert not hasattr(zerbin.Resource, "Edge")
    assert not hasattr(zerbin.Variable, "Binary")
    assert zerbin.Resource.ConsumptionType.Vertex != zerbin.Resource.BoundsType.Vertex
    with pytest.raises(TypeError):
        zerbin.Constraint.Sense.GreaterEqual < zerbin.Constraint.Sense.Equal
    seven = zerbin.Variable.Domain(7)
    assert int(seven) == 7 and seven not in zerbin.Variable.Domain.__members__.values()


def test_term_classes_by_getattr(items):
    e = items["e"][0]
    v = items["v"][1]
    c = (2.0 * e + v + items["x"] + items["s"]) <= 1
    (expr,) = c.graphExprs.values()
    assert type(expr.edgeTerms[0]) is getattr(zerbin, "Term<Edge>")
    assert type(expr.vertexTerms[0]) is getattr(zerbin, "Term<Vertex>")
    assert type(c.masterExpr[0]) is getattr(zerbin, "Term<Variable>")
    assert type(c.subproblemExpr[0]) is getattr(zerbin, "Term<Subproblem>")
    assert type(c.masterExpr[0]).__name__ == "Term<Variable>"


def test_signature_texts_follow_registration_order():
    assert zerbin.sum.__doc__.startswith("sum(arg0: Iterable) -> zerbin::Expression")
    assert "Sums a list of terms" in zerbin.sum.__doc__
    assert "-> zerbin::IResource::ConsumptionType" in zerbin.Resource.consumptionType.fget.__doc__
    assert "-> zerbin::IVariable::Domain" in zerbin.Variable.domain.fget.__doc__
    assert "-> zerbin.Variable.Domain" in zerbin.Subproblem.domain.fget.__doc__
    assert "-> zerbin::IConstraint::Sense" in zerbin.Constraint.sense.fget.__doc__
    assert "-> List[zerbin.Vertex]" in zerbin.Graph.vertices.fget.__doc__
    assert "-> List[int]" in zerbin.Resource.consumption.fget.__doc__
    assert "-> List[float]" in zerbin.Graph.costs.fget.__doc__
    assert "-> Dict[zerbin::GraphId, zerbin::LinearGraphExpr]" in zerbin.Constraint.graphExprs.fget.__doc__
    assert "-> zerbin::VertexId" in zerbin.Subproblem.source.fget.__doc__
    doc = zerbin.Model.addSubproblem.__doc__
    assert ("addSubproblem(self: zerbin.Model, graph: zerbin.Graph, source: int, target: int, obj: float, "
            "lb: float, ub: float, domain: zerbin.Variable.Domain) -> zerbin.Subproblem") in doc
    assert "domain: str) -> zerbin.Subproblem" in doc
    assert "getSolution(self: zerbin.Model, idx: int = 0) -> zerbin.Solution" in zerbin.Model.getSolution.__doc__
    assert "-> List[zerbin.Solution]" in zerbin.Model.getSolutions.__doc__
    assert "addConstraints(self: zerbin.Model, constraints: Iterable) -> None" in zerbin.Model.addConstraints.__doc__
    set_param = zerbin.Model.setParam.__doc__
    assert set_param.index("arg1: bool") < set_param.index("arg1: int") < set_param.index("arg1: float")
    assert "Clone expression" in zerbin.Expression.clone.__doc__
    assert "clone(self: zerbin.Expression) -> zerbin.Expression" in zerbin.Expression.clone.__doc__


@pytest.mark.parametrize("method, doc", [
    ("addGraph", "Add a graph"), ("addSubproblem", "Add a Subproblem"), ("addVariable", "Add a variable"),
    ("addConstraint", "Add a constraint"), ("addConstraints", "Add a series of constraints"),
    ("solve", "Solve the model"), ("getNumSolutions", "Get number of solutions"), ("getSolution", "Get solution"),
    ("getSolutions", "Get solutions"), ("__iadd__", "Operator iadd"),
])
def test_model_method_docstrings(method, doc):
    assert doc in getattr(zerbin.Model, method).__doc__


# Each method's docstring begins with its fixed one-line text and goes on to say what it does.
MODEL_DOCSTRINGS = {"addGraph": "Add a graph", "addSubproblem": "Add a Subproblem", "addVariable": "Add a variable",
                    "addConstraint": "Add a constraint", "addConstraints": "Add a series of constraints",
                    "setParam": "Set a parameter", "solve": "Solve the model",
                    "getNumSolutions": "Get number of solutions", "getSolution": "Get solution",
                    "getSolutions": "Get solutions", "__iadd__": "Operator iadd"}
PROPERTY_DOCSTRINGS = {"graphs": "Get graphs", "subproblems": "Get subproblems", "variables": "Get variables",
                       "constraints": "Get constraints"}


@pytest.mark.parametrize("name, first", sorted(MODEL_DOCSTRINGS.items()))
def test_model_method_docstrings_say_what_the_method_does(name, first):
    doc = getattr(zerbin.Model, name).__doc__
    # Under each signature (one per overload): the fixed line, a blank line and the description.
    for text in re.findall(r"\) -> [^\n]+\n\n(.*?)(?=\n\n\d+\. |\Z)", doc, re.DOTALL):
        line, _, description = text.partition("\n\n")
        assert line == first, doc
        assert len(description.split()) >= 8, doc


@pytest.mark.parametrize("name, first", sorted(PROPERTY_DOCSTRINGS.items()))
def test_model_property_docstrings(name, first):
    line, _, description = getattr(zerbin.Model, name).__doc__.partition("\n\n")
    assert line == first and "order" in description


def test_the_function_and_the_method_that_return_expressions_say_what_they_do():
    for function, first in ((zerbin.sum, "Sums a list of terms"), (zerbin.Expression.clone, "Clone expression")):
        text = function.__doc__.split(") -> ", 1)[1].split("\n\n", 1)[1]
        line, _, description = text.partition("\n\n")
        assert line == first and len(description.split()) >= 8, function.__doc__


def _other_interpreter():
    """A CPython other than 3.9 on this machine, if any."""
    roots = [os.path.expanduser("~/.pyenv/versions")]
    for root in roots:
        for candidate in sorted(glob.glob(os.path.join(root, "3.1[0-9]*", "bin", "python3.1[0-9]"))):
            return candidate
    return shutil.which("python3.11") or shutil.which("python3.10")


def test_other_interpreters_are_refused(tmp_path):
    interpreter = _other_interpreter()
    if interpreter is None:
        pytest.skip("no Python 3.10 or later on this machine")
    # The module is loaded from where it lies, so that it finds its libraries as it does under 3.9
    # (installed, it finds HiGHS relative to its own folder); by name alone the other interpreter
    # would not look for a file with 3.9's extension suffix.
    load = ("import importlib.util, sys; "
            "importlib.util.module_from_spec(importlib.util.spec_from_file_location('zerbin', sys.argv[1]))")
    result = subprocess.run([interpreter, "-c", load, zerbin.__file__], cwd=tmp_path, capture_output=True,
                            text=True, env={"PATH": os.environ.get("PATH", "")})
    version = subprocess.run([interpreter, "-c", "import sys; print(sys.version)"], capture_output=True,
                             text=True).stdout.strip()
    assert result.returncode != 0
    assert ("ImportError: Python version mismatch: module was compiled for Python 3.9, but the interpreter "
            "version is incompatible: %s." % version) in result.stderr


def test_module_attributes_are_set_in_registration_order():
    own = [name for name in vars(zerbin) if not name.startswith("__")]
    assert own == ["sum"] + CLASSES
    names = list(vars(zerbin))
    assert names.index("__doc__") < names.index("sum")
