"""No object of a zerbin class exists without its C++ value. pybind11 builds the value in __init__, so
an object made by __new__ alone would carry none, and using it would read uninitialised memory (a
crash, or a garbage id that a constraint then takes). Every class therefore refuses __new__ with
TypeError, except Model and the enumerations, whose __new__ builds the whole object. Runs in its own
interpreter, since such a read would end the process."""

import copy
import pickle

import pytest

import zerbin

SCRIPT = """
import zerbin

def classes():
    for name in dir(zerbin):
        cls = getattr(zerbin, name)
        if isinstance(cls, type):
            yield cls
            yield from (inner for inner in vars(cls).values() if isinstance(inner, type))

base = zerbin.Vertex.__mro__[1]
print("classes", len(list(classes())))
for cls in classes():
    for how, make in (("own", lambda: cls.__new__(cls)), ("base", lambda: base.__new__(cls)),
                      ("object", lambda: object.__new__(cls))):
        try:
            made = make()
        except TypeError:
            print(cls.__qualname__, how, "refused")
            continue
        print(cls.__qualname__, how, "made", repr(made), type(made).__qualname__)
"""


def test_new_alone_never_makes_an_object_without_its_value(run_python):
    result = run_python(SCRIPT)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    counted = int(lines[0].split()[1])
    outcomes = [line.split(" ", 2) for line in lines[1:]]
    assert counted > 20 and len(outcomes) == 3 * counted  # every class and enumeration, three ways each
    made = [outcome for outcome in outcomes if outcome[2] != "refused"]
    assert made == [["Model", "own", "made <zerbin.Model> Model"]]


USES = [
    "zerbin.Expression.__new__(zerbin.Expression).masterExpr",
    "zerbin.sum([zerbin.Expression.__new__(zerbin.Expression)])",
    "repr(zerbin.Variable.__new__(zerbin.Variable))",
    "m.addConstraint([(1.0, zerbin.Variable.__new__(zerbin.Variable))], zerbin.Constraint.Sense.Equal, 0.0)",
    "zerbin.Solution.__new__(zerbin.Solution).cost",
    "zerbin.Variable.Domain.__new__(zerbin.Variable.Domain)",
    "m.addVariable(0, 0, 1, zerbin.Variable.__mro__[1].__new__(zerbin.Variable.Domain))",
    "zerbin.Model.__new__(zerbin.Model, 1)",
    "zerbin.Model.__new__(zerbin.Vertex)",
    "zerbin.Model.__new__(int)",
]


@pytest.mark.parametrize("use", USES)
def test_uninitialised_uses_are_type_errors(use, run_python):
    result = run_python(f"""
        import zerbin
        m = zerbin.Model()
        try:
            {use}
        except TypeError:
            print("TypeError", len(m.constraints), len(m.variables))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "TypeError 0 0\n"


def test_model_made_by_new_is_whole(run_python):
    result = run_python("""
        import zerbin
        m = zerbin.Model.__new__(zerbin.Model)
        x = m.addVariable(0, 0, 1, "B")
        assert (x.id, x.domain) == (0, zerbin.Variable.Domain.Binary)
        assert m.variables[0] is x and m.getSolutions() == []
    """)
    assert result.returncode == 0, result.stderr


def test_python_subclasses_of_model():
    class Named(zerbin.Model):
        def __init__(self, name):
            super().__init__()
            self.name = name

    class Plain(zerbin.Model):
        pass

    named = Named("n")
    assert named.name == "n" and named.addVariable(1, 0, 1, "I").id == 0
    assert Plain().addVariable(1, 0, 1, "C").id == 0
    assert Plain.__new__(Plain).addVariable(1, 0, 1, "C").id == 0
    with pytest.raises(TypeError):
        Plain(1)


@pytest.mark.parametrize("member", [zerbin.Variable.Domain.Integer, zerbin.Constraint.Sense.Equal,
                                    zerbin.Resource.BoundsType.Global, zerbin.Resource.ConsumptionType.Edge])
def test_enumerations_are_made_from_a_value(member):
    enum = type(member)
    assert enum.__new__(enum, int(member)) == member and enum(int(member)) == member
    assert pickle.loads(pickle.dumps(member)) == member
    assert copy.copy(member) == member and copy.deepcopy(member) == member
