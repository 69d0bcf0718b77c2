"""Paths below the integrality tolerance in the LP solution, and the tree and the dive around them
(small_path_models.py): each drawn model in its neighbours (every row lazy, none lazy, the two
subproblems on one graph or each on a copy of it), each checked against the brute-force oracle by
the long run's judge; the oracle must find the neighbours' optima equal.

Faults that met such models: a side of strong branching that HiGHS left undecided (status
"unknown" on rows spanning 1e9) ended the solve with RuntimeError (seed 5 below; seed 2 too once
the branching candidates counted every path), and before this round's mends the every-row-lazy
neighbour of seed 48 ran into the TimeLimit without a solution. The branching candidates' own fault (flows measured without the
paths that the branching rows count, the same decision again at every level) is guarded by the
branching tests of the C++ suite and by the seeds of test_property_known_faults.py, whose
neighbours are checked there."""

import pytest

import small_path_models
import zerbin

# A modest share for CI; bench/property_run.py is the place for long sweeps.
SEEDS = list(range(12)) + [48]


@pytest.mark.usefixtures("in_tmp_dir")
@pytest.mark.parametrize("seed", SEEDS)
def test_small_paths_and_their_neighbours_match_the_oracle(seed):
    found = small_path_models.judge_neighbours(zerbin, small_path_models.draw(seed))
    assert [(name, answer, failures) for name, answer, failures in found if failures] == []
    statuses = {answer[0] for _, answer, _ in found}
    assert len(statuses) == 1, found
    if statuses == {"optimal"}:
        optima = [answer[1] for _, answer, _ in found]
        assert max(optima) - min(optima) <= 1e-9 * max(1.0, abs(optima[0])), found
