"""An Integer or Binary subproblem beside a Continuous one on one graph, with rows on the items both
may use: the fraction may lie in the integral paths' own flow through such an item, and a branch on
that flow (the continuous paths left out of the branching row) must reach the optimum. Each model is
judged against the brute-force oracle over every walk (property_models.answers) with the checks of
property_models.check: the optimum, and every stored solution feasible as listed."""

import pytest

import shared_graph_models
import zerbin

# Drawn models: each takes well under a second.
DRAWS = 40
# Drawn models of a row spanning 2.5e6 to 1e7 (shared_graph_models.draw_spans).
SPAN_DRAWS = 60
# Drawn models of big vertex flows beside small edge flows (shared_graph_models.draw_vertex_rows).
VERTEX_ROW_DRAWS = 60

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def _judge(name, model):
    """Fails unless the solve gives one of the oracle's answers (shared_graph_models.judge)."""
    return shared_graph_models.judge(zerbin, name, model)


@pytest.mark.parametrize("name", sorted(shared_graph_models.FIXED))
@pytest.mark.parametrize("settings", ["default", "one candidate, one path"])
def test_a_fraction_in_the_integral_flow_through_a_shared_item_is_branched_on(name, settings):
    model = shared_graph_models.FIXED[name]()
    if settings != "default":
        model["settings"] = {"Branch_NumStrongBranchCandidates": 1, "Pricer_MaxNumVars": 1}
    expected, result = _judge(name, model)
    assert expected[0][0] == "optimal"


@pytest.mark.parametrize("seed", range(DRAWS))
def test_integral_and_continuous_subproblems_on_one_graph_match_brute_force(seed):
    _judge("seed %d" % seed, shared_graph_models.draw(seed))


@pytest.mark.parametrize("seed", range(SPAN_DRAWS))
def test_an_integral_flow_tied_to_a_continuous_one_by_a_large_coefficient_matches_brute_force(seed):
    _judge("seed %d" % seed, shared_graph_models.draw_spans(seed))


# Draws past VERTEX_ROW_DRAWS whose LP HiGHS leaves undecided however it is run, once phase I has met
# its rows: the rows' near-parallel columns beside a point of smaller cost within 1e-7 of them.
UNDECIDED_VERTEX_ROW_DRAWS = [82, 123, 131, 182, 232, 274, 326, 347, 354]
# A draw whose root, solved strictly once its rounded point broke a row, had paths that met a row
# 2.6e-8 short of their subproblems' least counts, and was called infeasible (optimum 12).
INFEASIBLE_VERTEX_ROW_DRAWS = [14804]


# Draws among seeds 0 to 34174 that ended otherwise. The first ones ended "numerically beyond ...
# breaks constraint 0" (optimum: the Integer walk 1-2-3-4-5 beside the continuous walk 0-2-3-4):
# solved strictly, HiGHS called the root's LP infeasible from phase I's point, and its new instance
# then called optimal a point that meets constraint 0 only through the walk 0-2-4 at -8.2e-8, past
# its bound; the walk 0-2-3-4 that meets it exactly, of the same cost as 0-1-2-3-4 in the LP, priced
# at 0 there. 18138 ended 1.38e-6 above its optimum 9 - 1.41e-6 (2 - 4.7e-7 units of a continuous
# path of cost 3), closed by a node bound rounded up to 8.999999.
FORMERLY_FAILING_VERTEX_ROW_DRAWS = [3095, 5237, 5915, 6084, 7399, 7504, 10264, 10402, 11582, 13138, 13554, 13620,
                                     16510, 17597, 18138, 18702, 18745, 20283, 21626, 26219, 27795, 28178, 28348,
                                     30850, 32714, 33441]


@pytest.mark.parametrize("seed", list(range(VERTEX_ROW_DRAWS)) + UNDECIDED_VERTEX_ROW_DRAWS
                         + INFEASIBLE_VERTEX_ROW_DRAWS + FORMERLY_FAILING_VERTEX_ROW_DRAWS)
def test_big_vertex_flows_beside_small_edge_flows_met_exactly_match_brute_force(seed):
    _judge("seed %d" % seed, shared_graph_models.draw_vertex_rows(seed))
