"""Multi-commodity flow on a grid: zerbin's master LP beside a plain column generation and the arc-flow LP.

The instance: an S x S grid with edges both ways (costs 1..20), K commodities between random vertex
pairs, each a Continuous subproblem whose bounds are both its demand (1..5), and flow(e) <= 6 on
every third edge (seeded). Three solvers, each in a child process of its own:

- zerbin (NumThreads 2): total seconds, and the LP and pricing seconds of its iteration table;
- a plain column generation in Python over highspy: a restricted master of path columns with one
  big-M artificial column per commodity, Dijkstra from each source on the reduced edge costs, every
  improving path added, the same Highs object kept between re-solves, primal simplex;
- HiGHS on the arc-flow LP (one flow variable per commodity and edge), under --arc-limit seconds.

One row per size and solver: total, LP and pricing seconds, the optimum, the iterations and the
ratio to the plain column generation's total.

    PYTHONPATH=build python3.9 bench/mcf_master.py --sizes 30:100 40:200 60:500
    PYTHONPATH=build python3.9 bench/mcf_master.py --sizes 40:200 --solvers plain,zerbin
    python3.9 bench/mcf_master.py --builds old=../old/build new=build   # two builds side by side
"""
import argparse
import heapq
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

BIG_M = 1.0e5
CAPACITY = 6.0


def draw(size, commodities, seed=7):
    rng = random.Random(seed)
    edges = []
    for r in range(size):
        for c in range(size):
            v = r * size + c
            if c + 1 < size:
                edges += [(v, v + 1), (v + 1, v)]
            if r + 1 < size:
                edges += [(v, v + size), (v + size, v)]
    costs = [float(rng.randint(1, 20)) for _ in edges]
    pairs = []
    while len(pairs) < commodities:
        s, t = rng.randrange(size * size), rng.randrange(size * size)
        if s != t:
            pairs.append((s, t, float(rng.randint(1, 5))))
    capped = list(range(0, len(edges), 3))
    return {"vertices": size * size, "edges": edges, "costs": costs, "pairs": pairs, "capped": capped}


def solve_zerbin(inst):
    import zerbin

    m = zerbin.Model()
    m.setParam("NumThreads", 2)
    g = m.addGraph(inst["costs"], [tuple(e) for e in inst["edges"]], [])
    for s, t, d in inst["pairs"]:
        m.addSubproblem(g, s, t, 0.0, d, d, "C")
    for e in inst["capped"]:
        m += g.edges[e] <= CAPACITY
    start = time.perf_counter()
    found = m.solve()
    seconds = time.perf_counter() - start
    return {"seconds": seconds, "objective": m.getSolution().cost if found else None}


def dijkstra(adjacency, costs, source, targets):
    """Distances and last edges from source on costs, until every target is settled."""
    distance = [float("inf")] * len(adjacency)
    last = [-1] * len(adjacency)
    distance[source] = 0.0
    heap = [(0.0, source)]
    left = set(targets)
    while heap and left:
        d, v = heapq.heappop(heap)
        if d > distance[v]:
            continue
        left.discard(v)
        for e, w in adjacency[v]:
            nd = d + costs[e]
            if nd < distance[w] - 1e-12:
                distance[w] = nd
                last[w] = e
                heapq.heappush(heap, (nd, w))
    return distance, last


def solve_plain(inst):
    import highspy
    import numpy as np

    edges, costs, pairs = inst["edges"], inst["costs"], inst["pairs"]
    capped = inst["capped"]
    cap_row = {e: i for i, e in enumerate(capped)}
    adjacency = [[] for _ in range(inst["vertices"])]
    for e, (u, v) in enumerate(edges):
        adjacency[u].append((e, v))
    k = len(pairs)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("simplex_strategy", 4)
    h.setOptionValue("threads", 1)
    inf = highspy.kHighsInf
    # Rows 0..k-1: demands; then one row per capped edge.
    lower = [d for _, _, d in pairs] + [-inf] * len(capped)
    upper = [d for _, _, d in pairs] + [CAPACITY] * len(capped)
    h.addRows(len(lower), np.array(lower), np.array(upper), 0, np.array([], dtype=np.int32),
              np.array([], dtype=np.int32), np.array([], dtype=np.float64))
    for i in range(k):
        h.addCol(BIG_M, 0.0, inf, 1, np.array([i], dtype=np.int32), np.array([1.0]))
    lp_seconds = pricing_seconds = 0.0
    iterations = 0
    start = time.perf_counter()
    by_source = {}
    for i, (s, _, _) in enumerate(pairs):
        by_source.setdefault(s, []).append(i)
    while True:
        t = time.perf_counter()
        h.run()
        lp_seconds += time.perf_counter() - t
        iterations += 1
        if os.environ.get("MCF_TRACE"):
            print("TRACE", h.getInfo().simplex_iteration_count, round(time.perf_counter() - t, 3), h.getNumCol(),
                  h.getInfo().objective_function_value, file=sys.stderr)
        duals = h.getSolution().row_dual
        t = time.perf_counter()
        reduced = list(costs)
        for e, r in cap_row.items():
            reduced[e] -= duals[k + r]
        added = 0
        for s, members in by_source.items():
            distance, last = dijkstra(adjacency, reduced, s, [pairs[i][1] for i in members])
            for i in members:
                target = pairs[i][1]
                if distance[target] - duals[i] < -1e-6:
                    rows, cost, v = [i], 0.0, target
                    while v != s:
                        e = last[v]
                        cost += costs[e]
                        if e in cap_row:
                            rows.append(k + cap_row[e])
                        v = edges[e][0]
                    h.addCol(cost, 0.0, inf, len(rows), np.array(rows, dtype=np.int32), np.ones(len(rows)))
                    added += 1
        pricing_seconds += time.perf_counter() - t
        if added == 0:
            break
    return {"seconds": time.perf_counter() - start, "lp": lp_seconds, "pricing": pricing_seconds,
            "objective": h.getInfo().objective_function_value, "iterations": iterations}


def solve_arc(inst, limit):
    import highspy
    import numpy as np

    edges, costs, pairs, capped = inst["edges"], inst["costs"], inst["pairs"], inst["capped"]
    n, m, k = inst["vertices"], len(edges), len(pairs)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("threads", 1)
    h.setOptionValue("time_limit", float(limit))
    inf = highspy.kHighsInf
    # Columns: x[i, e] at i * m + e; rows: flow conservation per commodity and vertex, then capacities.
    col_cost = np.tile(np.array(costs), k)
    starts, index, value = [], [], []
    cap_row = {e: j for j, e in enumerate(capped)}
    for i in range(k):
        for e, (u, v) in enumerate(edges):
            starts.append(len(index))
            index += [i * n + u, i * n + v]
            value += [1.0, -1.0]
            if e in cap_row:
                index.append(k * n + cap_row[e])
                value.append(1.0)
    rhs = np.zeros(k * n + len(capped))
    for i, (s, t, d) in enumerate(pairs):
        rhs[i * n + s] += d
        rhs[i * n + t] -= d
    lower = rhs.copy()
    upper = rhs.copy()
    lower[k * n:] = -inf
    upper[k * n:] = CAPACITY
    lp = highspy.HighsLp()
    lp.num_col_, lp.num_row_ = k * m, k * n + len(capped)
    lp.col_cost_ = col_cost
    lp.col_lower_ = np.zeros(k * m)
    lp.col_upper_ = np.full(k * m, inf)
    lp.row_lower_, lp.row_upper_ = lower, upper
    lp.a_matrix_.format_ = highspy.MatrixFormat.kColwise
    lp.a_matrix_.start_ = np.array(starts + [len(index)], dtype=np.int32)
    lp.a_matrix_.index_ = np.array(index, dtype=np.int32)
    lp.a_matrix_.value_ = np.array(value)
    h.passModel(lp)
    start = time.perf_counter()
    h.run()
    seconds = time.perf_counter() - start
    optimal = h.getModelStatus() == highspy.HighsModelStatus.kOptimal
    return {"seconds": seconds, "lp": seconds, "objective": h.getInfo().objective_function_value if optimal else None,
            "outcome": "optimal" if optimal else "limit"}


ITERATION = re.compile(r"^\s*(\d+)\|")


def child(solver, path, arc_limit):
    with open(path) as handle:
        inst = json.load(handle)
    if solver == "zerbin":
        result = solve_zerbin(inst)
    elif solver == "plain":
        result = solve_plain(inst)
    else:
        result = solve_arc(inst, arc_limit)
    print("RESULT " + json.dumps(result), flush=True)


def run(solver, path, arc_limit, timeout, build=None):
    env = dict(os.environ)
    if build:
        env["PYTHONPATH"] = build
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    with tempfile.TemporaryDirectory() as work:
        try:
            out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", solver, path, str(arc_limit)],
                                 cwd=work, env=env, capture_output=True, text=True, timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            return {"seconds": float(timeout), "status": "timeout"}
    result = {"status": "crashed"}
    lp = pricing = 0.0
    iterations = 0
    for line in out.splitlines():
        text = line.split("] ")[-1]
        if line.startswith("RESULT "):
            result = dict(status="done", **json.loads(line[len("RESULT "):]))
        match = ITERATION.match(text)
        if match:
            # The iteration table: LPtime and PricTime add up over the node (the root: the
            # relaxation is solved there).
            fields = [f.strip() for f in text.split("|")]
            iterations = max(iterations, int(match.group(1)) + 1)
            lp, pricing = float(fields[13].rstrip("s")), float(fields[14].rstrip("s"))
    if solver == "zerbin":
        result.update(lp=lp, pricing=pricing, iterations=iterations)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--child", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--sizes", nargs="+", default=["30:100", "40:200", "60:500"], help="grid side:commodities")
    parser.add_argument("--solvers", default="plain,zerbin,arc")
    parser.add_argument("--arc-limit", type=int, default=120, help="seconds for HiGHS on the arc-flow LP")
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--builds", nargs="*", default=[],
                        help="name=folder of a zerbin build each, run side by side (default: zerbin from PYTHONPATH)")
    args = parser.parse_args()
    if args.child:
        child(args.child[0], args.child[1], int(args.child[2]))
        return
    print(f"{'size':>6} {'K':>4} {'solver':>7} {'total s':>8} {'LP s':>8} {'pricing s':>9} {'objective':>12} "
          f"{'iters':>5} {'x plain':>7}", flush=True)
    fmt = lambda v, spec: "-" if v is None else format(v, spec)
    with tempfile.TemporaryDirectory() as folder:
        for spec in args.sizes:
            size, k = (int(x) for x in spec.split(":"))
            path = os.path.join(folder, f"mcf-{size}-{k}.json")
            with open(path, "w") as out:
                json.dump(draw(size, k), out)
            plain = None
            runs = []
            for solver in args.solvers.split(","):
                if solver == "zerbin" and args.builds:
                    runs += [(name, "zerbin", folder) for name, folder in (b.split("=", 1) for b in args.builds)]
                else:
                    runs.append((solver, solver, None))
            for label, solver, build in runs:
                r = run(solver, path, args.arc_limit, args.timeout, build)
                if solver == "plain" and r.get("status") == "done":
                    plain = r["seconds"]
                ratio = r["seconds"] / plain if plain and solver != "plain" else None
                print(f"{size:>6} {k:>4} {label:>7} {fmt(r.get('seconds'), '8.2f')} {fmt(r.get('lp'), '8.2f')} "
                      f"{fmt(r.get('pricing'), '9.2f')} {fmt(r.get('objective'), '12.3f')} "
                      f"{fmt(r.get('iterations'), '5d')} {fmt(ratio, '7.2f')}"
                      + ("" if r.get("status") == "done" else f"  {r.get('status')}")
                      + (f"  {r['outcome']}" if "outcome" in r else ""), flush=True)


if __name__ == "__main__":
    main()
