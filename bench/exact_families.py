#!/usr/bin/env python3
"""Long runs of the families of models whose only solution sits at the bounds, each judged against the
brute-force oracle as the tests judge a few of them (tests/python/test_exact_at_bounds.py and
test_shared_graph_models.py):

- one_row, chain: rows met exactly at the bounds (at_bound_families.draw_one_row, draw_chain), the
  oracle in exact arithmetic on the doubles as they are;
- slack: a row whose only slack is a continuous value at its bound (draw_slack_at_bound);
- spans: an integral flow tied to a continuous one by a coefficient of 2.5e6 to 1e7 on a graph both
  subproblems share (shared_graph_models.draw_spans), the documented edge endings not accepted.

    PYTHONPATH=build python bench/exact_families.py --families one_row,chain,slack,spans --count 1000

Prints every failing seed and one line per family: drawn, failing."""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import at_bound_families  # noqa: E402
import documented_refusals  # noqa: E402
import property_models  # noqa: E402
import shared_graph_models  # noqa: E402
import zerbin  # noqa: E402

FAMILIES = {"one_row": at_bound_families.draw_one_row, "chain": at_bound_families.draw_chain,
            "slack": at_bound_families.draw_slack_at_bound, "spans": shared_graph_models.draw_spans}


def expected_answers(family, model):
    if family == "spans":
        return [answer for answer in property_models.answers(model) if answer[0] not in documented_refusals.EDGE_TEXTS]
    return [at_bound_families.exact_optimum(model)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--families", default=",".join(FAMILIES))
    parser.add_argument("--start", type=int, default=0)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    # Every solve writes logs/zerbin.log below the working directory.
    os.chdir(tempfile.mkdtemp(prefix="exact_families_"))
    for family in args.families.split(","):
        failing = 0
        for seed in range(args.start, args.start + args.count):
            model = FAMILIES[family](seed)
            result = property_models.solve(zerbin, model)
            failures = property_models.check_answers(model, expected_answers(family, model), result)
            if failures:
                failing += 1
                print("%s seed %d: %s" % (family, seed, failures[0]), flush=True)
        print("%s: drawn %d, failing %d" % (family, args.count, failing), flush=True)


if __name__ == "__main__":
    main()
