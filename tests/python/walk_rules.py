"""The walk rules of the Python tests, in one place: what a path of a subproblem may be, computed
without the solver. Every Python oracle that needs the walks of a graph (the master optimum of
bruteforce.py, the routing optima of oracle.py, the brute-force answers of single tests) enumerates
them here; what it does with them (a MIP, a set partition, a least cost) stays with it.

- A walk is a non-empty list of edge indices from the source, each edge starting where the previous
  one ended; it reaches the target each time it enters it.
- Closed ends (the paths of a graph with resources): no edge into the source and none out of the
  target (unless they coincide), so a walk ends at its first arrival at the target. Other vertices
  may repeat.
- A resource is the tuple handed to Model.addGraph: (consumption "V"/"E", consumption list, "V",
  lower list, upper list) or (consumption "V"/"E", consumption list, "G", capacity), the global form
  also as (..., "G", None, capacity). It starts at the lower bound of the source's window (0 for a
  global bound). Over an edge u->w it grows by the consumption of the edge (edge consumption) or of
  the tail u (vertex consumption); a walk arriving before the window of w opens waits until it opens,
  and the value must then not exceed the upper bound at w (or the global capacity).
"""


class WalkLimit(Exception):
    """More walks than the caller's limit."""


def start_value(resource, source):
    """The value of a resource at the source; None when the source's window is empty."""
    if resource[2] == "G":
        return 0
    lower, upper = resource[3][source], resource[4][source]
    return lower if lower <= upper else None


def resource_step(resource, value, tail, head, edge_index):
    """The value of a resource after the edge tail->head (index edge_index); None when a bound is
    broken."""
    kind, consumption, bounds = resource[0], resource[1], resource[2]
    used = value + (consumption[tail] if kind == "V" else consumption[edge_index])
    if bounds == "G":
        return used if used <= resource[-1] else None
    reached = max(resource[3][head], used)
    return reached if reached <= resource[4][head] else None


def enumerate_walks(edges, source, target, resources=(), closed_ends=True, simple=False, trail=False,
                    max_edges=None, limit=None):
    """Every walk from source to target (edges: [(tail, head)]) whose resources stay within their
    bounds, as lists of edge indices, in depth-first order over the edges by index. Further
    restrictions a caller may ask for: simple (no vertex twice: a path), trail (no edge twice),
    max_edges (at most that many edges). Raises WalkLimit past `limit` walks. Without resources
    that grow on every cycle, simple, trail or max_edges, the walks may be endless."""
    values = [start_value(r, source) for r in resources]
    if any(v is None for v in values):
        return []
    outgoing = {}
    for index, (tail, head) in enumerate(edges):
        outgoing.setdefault(tail, []).append(index)
    found = []

    def extend(vertex, values, walk, visited, used):
        if vertex == target and walk:
            found.append(list(walk))
            if limit is not None and len(found) > limit:
                raise WalkLimit("more than %d walks" % limit)
        if max_edges is not None and len(walk) >= max_edges:
            return
        for index in outgoing.get(vertex, []):
            head = edges[index][1]
            if closed_ends and source != target and (head == source or vertex == target):
                continue
            if (simple and head in visited) or (trail and index in used):
                continue
            new_values = [resource_step(r, v, vertex, head, index) for r, v in zip(resources, values)]
            if any(v is None for v in new_values):
                continue
            walk.append(index)
            extend(head, new_values, walk, visited | {head} if simple else visited,
                   used | {index} if trail else used)
            walk.pop()

    extend(source, values, [], {source}, frozenset())
    return found


def is_walk(edges, walk, source, target):
    """The edge list is a walk from source to target, whatever the rules."""
    if not walk or any(not 0 <= e < len(edges) for e in walk):
        return False
    if edges[walk[0]][0] != source or edges[walk[-1]][1] != target:
        return False
    return all(edges[a][1] == edges[b][0] for a, b in zip(walk, walk[1:]))


def is_feasible(edges, walk, source, target, resources=(), closed_ends=True):
    """The edge list is a walk from source to target under the rules."""
    if not is_walk(edges, walk, source, target):
        return False
    if closed_ends and source != target and any(edges[e][1] == source or edges[e][0] == target for e in walk):
        return False
    values = [start_value(r, source) for r in resources]
    if any(v is None for v in values):
        return False
    for index in walk:
        tail, head = edges[index]
        values = [resource_step(r, v, tail, head, index) for r, v in zip(resources, values)]
        if any(v is None for v in values):
            return False
    return True
