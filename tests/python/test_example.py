"""The VRPTW example run as a program: it prints its routes and their cost."""

import os
import re
import subprocess
import sys

import oracle
import vrptw
from child_python import EXAMPLES, child_env

EXAMPLE = os.path.join(EXAMPLES, "vrptw.py")


def run_example(tmp_path, *arguments):
    return subprocess.run([sys.executable, EXAMPLE, *arguments], capture_output=True, text=True, env=child_env(),
                          cwd=tmp_path, timeout=600)


def test_example_prints_an_optimal_plan(tmp_path):
    result = run_example(tmp_path)
    assert result.returncode == 0, result.stderr
    routes = re.findall(r"^Route \d+: 0 ((?:\d+ )+)0$", result.stdout, re.MULTILINE)
    customers = sorted(int(c) for route in routes for c in route.split())
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE)
    assert customers == list(range(1, instance.customers + 1))
    (cost,) = re.findall(r"^Cost: ([0-9.]+)$", result.stdout, re.MULTILINE)
    best, _ = oracle.vrptw_optimum(instance)
    assert abs(float(cost) - best) < 0.05


def test_reader_keeps_the_first_customers():
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE, customers=4)
    assert (instance.name, instance.vehicles, instance.capacity, instance.customers) == ("R101-10", 25, 200, 4)
    depot, first = instance.nodes[0], instance.nodes[1]
    assert (depot.x, depot.y, depot.due) == (35.0, 35.0, 230)
    assert (first.demand, first.ready, first.due, first.service) == (10, 161, 171, 10)
    assert vrptw.distance(depot, first) == 15.2  # sqrt(36 + 196) = 15.23... truncated
    assert vrptw.scaled_distance(depot, first) == 152
