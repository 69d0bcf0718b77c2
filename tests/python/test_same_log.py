"""The same model with the same settings prints the same log, times aside: at NumThreads 1, 2 and 4, on
an idle and on a busy machine, and when the same model object is solved again. Each run is a child
interpreter in a folder of its own; the machine is made busy by processes that spin meanwhile."""

import subprocess
import sys
import textwrap

import pytest

from child_python import EXAMPLES, child_env
from log_masking import mask_times
from solomon_data import instance_path


# Each builder defines build() returning a model; the run sets NumThreads, solves twice and keeps
# both logs. Costs and sizes are fixed, so that every run solves the very same model.
MODELS = {
    # Vehicle routing with loads and time windows (two resources): the bucket pricer, strong
    # branching and the dive at the root.
    "solomon_rc105_8_customers": f"""
        import vrptw
        def build():
            return vrptw.build_model(vrptw.read_solomon({instance_path("RC105")!r}, 8)).model
    """,
    # The same routes with time windows only (one resource): the bidirectional label-setting pricer.
    "solomon_r109_12_customers_time_only": f"""
        import vrptw
        def build():
            instance = vrptw.read_solomon({instance_path("R109")!r}, 12)
            n = instance.customers
            node = lambda v: vrptw.vertex_node(instance, v)
            arcs = vrptw.feasible_arcs(instance)
            costs = [vrptw.distance(node(i), node(j)) for i, j in arcs]
            times = [node(i).service * vrptw.TIME_SCALE + vrptw.scaled_distance(node(i), node(j)) for i, j in arcs]
            windows = [node(v) for v in range(n + 2)]
            time = ("E", times, "V", [w.ready * vrptw.TIME_SCALE for w in windows],
                    [w.due * vrptw.TIME_SCALE for w in windows])
            m = zerbin.Model()
            g = m.addGraph(costs, arcs, [time])
            m.addSubproblem(g, 0, n + 1, 0.0, 0.0, float(instance.vehicles), "I")
            vertices = g.vertices
            for customer in range(1, n + 1):
                m += vertices[customer] == 1
            return m
    """,
    # Fixed-charge network design on a resource-free grid: five commodities (subproblems priced side
    # by side by Dijkstra's algorithm; two share their source and are priced as one), integer
    # capacity variables with capacity rows, half of them lazy, strong branching on the capacity
    # variables and the dive.
    "network_design_five_commodities": """
        COSTS = [2, 2, 3, 4, 1, 1, 4, 3, 2, 2, 4, 4, 4, 2, 2, 2, 4, 1, 1, 2, 1, 3, 1, 3, 4, 4, 4, 4, 4, 2, 3, 1,
                 1, 2]
        FIXED = [14, 10, 13, 14, 11, 14, 8, 10, 15, 5, 9, 14, 15, 7, 10, 13, 14, 14, 6, 15, 8, 15, 14, 9, 9, 6, 6,
                 12, 15, 12, 6, 10, 6, 11]
        COMMODITIES = [(7, 3), (4, 10), (6, 10), (4, 6), (8, 6)]

        def build():
            width, height = 4, 3
            edges = []
            for y in range(height):
                for x in range(width):
                    for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
                        if 0 <= x + dx < width and 0 <= y + dy < height:
                            edges.append((y * width + x, (y + dy) * width + x + dx))
            m = zerbin.Model()
            g = m.addGraph([float(c) for c in COSTS], edges)
            for source, target in COMMODITIES:
                m.addSubproblem(g, source, target, 0.0, 1.0, 1.0, "I")
            for k, edge in enumerate(g.edges):
                capacity = m.addVariable(float(FIXED[k]), 0.0, 2.0, "I")
                m += (1 * edge - 3 * capacity <= 0, k % 2 == 0)
            return m
    """,
    # A set cover of 60 rows (3 columns a row, each in 5 rows, costs 1..100): strong branching and
    # the dive on dozens of fractional master variables, whose sides run on trial copies of the
    # node's LP, and the root's strong branching on the very LP of the dive's first step.
    "set_cover_60_rows": """
        import random

        def build():
            rng = random.Random(1)
            rows = 60
            m = zerbin.Model()
            g = m.addGraph([0.0], [(0, 1)], [])
            m.addSubproblem(g, 0, 1, 0.0, 1.0, 1.0, "B")
            terms = [[] for _ in range(rows)]
            for _ in range(3 * rows):
                x = m.addVariable(float(rng.randint(1, 100)), 0.0, 1.0, "B")
                for r in rng.sample(range(rows), 5):
                    terms[r].append((1.0, x))
            for row in terms:
                m.addConstraint(row, zerbin.Constraint.Sense.GreaterEqual, 1.0, False)
            return m
    """,
}

RUN = """
import shutil
import sys
import zerbin
sys.path.insert(0, {examples!r})
{builder}
m = build()
m.setParam("NumThreads", int(sys.argv[1]))
for round in range(2):
    m.solve()
    shutil.copy("logs/zerbin.log", "solve%d.log" % round)
"""


def run_solve(model, threads, folder):
    """The masked logs of two solves of one model object in a child interpreter."""
    folder.mkdir()
    script = RUN.format(examples=EXAMPLES, builder=textwrap.dedent(MODELS[model]))
    result = subprocess.run([sys.executable, "-c", script, str(threads)], cwd=folder, env=child_env(),
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    return [mask_times((folder / name).read_text().splitlines()) for name in ("solve0.log", "solve1.log")]


class BusyMachine:
    """Two processes that spin while the runs inside the block go on: the solve's threads then
    compete for processors and are preempted at odd moments."""

    def __enter__(self):
        count = 2
        self.spinners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]
        return self

    def __exit__(self, *exc):
        for spinner in self.spinners:
            spinner.kill()
        for spinner in self.spinners:
            spinner.wait()


@pytest.mark.parametrize("model", sorted(MODELS))
def test_same_model_same_log(model, tmp_path):
    logs = {}
    for threads in (1, 2, 4):
        logs["idle, NumThreads %d" % threads] = run_solve(model, threads, tmp_path / ("idle%d" % threads))
    with BusyMachine():
        for threads, repeat in ((1, 0), (2, 0), (2, 1)):
            logs["busy, NumThreads %d, run %d" % (threads, repeat)] = run_solve(
                model, threads, tmp_path / ("busy%d_%d" % (threads, repeat)))
    reference = logs["idle, NumThreads 1"][0]
    assert any("] Node 1(1)" in line for line in reference), "the model should branch"
    assert any("] Dive 0(0)" in line for line in reference), "the model should dive"
    for name, (first, second) in logs.items():
        assert first == reference, name
        assert second == reference, name + ", second solve of the same model"


@pytest.mark.parametrize("line, masked", [
    ("[2024-05-01 12:00:00.123] [info] Initialise time: 0.001s, Presolve time: 12.345s",
     "[info] Initialise time: <t>, Presolve time: <t>"),
    ("Node 7(3), Tree=4/9, GUB=113.6, GLB=107.1, GGap=5.72183%, LLB=107.1, #col=275, #row=11, TotalTime=0.235s",
     "Node 7(3), Tree=4/9, GUB=113.6, GLB=107.1, GGap=5.72183%, LLB=107.1, #col=275, #row=11, TotalTime=<t>"),
    ("   3|       108.8|     106.025|  inf%|   143|     9|     0|    0.000s|    1.250s|    0.000s|   10.500s|  100.000s",
     "   3|       108.8|     106.025|  inf%|   143|     9|     0|    <t>|    <t>|    <t>|   <t>|  <t>"),
    ("Total time: 0.339s, Objective value: 108.8", "Total time: <t>, Objective value: 108.8"),
    ("LP=0.5s, PR=1.25e-05s, SEP=3s", "LP=<t>, PR=<t>, SEP=<t>"),
    ("Dive 0(3), GUB=115.6, GLB=1e+06, LGap=0%", "Dive 0(3), GUB=115.6, GLB=1e+06, LGap=0%"),
])
def test_masking_hides_times_only(line, masked):
    assert mask_times([line]) == [masked]
