"""On bounded integer domains a tree cannot deepen without end: each branch cuts off its node's LP
point. Where the LP holds a branch's bound within its tolerance, it keeps the node's point in that
child; a tree that branched there again and again deepened by one level at a time until its TimeLimit
and found no solution. The models: an Integer subproblem beside Continuous ones on one graph, with
equality rows of a vertex flow of 1e5 to 3e6 beside a small edge flow, which put the Integer paths'
count a few 1e-6 or 1e-12 off its integer (tests/data/endless_branching.json, and the family
shared_graph_models.draw_equality_rows). Each solve has a TimeLimit, and its ending is judged: the
oracle's optimum over every walk (or an answer within the rows' tolerance), never the TimeLimit."""

import re

import pytest

import case_files
import model_building
import shared_graph_models
import zerbin

CASES = case_files.load_named("endless_branching.json")
# Drawn models of the family: each takes well under a second.
DRAWS = 30
# Draws of the family whose tree deepened without end (or ran into the TimeLimit) before.
ENDLESS_DRAWS = [226, 353, 2185, 2256, 2397, 2587]
# Seconds a solve may take: a tree that deepens without end runs into it.
TIME_LIMIT = 5
SETTINGS = {
    "default": {},
    "one thread": {"NumThreads": 1},
    "one candidate": {"Branch_NumStrongBranchCandidates": 1},
    "one candidate, one path": {"Branch_NumStrongBranchCandidates": 1, "Pricer_MaxNumVars": 1},
    "no dive": {"PrimalHeu_DiveMaxIterations": 0},
    "MIPGap 0": {"MIPGap": 0.0},
}

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log


def _judge(name, model):
    """The oracle's answers for a solve under TIME_LIMIT, which gave one of them (the documented edge
    endings not taken: the rows span less than 1e8)."""
    model["time_limit"] = TIME_LIMIT
    expected, _ = shared_graph_models.judge(zerbin, name, model)
    return expected


@pytest.mark.parametrize("settings", sorted(SETTINGS))
@pytest.mark.parametrize("name", sorted(CASES))
def test_a_branch_the_lp_keeps_its_point_through_is_not_taken_again_and_again(name, settings):
    model, opt = CASES[name]
    model["settings"].update(SETTINGS[settings])
    expected = _judge("%s, %s" % (name, settings), model)
    # The optimum the case records is the oracle's over every walk.
    assert expected[0][0] == "optimal" and expected[0][1] == pytest.approx(opt, abs=1e-6)


@pytest.mark.parametrize("seed", list(range(DRAWS)) + ENDLESS_DRAWS)
def test_equality_rows_of_big_vertex_flows_on_a_shared_graph_match_brute_force(seed):
    _judge("seed %d" % seed, shared_graph_models.draw_equality_rows(seed))


def test_the_root_of_case_b_keeps_the_solution_of_its_lp_point(monkeypatch):
    # At the root of endless_branching_b the LP's integer values round to a point whose continuous
    # values must follow them; the clone that re-optimises them, started from the root's basis, was
    # called infeasible there, the point was dropped and the tree branched twice to find what the
    # root's own point holds. The solution must still be one of the oracle's answers.
    model, _ = CASES["endless_branching_b"]
    monkeypatch.setitem(model_building.FIXED_SETTINGS, "TreeManager_PrintFreqency", 1)
    expected = _judge("endless_branching_b, every node logged", model)
    assert expected[0][0] == "optimal"
    with open(model_building.LOG_FILE) as log:
        nodes = [line for line in log if re.search(r"\] Node \d+\(", line)]
    assert len(nodes) == 1, nodes
