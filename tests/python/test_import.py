import zerbin


def test_module_docstring():
    assert zerbin.__doc__ == "Zerbin Optimisation Solver"
