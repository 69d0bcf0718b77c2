"""Compact two-index VRPTW MIP solved by HiGHS's own branch-and-cut (through highspy).

The baseline the branch-and-price solve is compared with. Same data convention as the zerbin
model: distances floor(10*d)/10, times scaled by 10 so every time is an integer; the travel time of
arc (i, j) is service(i) + distance(i, j). Variables: x_ij for every arc that can be used at all, a
service start time T_i within each window and a load L_i; time and load are linked to the arcs by
big-M constraints.

Run as a script it solves one instance and prints "objective seconds status" on one line, so the
benchmark can run it in a child process (highspy carries its own copy of HiGHS).
"""
import math
import sys
import time


def distances10(inst):
    nodes = inst.nodes
    return [[math.floor(10 * math.hypot(a.x - b.x, a.y - b.y)) for b in nodes] for a in nodes]


def solve_compact(inst, time_limit=600.0, threads=1):
    import highspy
    import numpy as np

    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("time_limit", float(time_limit))
    h.setOptionValue("threads", int(threads))
    h.setOptionValue("mip_rel_gap", 1e-6)

    d = distances10(inst)
    n = inst.customers  # customers 1..n; node 0 is the depot, node n+1 its copy at the end
    end = n + 1
    node = lambda i: 0 if i == end else i
    ready = [10 * inst.nodes[node(i)].ready for i in range(n + 2)]
    due = [10 * inst.nodes[node(i)].due for i in range(n + 2)]
    service = [10 * inst.nodes[node(i)].service for i in range(n + 2)]
    demand = [inst.nodes[node(i)].demand for i in range(n + 2)]
    Q = inst.capacity

    arcs = []
    for i in range(0, n + 1):
        for j in range(1, n + 2):
            if i == j or (i == 0 and j == end):
                continue
            travel = service[i] + d[node(i)][node(j)]
            if ready[i] + travel > due[j] or demand[i] + demand[j] > Q:
                continue
            arcs.append((i, j, travel, d[node(i)][node(j)] / 10.0))

    inf = highspy.kHighsInf
    # columns: x (binary), T_i, L_i
    num_x = len(arcs)
    for _ in arcs:
        h.addVar(0.0, 1.0)
    for i in range(n + 2):
        h.addVar(float(ready[i]), float(due[i]))
    for i in range(n + 2):
        h.addVar(float(demand[i]), float(Q))
    h.changeColsCost(num_x, np.arange(num_x, dtype=np.int32), np.array([a[3] for a in arcs]))
    h.changeColsIntegrality(num_x, np.arange(num_x, dtype=np.int32),
                            np.array([highspy.HighsVarType.kInteger] * num_x))
    T = lambda i: num_x + i
    L = lambda i: num_x + n + 2 + i

    out_arcs = {i: [] for i in range(n + 2)}
    in_arcs = {i: [] for i in range(n + 2)}
    for k, (i, j, _, _) in enumerate(arcs):
        out_arcs[i].append(k)
        in_arcs[j].append(k)
    for c in range(1, n + 1):
        h.addRow(1.0, 1.0, len(out_arcs[c]), np.array(out_arcs[c], dtype=np.int32), np.ones(len(out_arcs[c])))
        h.addRow(1.0, 1.0, len(in_arcs[c]), np.array(in_arcs[c], dtype=np.int32), np.ones(len(in_arcs[c])))
    h.addRow(-inf, float(inst.vehicles), len(out_arcs[0]), np.array(out_arcs[0], dtype=np.int32),
             np.ones(len(out_arcs[0])))
    for k, (i, j, travel, _) in enumerate(arcs):
        big_t = due[i] + travel - ready[j]
        if big_t > 0:  # T_j - T_i - M x_ij >= travel - M
            h.addRow(float(travel - big_t), inf, 3, np.array([T(j), T(i), k], dtype=np.int32),
                     np.array([1.0, -1.0, -float(big_t)]))
        # L_j - L_i - Q x_ij >= q_j - Q: with x_ij = 0 it is implied by the load bounds
        h.addRow(float(demand[j] - Q), inf, 3, np.array([L(j), L(i), k], dtype=np.int32),
                 np.array([1.0, -1.0, -float(Q)]))

    start = time.perf_counter()
    h.run()
    seconds = time.perf_counter() - start
    status = h.getModelStatus()
    optimal = status == highspy.HighsModelStatus.kOptimal
    objective = h.getInfo().objective_function_value if h.getInfo().primal_solution_status == 2 else math.inf
    return objective, seconds, optimal


if __name__ == "__main__":
    sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/examples")
    from vrptw import read_solomon

    inst = read_solomon(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None)
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
    obj, secs, opt = solve_compact(inst, limit)
    print(f"{obj} {secs} {'optimal' if opt else 'not-proven'}")
