"""The VRPTW example run as a program: it prints its routes and their cost."""

import os
import re
import subprocess
import sys

import oracle
import vrptw
import zerbin
from child_python import EXAMPLES, child_env

EXAMPLE = os.path.join(EXAMPLES, "vrptw.py")
SOLOMON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "solomon", "25")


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
    ((cost, ending),) = re.findall(r"^Cost: ([0-9.]+) \((.*)\)$", result.stdout, re.MULTILINE)
    best, _ = oracle.vrptw_optimum(instance)
    assert abs(float(cost) - best) < 0.05
    # Beside the cost, how the solve ended: optimal, with the bound it proved within MIPGap of it.
    verdict, bound, gap = re.fullmatch(r"(optimal \(within MIPGap or MIPGapAbs\)), bound (\S+), gap (\S+) %",
                                       ending).groups()
    assert best * (1 - 1e-4) - 0.05 <= float(bound) <= best + 0.05 and float(gap) <= 1e-2


def test_example_tells_a_time_limit_stop_beside_the_cost(tmp_path):
    # R201 with its 25 customers (optimum 463.3, tests/data/solomon) cut at the first look at the
    # clock after one second: the cost printed is that of the best solution found, and beside it the
    # ending says the search was stopped and what bound it had proved by then.
    script = ("import sys\n"
              "sys.path.insert(0, %r)\n"
              "import vrptw, zerbin\n"
              "original = zerbin.Model.setParam\n"
              "def patched(m, name, value):\n"
              "    original(m, name, 1 if name == 'TimeLimit' else value)\n"
              "zerbin.Model.setParam = patched\n"
              "sys.exit(vrptw.main(['vrptw.py', %r]))\n" % (EXAMPLES, os.path.join(SOLOMON, "R201.txt")))
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env=child_env(), cwd=tmp_path, timeout=600)
    lines = [line for line in result.stdout.splitlines() if line.startswith(("Cost: ", "No solution found"))]
    assert len(lines) == 1, result.stdout[-3000:]
    if lines[0].startswith("Cost: "):
        assert result.returncode == 0, result.stderr
        cost, ending = re.fullmatch(r"Cost: ([0-9.]+) \((.*)\)", lines[0]).groups()
        assert float(cost) >= 463.3 - 0.05
        if ending.startswith("stopped by TimeLimit"):
            assert re.fullmatch(r"stopped by TimeLimit, the best solution found is kept, "
                                r"(bound (\S+), gap \S+ %|no bound proven)", ending), ending
            bound = re.search(r"bound (\S+),", ending)
            assert bound is None or float(bound.group(1)) <= 463.3 + 0.05
        else:
            assert ending.startswith("optimal")
    else:
        assert result.returncode == 1
        assert re.fullmatch(r"No solution found \(stopped by TimeLimit, no solution found, "
                            r"(bound \S+|no bound proven)\)", lines[0]), lines[0]


def test_reader_keeps_the_first_customers():
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE, customers=4)
    assert (instance.name, instance.vehicles, instance.capacity, instance.customers) == ("R101-10", 25, 200, 4)
    depot, first = instance.nodes[0], instance.nodes[1]
    assert (depot.x, depot.y, depot.due) == (35.0, 35.0, 230)
    assert (first.demand, first.ready, first.due, first.service) == (10, 161, 171, 10)
    assert vrptw.distance(depot, first) == 15.2  # sqrt(36 + 196) = 15.23... truncated
    assert vrptw.scaled_distance(depot, first) == 152


def test_the_time_is_the_first_resource():
    # The pricing buckets its labels, and preprocessing tightens windows, on the first resource: the
    # time, with a window of its own at every vertex, not the load under one global bound.
    instance = vrptw.parse_solomon(vrptw.EXAMPLE_INSTANCE)
    built = vrptw.build_model(instance)
    time, load = built.graph.resources
    assert (time.consumptionType, time.boundsType) == (zerbin.Resource.ConsumptionType.Edge,
                                                       zerbin.Resource.BoundsType.Vertex)
    assert list(time.ubs) == [node.due * vrptw.TIME_SCALE for node in instance.nodes] + [instance.nodes[0].due
                                                                                         * vrptw.TIME_SCALE]
    assert (load.consumptionType, load.boundsType) == (zerbin.Resource.ConsumptionType.Vertex,
                                                       zerbin.Resource.BoundsType.Global)
    assert list(load.ubs) == [instance.capacity]
