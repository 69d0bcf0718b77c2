"""Solomon VRPTW benchmark: zerbin's branch-and-price against HiGHS's MIP on a compact model.

Every instance is solved twice, each in a child process of its own: by zerbin, with the model of
examples/vrptw.py (the time as the first resource; --load-first lists the load first instead), and
by HiGHS's branch-and-cut on the two-index formulation of compact_mip.py. One row per instance: the
proven optimum from solomon_optima.csv, zerbin's value, gap, whether it proved optimality, time, the
time at which the root's column generation ended and tree nodes, then the MIP's value and time and
the ratio of the times. A value below a proven optimum is a wrong answer: the run reports it and
exits with status 2.

    python bench/solomon.py --sizes 25 --sets C1,R1,RC1 --threads 2 --time-limit 60
"""
import argparse
import csv
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_DATA = os.path.join(os.path.dirname(ROOT), "shared", "data", "solomon")
sys.path.insert(0, os.path.join(ROOT, "examples"))
sys.path.insert(0, HERE)

SETS = ("C1", "R1", "RC1", "C2", "R2", "RC2")
NODE_LINE = re.compile(r"^Node \d+\(\d+\), Tree=(\d+)/(\d+), GUB=(\S+), GLB=(\S+), GGap=(\S+)%")
# A line of the column-generation table: its last column is the time since the start of the solve.
ITERATION_LINE = re.compile(r"^\s*\d+\|.*\|\s*(\d+\.\d+)s\|?\s*$")
# The first line after the root's column generation: the dive, the next node or the ending.
ROOT_ENDS = re.compile(r"^(Diving \.\.\.|Node [1-9]|Solve ended: )")


def solve_zerbin(path, customers, threads, time_limit, load_first):
    """Runs in the child: solves one instance and prints one JSON line."""
    from vrptw import build_model, read_solomon

    built = build_model(read_solomon(path, customers), load_first=load_first)
    built.model.setParam("NumThreads", threads)
    built.model.setParam("TimeLimit", time_limit)
    start = time.perf_counter()
    found = built.model.solve()
    seconds = time.perf_counter() - start
    cost = built.model.getSolution().cost if found else None
    print("RESULT " + json.dumps({"cost": cost, "seconds": seconds}), flush=True)


def run_child(args, timeout):
    env = dict(os.environ)
    # The children run in a scratch folder: keep relative PYTHONPATH entries pointing where they did.
    entries = [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(entries)
    with tempfile.TemporaryDirectory() as workdir:  # the solver writes logs/zerbin.log here
        try:
            done = subprocess.run([sys.executable] + args, cwd=workdir, env=env, capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, "", "timeout"
    return done.returncode, done.stdout, done.stderr


def zerbin_row(path, customers, threads, time_limit, load_first):
    code, out, err = run_child([__file__, "--child", path, str(customers), str(threads), str(time_limit),
                                str(int(load_first))], timeout=time_limit * 3 + 60)
    result = {"cost": None, "seconds": None, "root": None, "nodes": 0, "glb": None, "timelimit": False,
              "error": None}
    if code != 0:
        result["error"] = (err.strip().splitlines() or ["exit %s" % code])[-1]
        return result
    last_iteration = None
    for line in out.splitlines():
        iteration = ITERATION_LINE.match(line)
        if iteration:
            last_iteration = float(iteration.group(1))
        if result["root"] is None and last_iteration is not None and ROOT_ENDS.match(line):
            result["root"] = last_iteration
        match = NODE_LINE.match(line)
        if match:
            result["nodes"] = max(result["nodes"], int(match.group(2)))
            result["glb"] = float(match.group(4)) if match.group(4) not in ("-inf", "inf") else None
        if "TimeLimit reached" in line:
            result["timelimit"] = True
        if line.startswith("RESULT "):
            result.update(json.loads(line[len("RESULT "):]))
    return result


def mip_row(path, customers, time_limit):
    code, out, err = run_child([os.path.join(HERE, "compact_mip.py"), path, str(customers), str(time_limit)],
                               timeout=time_limit * 3 + 60)
    if code != 0 or not out.strip():
        return {"cost": None, "seconds": None, "optimal": False}
    cost, seconds, status = out.strip().splitlines()[-1].split()
    cost = float(cost)
    return {"cost": None if cost == float("inf") else cost, "seconds": float(seconds), "optimal": status == "optimal"}


def read_optima(data_dir):
    optima = {}
    with open(os.path.join(data_dir, "solomon_optima.csv")) as handle:
        for row in csv.DictReader(handle):
            optima[(row["instance"], int(row["customers"]))] = float(row["optimum"])
    return optima


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--child", nargs=5, help=argparse.SUPPRESS)
    parser.add_argument("--data", default=DEFAULT_DATA, help="folder with 25/, 50/, 100/ and the optima")
    parser.add_argument("--sizes", default="25", help="comma-separated customer counts (25,50,100)")
    parser.add_argument("--sets", default=",".join(SETS), help="comma-separated sets (C1,R1,RC1,C2,R2,RC2)")
    parser.add_argument("--instances", default="", help="comma-separated instance names (overrides --sets)")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--time-limit", type=int, default=60, help="seconds per instance and solver")
    parser.add_argument("--no-mip", action="store_true", help="skip the compact MIP baseline")
    parser.add_argument("--load-first", action="store_true",
                        help="list the load before the time (the slower order: see the README)")
    parser.add_argument("--jobs", type=int, default=1,
                        help="instances solved at the same time (each solver in its own process; keep "
                             "jobs x threads within the machine's cores, or the times mean little)")
    args = parser.parse_args()

    if args.child:
        path, customers, threads, limit, load_first = args.child
        solve_zerbin(path, int(customers), int(threads), int(limit), load_first == "1")
        return 0

    if not args.no_mip:
        try:
            import highspy  # noqa: F401  (the baseline runs in child processes; fail here, not per row)
        except ImportError:
            parser.error("the MIP baseline needs highspy: pip install -r bench/requirements.txt (or use --no-mip)")

    optima = read_optima(args.data)
    sets = [s.strip().upper() for s in args.sets.split(",") if s.strip()]
    names = [n.strip().upper() for n in args.instances.split(",") if n.strip()]
    wrong, ratios, misses = [], [], []
    header = (f"{'instance':<8} {'n':>3} {'optimum':>9} {'zerbin':>9} {'gap%':>7} {'proven':>6} {'time s':>8} "
              f"{'root s':>8} {'nodes':>6} {'MIP':>9} {'MIP s':>8} {'MIP/zerbin':>10}")
    print(header)
    print("-" * len(header))
    jobs = []
    for size in [int(s) for s in args.sizes.split(",") if s.strip()]:
        folder = os.path.join(args.data, str(size))
        for file in sorted(os.listdir(folder)):
            name = file.split(".")[0].upper()
            if names and name not in names:
                continue
            if not names and re.match(r"[A-Z]+\d", name).group(0) not in sets:
                continue
            jobs.append((name, size, os.path.join(folder, file)))

    def solve_both(job):
        name, size, path = job
        z = zerbin_row(path, size, args.threads, args.time_limit, args.load_first)
        m = mip_row(path, size, args.time_limit) if not args.no_mip else {"cost": None, "seconds": None}
        return z, m

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # map keeps the order of the instances, so rows print as they would one at a time.
        for (name, size, path), (z, m) in zip(jobs, pool.map(solve_both, jobs)):
            optimum = optima.get((name, size))
            proven = z["cost"] is not None and not z["timelimit"] and z["error"] is None
            if z["cost"] is not None and z["glb"] is not None and not proven:
                gap = 100 * (z["cost"] - z["glb"]) / max(abs(z["cost"]), 1e-9)
            else:
                gap = 0.0 if proven else float("nan")
            if z["cost"] is not None and optimum is not None and z["cost"] < optimum * (1 - 1e-4):
                wrong.append(f"{name}-{size}: {z['cost']} below the optimum {optimum}")
            if proven and optimum is not None and abs(z["cost"] - optimum) > 1e-4 * optimum:
                wrong.append(f"{name}-{size}: proven {z['cost']} but the optimum is {optimum}")
            if not proven:
                misses.append(f"{name}-{size}")
            ratio = ""
            if proven and m.get("optimal") and z["seconds"]:
                ratios.append(m["seconds"] / z["seconds"])
                ratio = f"{ratios[-1]:.2f}"
            fmt = lambda v, spec: "-" if v is None else format(v, spec)
            print(f"{name:<8} {size:>3} {fmt(optimum, '9.1f')} {fmt(z['cost'], '9.1f')} {gap:7.2f} "
                  f"{'yes' if proven else 'no':>6} {fmt(z['seconds'], '8.2f')} {fmt(z['root'], '8.2f')} "
                  f"{z['nodes']:>6} "
                  f"{fmt(m.get('cost'), '9.1f')} {fmt(m.get('seconds'), '8.2f')} {ratio:>10}"
                  + (f"  error: {z['error']}" if z["error"] else ""), flush=True)
    proven_count = len(jobs) - len(misses)
    print(f"proven: {proven_count} of {len(jobs)}")
    print()
    if ratios:
        print(f"median MIP time / zerbin time over {len(ratios)} instances both proved: {statistics.median(ratios):.2f}")
    print(f"not proven within {args.time_limit}s: {', '.join(misses) if misses else 'none'}")
    if wrong:
        print("WRONG ANSWERS:")
        for line in wrong:
            print("  " + line)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
