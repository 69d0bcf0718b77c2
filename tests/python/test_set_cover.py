"""Set covers in the master, beside one fixed path: every variable is in the LP from the start, the LP
without the path's column is infeasible and phase I runs first. The optimum is HiGHS's MIP optimum of
the same set cover, solved directly through the libhighs of the installed highsbox wheel."""

import ctypes
import os
import random

import pytest

import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

OPTIMAL = 7  # kHighsModelStatusOptimal


def draw(rows, seed, rows_per_column=5):
    """3 * rows columns of cost 1..100, each covering `rows_per_column` distinct random rows."""
    rng = random.Random(seed)
    return [(float(rng.randint(1, 100)), sorted(rng.sample(range(rows), rows_per_column)))
            for _ in range(3 * rows)]


def highs_mip_optimum(rows, columns):
    import highsbox

    lib = ctypes.CDLL(os.path.join(highsbox.highs_lib_dir(), "libhighs.so"))
    lib.Highs_create.restype = ctypes.c_void_p
    lib.Highs_getObjectiveValue.restype = ctypes.c_double
    lib.Highs_getObjectiveValue.argtypes = [ctypes.c_void_p]
    doubles = lambda values: (ctypes.c_double * len(values))(*values)
    ints = lambda values: (ctypes.c_int * len(values))(*values)
    starts, indices = [], []
    for _, covered in columns:
        starts.append(len(indices))
        indices.extend(covered)
    n = len(columns)
    highs = ctypes.c_void_p(lib.Highs_create())
    try:
        lib.Highs_setBoolOptionValue(highs, b"output_flag", 0)
        lib.Highs_setDoubleOptionValue(highs, b"mip_rel_gap", ctypes.c_double(0.0))
        lib.Highs_passMip(highs, n, rows, len(indices), 1, 1, ctypes.c_double(0.0),
                          doubles([cost for cost, _ in columns]), doubles([0.0] * n), doubles([1.0] * n),
                          doubles([1.0] * rows), doubles([1e30] * rows), ints(starts), ints(indices),
                          doubles([1.0] * len(indices)), ints([1] * n))
        lib.Highs_run(highs)
        assert lib.Highs_getModelStatus(highs) == OPTIMAL
        return lib.Highs_getObjectiveValue(highs)
    finally:
        lib.Highs_destroy(highs)


def build(rows, columns):
    m = zerbin.Model()
    graph = m.addGraph([0.0], [(0, 1)], [])
    m.addSubproblem(graph, 0, 1, 0.0, 1.0, 1.0, "B")
    terms = [[] for _ in range(rows)]
    for cost, covered in columns:
        x = m.addVariable(cost, 0.0, 1.0, "B")
        for r in covered:
            terms[r].append((1.0, x))
    for row in terms:
        m.addConstraint(row, zerbin.Constraint.Sense.GreaterEqual, 1.0, False)
    m.setParam("NumThreads", 1)
    return m


# (rows, seed, rows each column covers): covers of 3 rows leave more rows to few columns.
CASES = [(30, 1, 5), (30, 2, 3), (40, 3, 5), (40, 4, 3), (60, 5, 5)]


@pytest.mark.parametrize("rows, seed, per_column", CASES)
def test_the_optimum_of_a_set_cover_is_highs_mip_optimum(rows, seed, per_column):
    columns = draw(rows, seed, per_column)
    expected = highs_mip_optimum(rows, columns)
    m = build(rows, columns)
    assert m.solve() is True
    assert m.getSolution().cost == pytest.approx(expected, rel=1e-9, abs=1e-6)
