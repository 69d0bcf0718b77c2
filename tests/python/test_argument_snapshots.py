"""Python code that runs while the model parses its arguments (a coefficient's __float__, a cost's
__float__, an endpoint's __index__, a generator given as bounds) and changes the lists being parsed:
the model parses the items as they stood when parsing began, so the result is a model built from
exactly those items or a clear error, never a read of freed memory. Each case runs in its own
interpreter (a read of freed memory may end the process), and refills the freed memory with
other objects so that such a read would see garbage."""

import textwrap

import pytest

PRELUDE = """
import zerbin
N = 5000
keep = []

def refill():
    # Reuses the memory of a freed list of N + 1 items.
    keep.extend(bytearray(b"\\x41" * (8 * (N + 1) - 1)) for _ in range(4))
"""

CASES = {
    "coefficient_float_clears_the_terms": ("""
        m = zerbin.Model(); x = m.addVariable(0, 0, 1, "C")
        terms = [(1.0, x)] * (N + 1)
        class Evil:
            def __float__(self):
                terms.clear(); refill(); return 2.0
        terms[0] = (Evil(), x)
        c = m.addConstraint(terms, zerbin.Constraint.Sense.LessEqual, 1.0)
        print(len(c.masterExpr), c.masterExpr[0].coeff, c.masterExpr[-1].coeff)
    """, "5001 2.0 1.0"),
    "coefficient_float_grows_the_terms": ("""
        m = zerbin.Model(); x = m.addVariable(0, 0, 1, "C")
        terms = [(1.0, x)] * 3
        class Evil:
            def __float__(self):
                terms.extend([(5.0, x)] * 100000); return 2.0
        terms[0] = (Evil(), x)
        print(len(m.addConstraint(terms, zerbin.Constraint.Sense.LessEqual, 1.0).masterExpr))
    """, "3"),
    "rhs_float_clears_the_terms_of_add_constraints": ("""
        m = zerbin.Model(); x = m.addVariable(0, 0, 1, "C")
        terms = [(1.0, x)] * (N + 1)
        class Rhs:
            def __float__(self):
                terms.clear(); refill(); return 4.0
        m.addConstraints([(terms, zerbin.Constraint.Sense.Equal, Rhs())])
        print(len(m.constraints[0].masterExpr), m.constraints[0].rhs)
    """, "5001 4.0"),
    "generator_bounds_clear_the_resources": ("""
        m = zerbin.Model()
        def ubs():
            resources.clear(); refill(); yield 5; yield 5
        resources = [("V", [0, 0], "V", [0, 0], ubs())] + [("V", [0, 0], "G", 3)] * N
        g = m.addGraph([1.0], [(0, 1)], resources)
        print(len(g.resources), g.resources[0].ubs, g.resources[-1].ubs)
    """, "5001 [5, 5] [3]"),
    "generator_bounds_clear_a_later_consumption_list": ("""
        m = zerbin.Model()
        later = [0, 0]
        def ubs():
            later.clear(); yield 5; yield 5
        try:
            m.addGraph([1.0], [(0, 1)], [("V", [0, 0], "V", [0, 0], ubs()), ("V", later, "G", 3)])
        except ValueError as error:
            print(str(error).splitlines()[0], len(m.graphs))
    """, "resource consumptions of type Vertex must have length |V| 0"),
    "int_subclass_cost_float_clears_the_costs": ("""
        m = zerbin.Model()
        class Cost(int):
            def __float__(self):
                costs.clear(); refill(); return 2.5
        costs = [Cost(1)] + [1.0] * N
        g = m.addGraph(costs, [(i, i + 1) for i in range(N + 1)])
        print(len(g.costs), g.costs[0], g.costs[-1])
    """, "5001 2.5 1.0"),
    "endpoint_index_clears_the_edges": ("""
        m = zerbin.Model()
        class End:
            def __index__(self):
                edges.clear(); refill(); return 3
        edges = [(0, End())] + [(i, i + 1) for i in range(N)]
        g = m.addGraph([1.0] * (N + 1), edges)
        print(len(g.edges), g.edges[0].target, g.edges[-1].target)
    """, "5001 3 5000"),
    # A conversion that fails raises (pybind11's cast error for a cost, a ValueError naming the range
    # for an endpoint), and nothing is added.
    "int_subclass_cost_float_raises": ("""
        m = zerbin.Model()
        class Cost(int):
            def __float__(self):
                costs.clear(); refill(); raise ZeroDivisionError("no")
        costs = [Cost(1)] + [1.0] * N
        try:
            m.addGraph(costs, [(i, i + 1) for i in range(N + 1)])
        except RuntimeError as error:
            print(str(error).startswith("Unable to cast Python instance of type "), len(m.graphs))
    """, "True 0"),
    "endpoint_index_out_of_range": ("""
        m = zerbin.Model()
        class End:
            def __index__(self):
                edges.clear(); refill(); return -1
        edges = [(0, End())] + [(i, i + 1) for i in range(N)]
        try:
            m.addGraph([1.0] * (N + 1), edges)
        except ValueError as error:
            print(str(error) == "edge target must be an int from 0 to 4294967295", len(m.graphs))
    """, "True 0"),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_lists_changed_while_parsed(name, run_python):
    body, expected = CASES[name]
    result = run_python(PRELUDE + textwrap.dedent(body))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == expected
