"""Set covers in the master: zerbin's solve beside HiGHS's MIP and LP relaxation of the same model.

N rows sum >= 1, 3N Binary variables of cost 1..100 each covering 5 random rows (seeded), beside
one graph whose single path is fixed (a subproblem of bounds [1, 1] on one edge of cost 0), so the
master LP holds every variable from the start and the path column enters by pricing. One row per
size: zerbin's whole solve (time, objective, whether it proved optimality) and its root LP (phase I
and phase II, read from the root's iteration table: NodeTime of its last row, and its value
LLP; the LPtime column counts only some of these solves), then HiGHS's MIP and its LP relaxation
(time, objective, simplex iterations), both with one thread, HiGHS through the libhighs of the
installed highsbox wheel. zerbin runs in a child process of its own.

    python bench/set_cover.py --sizes 500,1000,2000 --time-limit 60
    python bench/set_cover.py --sizes 2000 --threads 2 --build /path/to/other/build   # another build
"""
import argparse
import ctypes
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
COLUMNS_PER_ROW = 3
ROWS_PER_COLUMN = 5
MAX_COST = 100


def draw(rows, seed):
    """Costs and covered rows of every column."""
    rng = random.Random(seed)
    costs = []
    covers = []
    for _ in range(COLUMNS_PER_ROW * rows):
        costs.append(float(rng.randint(1, MAX_COST)))
        covers.append(sorted(rng.sample(range(rows), ROWS_PER_COLUMN)))
    return {"rows": rows, "costs": costs, "covers": covers}


# ----------------------------------------------------------------------------------------------------
# zerbin, in the child


def solve_zerbin(instance, time_limit, threads):
    import zerbin

    m = zerbin.Model()
    graph = m.addGraph([0.0], [(0, 1)], [])
    m.addSubproblem(graph, 0, 1, 0.0, 1.0, 1.0, "B")
    xs = [m.addVariable(cost, 0.0, 1.0, "B") for cost in instance["costs"]]
    terms = [[] for _ in range(instance["rows"])]
    for x, rows in zip(xs, instance["covers"]):
        for r in rows:
            terms[r].append((1.0, x))
    for row in terms:
        m.addConstraint(row, zerbin.Constraint.Sense.GreaterEqual, 1.0, False)
    m.setParam("NumThreads", threads)
    m.setParam("TimeLimit", int(time_limit))
    start = time.perf_counter()
    m.solve()
    seconds = time.perf_counter() - start
    solution = m.getSolution()
    return {"seconds": seconds, "objective": solution.cost if solution is not None else None}


FIRST_SOLUTION = re.compile(r"^(?:Node|Dive) .*GUB=([^,]+),.*TotalTime=([0-9.]+)s")


def first_solution_seconds(lines):
    """TotalTime of the first node or dive line with a finite upper bound: when a solution was first
    known (to the resolution of those lines)."""
    for line in lines:
        match = FIRST_SOLUTION.match(line)
        if match and match.group(1) not in ("inf", "-inf"):
            return float(match.group(2))
    return None


TABLE_ROW = re.compile(r"^\s*(\d+)\|(.*)$")


def root_lp_seconds(lines):
    """NodeTime and LLP of the root's last table row before diving or branching starts."""
    header = None
    last = None
    for line in lines:
        if "It|" in line and header is None:
            header = [field.strip() for field in line.split("|")]
            continue
        if header is None:
            continue
        if line.startswith("Diving") or line.startswith("Node 1(") or line.startswith("Total time"):
            break
        if TABLE_ROW.match(line):
            last = [field.strip() for field in line.split("|")]
    if header is None or last is None:
        return None, None
    row = dict(zip(header, last))
    return float(row["NodeTime"].rstrip("s")), float(row["LLP"])


def run_zerbin(instance, time_limit, threads, build):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "instance.json")
        with open(path, "w") as out:
            json.dump(instance, out)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(
            p for p in [build, os.environ.get("PYTHONPATH", "")] if p))
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", path, str(time_limit),
                               str(threads)],
                              cwd=folder, env=env, capture_output=True, text=True, check=True)
    lines = done.stdout.splitlines()
    result = json.loads(lines[-1])
    result["root_seconds"], result["root_lp"] = root_lp_seconds(lines)
    result["proved"] = not any("TimeLimit reached" in line for line in lines)
    result["first_solution"] = first_solution_seconds(lines)
    return result


# ----------------------------------------------------------------------------------------------------
# HiGHS through its C API


def load_highs():
    import highsbox

    lib = ctypes.CDLL(os.path.join(highsbox.highs_lib_dir(), "libhighs.so"))
    lib.Highs_create.restype = ctypes.c_void_p
    lib.Highs_getObjectiveValue.restype = ctypes.c_double
    for name in ("Highs_destroy", "Highs_run", "Highs_getModelStatus"):
        getattr(lib, name).argtypes = [ctypes.c_void_p]
    lib.Highs_getObjectiveValue.argtypes = [ctypes.c_void_p]
    return lib


def solve_highs(lib, instance, integral, time_limit):
    n = len(instance["costs"])
    rows = instance["rows"]
    starts, indices = [], []
    for covered in instance["covers"]:
        starts.append(len(indices))
        indices.extend(covered)
    doubles = lambda values: (ctypes.c_double * len(values))(*values)
    ints = lambda values: (ctypes.c_int * len(values))(*values)
    inf = 1e30
    h = ctypes.c_void_p(lib.Highs_create())
    lib.Highs_setBoolOptionValue(h, b"output_flag", 0)
    lib.Highs_setIntOptionValue(h, b"threads", 1)
    lib.Highs_setDoubleOptionValue(h, b"time_limit", ctypes.c_double(time_limit))
    lib.Highs_setDoubleOptionValue(h, b"mip_rel_gap", ctypes.c_double(1e-6))
    lib.Highs_passMip(h, n, rows, len(indices), 1, 1, ctypes.c_double(0.0), doubles(instance["costs"]),
                      doubles([0.0] * n), doubles([1.0] * n), doubles([1.0] * rows), doubles([inf] * rows),
                      ints(starts), ints(indices), doubles([1.0] * len(indices)),
                      ints([1 if integral else 0] * n))
    start = time.perf_counter()
    lib.Highs_run(h)
    seconds = time.perf_counter() - start
    status = lib.Highs_getModelStatus(h)
    objective = lib.Highs_getObjectiveValue(h)
    iterations = ctypes.c_int(0)
    lib.Highs_getIntInfoValue(h, b"simplex_iteration_count", ctypes.byref(iterations))
    lib.Highs_destroy(h)
    optimal = status == 7  # kHighsModelStatusOptimal
    return {"seconds": seconds, "objective": objective, "optimal": optimal, "iterations": iterations.value}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sizes", default="500,1000,2000")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--time-limit", type=float, default=60.0)
    parser.add_argument("--threads", type=int, default=1, help="zerbin's NumThreads (HiGHS runs on one)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="folder of the zerbin module")
    parser.add_argument("--no-highs", action="store_true", help="zerbin alone")
    args = parser.parse_args()

    lib = load_highs()
    print("| rows | cols | zerbin s | zerbin obj | proved | first solution s | root LP s | HiGHS MIP s | MIP obj "
          "| root LLP | HiGHS LP s | LP obj | LP iters | root LP / HiGHS LP |")
    print("|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for rows in (int(size) for size in args.sizes.split(",")):
        instance = draw(rows, args.seed)
        z = run_zerbin(instance, args.time_limit, args.threads, args.build)
        if args.no_highs:
            mip = relaxation = {"seconds": float("nan"), "objective": float("nan"), "optimal": True,
                                "iterations": 0}
        else:
            mip = solve_highs(lib, instance, True, args.time_limit)
            relaxation = solve_highs(lib, instance, False, args.time_limit)
        root = z["root_seconds"]
        ratio = f"{root / relaxation['seconds']:.1f}" if root is not None else "-"
        root_text = f"{root:.3f}" if root is not None else "not reached"
        root_lp = f"{z['root_lp']:.4f}" if z["root_lp"] is not None else "-"
        first = f"{z['first_solution']:.2f}" if z["first_solution"] is not None else "none"
        print(f"| {rows} | {len(instance['costs'])} | {z['seconds']:.2f} | {z['objective']} | "
              f"{'yes' if z['proved'] else 'no'} | {first} | {root_text} | "
              f"{mip['seconds']:.2f} | {mip['objective']:g}{'' if mip['optimal'] else ' (not proved)'} | "
              f"{root_lp} | {relaxation['seconds']:.3f} | {relaxation['objective']:.4f} | "
              f"{relaxation['iterations']} | "
              f"{ratio} |", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        with open(sys.argv[2]) as source:
            print(json.dumps(solve_zerbin(json.load(source), float(sys.argv[3]), int(sys.argv[4]))), flush=True)
    else:
        main()
