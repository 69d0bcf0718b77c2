"""A node's bound is a bound of the model whatever digits its edge costs have: pricing does not
compare paths on sums rounded to millionths edge by edge, which put a chain of 29 edges of 0.00100051
(each rounded up by 4.9e-7) above a skip of them that costs 1.3e-5 more, so that the search dropped
the chain and the solve ended "optimal" with every path on the skip.

Checked against exact optima (fine_cost_models.py: the cheapest path of a DAG in fractions, or the
explicit MIP over every walk) on the report's model and on drawn models of the family, at the
default gaps and at MIPGap 0, judged by the README's tolerance for those gaps. ZERBIN_FINE_COST_DRAWS
sets how many models are drawn (a few thousand make the long run)."""

import os

import pytest

import fine_cost_models
import zerbin

pytestmark = pytest.mark.usefixtures("in_tmp_dir")  # every solve writes logs/zerbin.log

DRAWS = int(os.environ.get("ZERBIN_FINE_COST_DRAWS", "48"))


def assert_exact(model):
    best = fine_cost_models.optimum(model)
    result = fine_cost_models.solve(zerbin, model)
    failures = fine_cost_models.failures(model, result, best)
    assert not failures, "%s\n%s" % (failures, fine_cost_models.model_building.snippet(model))


@pytest.mark.parametrize("gaps", sorted(fine_cost_models.GAP_SETTINGS))
def test_report_chain_ends_at_its_optimum(gaps):
    model = dict(fine_cost_models.user_example(), gaps=gaps)
    assert float(fine_cost_models.optimum(model)) == pytest.approx(16 * 60 * 0.00100051, abs=1e-12)
    assert_exact(model)


@pytest.mark.parametrize("kind", fine_cost_models.RESOURCE_KINDS)
@pytest.mark.parametrize("gaps", sorted(fine_cost_models.GAP_SETTINGS))
def test_report_chain_with_every_kind_of_resource(kind, gaps):
    """The report's chain on every pricer: its edge count replaced by each kind of resources of the
    family (none: the resource-free pricer)."""
    model = fine_cost_models.user_example()
    graph = model["graphs"][0]
    graph["resources"] = fine_cost_models.resources_of(kind, graph["edges"], graph["n"], seed=1)
    assert_exact(dict(model, gaps=gaps, kind=kind))


@pytest.mark.parametrize("seed", range(DRAWS))
def test_drawn_models_end_at_their_optima(seed):
    assert_exact(fine_cost_models.draw(seed))
