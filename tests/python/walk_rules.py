"""The walk rules of the Python tests, in one place: what a path of a subproblem may be, computed
without the solver. Every Python oracle that needs the walks of a graph (the master optimum of
bruteforce.py, the routing optima of oracle.py, the brute-force answers of single tests) enumerates
them here; what it does with them (a MIP, a set partition, a least cost) stays with it.

- A walk is a non-empty list of edge indices from the source, each edge starting where the previous
  one ended; it reaches the target each time it enters it.
- Closed ends (the walks of a subproblem, on every graph type): a walk leaves its source and never
  re-enters it, and it never leaves its target, so it ends at its first arrival there. Other vertices
  may repeat. A source that is also the target has no walk under these rules.
- A resource is the tuple handed to Model.addGraph: (consumption "V"/"E", consumption list, "V",
  lower list, upper list) or (consumption "V"/"E", consumption list, "G", capacity), the global form
  also as (..., "G", None, capacity). It starts at the lower bound of the source's window (0 for a
  global bound), even a negative one. Over an edge u->w it grows by the consumption of the edge (edge
  consumption) or of the tail u (vertex consumption), either of which may be negative; a walk
  arriving before the window of w opens waits until it opens, and the value must then not exceed
  the upper bound at w. A global bound is the window [0, capacity] at every vertex: a value that
  drops below 0 is raised to 0.
- Walks without end: where the rules let a walk go round a cycle of states (vertex and resource
  values) and still reach its target, there are endlessly many walks; endless_walks tells.
- Cycles of a walk: erasing the walk's loops in the order they close (go back to the last visit of a
  vertex each time one repeats) removes them one by one, each removal leaving a walk under the same
  rules whose edge counts are at most the walk's and that is shorter; the number of loops erased is
  the walk's number of cycles, and a walk without cycles is a path.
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
    lower, upper = (0, resource[-1]) if bounds == "G" else (resource[3][head], resource[4][head])
    reached = max(lower, used)
    return reached if reached <= upper else None


def _outgoing(edges):
    outgoing = {}
    for index, (tail, head) in enumerate(edges):
        outgoing.setdefault(tail, []).append(index)
    return outgoing


def _leaves(closed_ends, source, target, vertex, head):
    """Whether the edge vertex->head may extend a walk under the closed ends."""
    return not (closed_ends and (head == source or vertex == target))


def enumerate_walks(edges, source, target, resources=(), closed_ends=True, simple=False, trail=False,
                    max_edges=None, max_cycles=None, limit=None):
    """Every walk from source to target (edges: [(tail, head)]) whose resources stay within their
    bounds, as lists of edge indices, in depth-first order over the edges by index. Further
    restrictions a caller may ask for: simple (no vertex twice: a path), trail (no edge twice),
    max_edges (at most that many edges), max_cycles (at most that many cycles, see the module).
    Raises WalkLimit past `limit` walks. Where endless_walks holds and none of simple, trail,
    max_edges or max_cycles is given, the walks are endless."""
    values = [start_value(r, source) for r in resources]
    if any(v is None for v in values):
        return []
    outgoing = _outgoing(edges)
    # Without a bound on the walk itself, only states from which the target can be reached are
    # entered, so that a cycle which never leads to the target is not gone round for ever.
    useful = None if simple or trail or max_edges is not None else \
        _StateGraph(edges, source, target, resources, closed_ends).useful
    found = []

    def extend(vertex, values, walk, visited, used, erased, cycles):
        if vertex == target and walk:
            found.append(list(walk))
            if limit is not None and len(found) > limit:
                raise WalkLimit("more than %d walks" % limit)
        if max_edges is not None and len(walk) >= max_edges:
            return
        for index in outgoing.get(vertex, []):
            head = edges[index][1]
            if not _leaves(closed_ends, source, target, vertex, head):
                continue
            if (simple and head in visited) or (trail and index in used):
                continue
            new_erased, new_cycles = erased + (head,), cycles
            if head in erased:
                new_erased, new_cycles = erased[:erased.index(head) + 1], cycles + 1
                if max_cycles is not None and new_cycles > max_cycles:
                    continue
            new_values = tuple(resource_step(r, v, vertex, head, index) for r, v in zip(resources, values))
            if any(v is None for v in new_values) or (useful is not None and (head, new_values) not in useful):
                continue
            walk.append(index)
            extend(head, new_values, walk, visited | {head} if simple else visited,
                   used | {index} if trail else used, new_erased, new_cycles)
            walk.pop()

    extend(source, tuple(values), [], {source}, frozenset(), (source,), 0)
    return found


class _StateGraph:
    """The states (vertex, resource values) that walks from the source reach under the rules, the
    moves between them, and the states from which the target can be reached (`useful`). They are
    finitely many: every resource value lies within a window (a global bound's is [0, capacity]),
    whatever the signs of the consumptions."""

    def __init__(self, edges, source, target, resources, closed_ends):
        values = tuple(start_value(r, source) for r in resources)
        self.start = (source, values)
        self.successors = {}
        self.useful = set()
        if any(v is None for v in values):
            return
        outgoing = _outgoing(edges)
        stack = [self.start]
        while stack:
            state = stack.pop()
            if state in self.successors:
                continue
            self.successors[state] = []
            vertex, values = state
            for index in outgoing.get(vertex, []):
                head = edges[index][1]
                if not _leaves(closed_ends, source, target, vertex, head):
                    continue
                new_values = tuple(resource_step(r, v, vertex, head, index) for r, v in zip(resources, values))
                if all(v is not None for v in new_values):
                    self.successors[state].append((head, new_values))
                    stack.append((head, new_values))
        predecessors = {}
        for state, nexts in self.successors.items():
            for nxt in nexts:
                predecessors.setdefault(nxt, []).append(state)
        stack = [state for state in self.successors if state[0] == target and state != self.start]
        while stack:
            state = stack.pop()
            if state not in self.useful:
                self.useful.add(state)
                stack += predecessors.get(state, [])

    def has_useful_cycle(self):
        """Whether a walk from the start can go round a cycle of useful states."""
        on_path, done = set(), set()

        def cycle_from(state):
            on_path.add(state)
            for nxt in self.successors[state]:
                if nxt in self.useful and (nxt in on_path or (nxt not in done and cycle_from(nxt))):
                    return True
            on_path.discard(state)
            done.add(state)
            return False

        return self.start in self.useful and cycle_from(self.start)


def endless_walks(edges, source, target, resources=(), closed_ends=True):
    """Whether the walks from source to target are endless: some walk under the rules can go round a
    cycle of states (vertex and resource values) again and again and still reach the target."""
    return _StateGraph(edges, source, target, resources, closed_ends).has_useful_cycle()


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
    if closed_ends and any(edges[e][1] == source or edges[e][0] == target for e in walk):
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
