"""Vehicle routing with time windows, solved by branch-and-price with zerbin.

The model:
- one graph with a start depot (vertex 0), the customers (vertices 1..n) and an end depot
  (vertex n + 1); an edge for every pair that a vehicle can drive in time and within capacity;
- a time resource, listed first: every edge consumes the service time at its tail plus the travel
  time, bounded by the time window of every vertex (a vehicle may wait until a window opens);
- a load resource: every vertex consumes its demand, bounded globally by the vehicle capacity;
- one subproblem: the routes from the start to the end depot, at most one per vehicle;
- one equality per customer: it is visited exactly once.

The first resource is the one the pricing files its labels by (in buckets of its value) and the one
whose windows preprocessing tightens, so it should be the resource with narrow windows of its own
at every vertex: the time. Listed first, the load (one window [0, capacity] at every vertex) makes
the root's column generation 2 to 16 times slower (R102 with 100 customers: 10.7 s against 0.7 s;
bench/README.md, "Which resource first").

Distances follow the exact literature convention for the Solomon instances: the Euclidean distance
truncated to one decimal is both the cost and the travel time. Resources are integers, so times
are scaled by 10.

Usage: python examples/vrptw.py [SOLOMON_FILE [CUSTOMERS]]
Without a file the small instance below (the first ten customers of Solomon's R101) is solved.
"""

import math
import os
import re
import sys
from dataclasses import dataclass
from typing import List

import zerbin

# Solomon's R101 with its first ten customers, in the benchmark's own file format.
EXAMPLE_INSTANCE = """R101-10

VEHICLE
NUMBER     CAPACITY
  25         200

CUSTOMER
CUST NO.   XCOORD.   YCOORD.    DEMAND   READY TIME   DUE DATE   SERVICE TIME

    0          35      35           0       0         230           0
    1          41      49          10     161         171          10
    2          35      17           7      50          60          10
    3          55      45          13     116         126          10
    4          55      20          19     149         159          10
    5          15      30          26      34          44          10
    6          25      30           3      99         109          10
    7          20      50           5      81          91          10
    8          10      43           9      95         105          10
    9          55      60          16      97         107          10
   10          30      60          16     124         134          10
"""

TIME_SCALE = 10


@dataclass
class Node:
    number: int
    x: float
    y: float
    demand: int
    ready: int
    due: int
    service: int


@dataclass
class Instance:
    name: str
    vehicles: int
    capacity: int
    nodes: List[Node]  # nodes[0] is the depot

    @property
    def customers(self) -> int:
        return len(self.nodes) - 1


def parse_solomon(text: str, customers: int = None) -> Instance:
    """Reads an instance in Solomon's format; keeps the first `customers` customers if given."""
    lines = [line.replace("\r", "").strip() for line in text.splitlines()]
    lines = [line for line in lines if line]
    name = lines[0]
    vehicles = capacity = None
    nodes = []
    for index, line in enumerate(lines):
        if line.upper().startswith("NUMBER") and "CAPACITY" in line.upper():
            vehicles, capacity = (int(value) for value in lines[index + 1].split()[:2])
        fields = line.split()
        if len(fields) == 7 and all(_is_number(field) for field in fields) and vehicles is not None:
            number, x, y, demand, ready, due, service = fields
            nodes.append(Node(int(number), float(x), float(y), int(float(demand)), int(float(ready)),
                              int(float(due)), int(float(service))))
    if vehicles is None or not nodes:
        raise ValueError("not a Solomon instance: no vehicle section or no customers")
    if customers is not None:
        nodes = nodes[:customers + 1]
    return Instance(name, vehicles, capacity, nodes)


def read_solomon(path: str, customers: int = None) -> Instance:
    """Reads a Solomon instance file (CRLF line endings allowed)."""
    with open(path) as handle:
        return parse_solomon(handle.read(), customers)


def _is_number(text: str) -> bool:
    try:
        float(text)
        return True
    except ValueError:
        return False


def distance(a: Node, b: Node) -> float:
    """Euclidean distance truncated to one decimal (cost and travel time)."""
    return math.floor(10 * math.hypot(a.x - b.x, a.y - b.y)) / 10


def scaled_distance(a: Node, b: Node) -> int:
    """The travel time on the integer time scale: floor(10 * d)."""
    return math.floor(10 * math.hypot(a.x - b.x, a.y - b.y))


def vertex_node(instance: Instance, vertex: int) -> Node:
    """The node that a graph vertex stands for (the end depot is the depot again)."""
    return instance.nodes[0] if vertex == instance.customers + 1 else instance.nodes[vertex]


def feasible_arcs(instance: Instance):
    """Every (i, j) that a vehicle can drive: i the start depot or a customer, j a customer or the
    end depot, reachable before j's window closes and within capacity."""
    n = instance.customers
    arcs = []
    for i in range(0, n + 1):
        for j in range(1, n + 2):
            if i == j or (i == 0 and j == n + 1):
                continue
            a, b = vertex_node(instance, i), vertex_node(instance, j)
            earliest = (a.ready + a.service) * TIME_SCALE + scaled_distance(a, b)
            if earliest > b.due * TIME_SCALE or a.demand + b.demand > instance.capacity:
                continue
            arcs.append((i, j))
    return arcs


@dataclass
class VrptwModel:
    model: "zerbin.Model"
    graph: "zerbin.Graph"
    subproblem: "zerbin.Subproblem"
    instance: Instance


def build_model(instance: Instance, load_first: bool = False) -> VrptwModel:
    """Builds the branch-and-price model of a VRPTW instance. `load_first` lists the load before the
    time, which only makes the pricing slower (bench/solomon.py --load-first measures it)."""
    n = instance.customers
    arcs = feasible_arcs(instance)
    costs = [distance(vertex_node(instance, i), vertex_node(instance, j)) for i, j in arcs]
    time_use = [vertex_node(instance, i).service * TIME_SCALE
                + scaled_distance(vertex_node(instance, i), vertex_node(instance, j)) for i, j in arcs]
    vertices = [vertex_node(instance, v) for v in range(n + 2)]
    load = ("V", [node.demand for node in vertices[:-1]] + [0], "G", instance.capacity)
    time = ("E", time_use, "V", [node.ready * TIME_SCALE for node in vertices],
            [node.due * TIME_SCALE for node in vertices])

    model = zerbin.Model()
    # The time first: see the module's docstring.
    graph = model.addGraph(costs, arcs, [load, time] if load_first else [time, load])
    routes = model.addSubproblem(graph, 0, n + 1, 0.0, 0.0, float(instance.vehicles), "I")
    # graph.vertices builds a new list of every vertex at each access: read once, not per customer
    # (inside the loop it would make setting up the model quadratic in the number of customers).
    customer_vertices = graph.vertices
    for customer in range(1, n + 1):
        model += customer_vertices[customer] == 1
    return VrptwModel(model, graph, routes, instance)


def routes_of(solution) -> List[List[int]]:
    """The customer sequences of a solution's paths (a path used k times is listed k times)."""
    routes = []
    for path in solution.paths:
        successor = {edge.source: edge.target for edge in path.edges}
        sequence, vertex = [], 0
        while vertex in successor:
            vertex = successor[vertex]
            sequence.append(vertex)
        customers = sequence[:-1]
        routes.extend([customers] * max(1, int(round(path.x))))
    return routes


def how_it_ended(log_path: str = os.path.join("logs", "zerbin.log")) -> str:
    """How the latest solve ended, from its log's line "Solve ended: <verdict>, cost C, bound B, gap G %":
    the verdict with the proven bound and the gap (the cost is printed beside it anyway). The log
    writes the bound to its last digit (191.29999999999998); it is shown to one decimal, as the cost."""
    with open(log_path) as log:
        endings = [line.split("Solve ended: ", 1)[1].strip() for line in log if "Solve ended: " in line]
    if not endings:
        return "no ending line"
    ending = re.sub(r", cost [^,]+", "", endings[-1])
    return re.sub(r"(, bound )([^,]+)", lambda match: f"{match.group(1)}{float(match.group(2)):.1f}", ending)


def main(argv: List[str]) -> int:
    if len(argv) > 1:
        instance = read_solomon(argv[1], int(argv[2]) if len(argv) > 2 else None)
    else:
        instance = parse_solomon(EXAMPLE_INSTANCE)
    built = build_model(instance)
    built.model.setParam("TimeLimit", 600)
    print(f"Instance {instance.name}: {instance.customers} customers, {instance.vehicles} vehicles, "
          f"capacity {instance.capacity}")
    found = built.model.solve()
    # A TimeLimit stop keeps the best solution found, which need not be optimal: the ending says
    # so, and how far from optimal it may be.
    ending = how_it_ended()
    if not found:
        print(f"No solution found ({ending})")
        return 1
    best = built.model.getSolution()
    for number, route in enumerate(routes_of(best), start=1):
        stops = " ".join(str(instance.nodes[v].number) for v in route)
        print(f"Route {number}: 0 {stops} 0")
    print(f"Cost: {best.cost:.1f} ({ending})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
