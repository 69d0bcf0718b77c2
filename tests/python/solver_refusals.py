"""Which drawn models the solver refuses, for the property oracle: graphs without resources on which
a reduced cost could turn negative (refusal_texts, with the texts the solver raises for them), and
the refusals of the model check for the model as handed to the solver (model_check_refusals)."""

import re
import sys

import bruteforce
import documented_refusals
from model_building import user_model

DAG_TEXT = ("Graph not supported yet. Detected DAG with possible negative cost edges in graph. "
            "Please provide a resource contraint.")
CYCLE_TEXT = "Graph not supported yet. Possible negative cost-cycles in graph. Please provide a resource contraint."


def _has_cycle(n, edges):
    """Whether the directed graph has a cycle (a loop counts): depth-first search for a back edge."""
    successors = {}
    for tail, head in edges:
        successors.setdefault(tail, []).append(head)
    state = {}  # 1 on the search path, 2 done
    for root in range(n):
        if root in state:
            continue
        state[root] = 1
        stack = [(root, iter(successors.get(root, [])))]
        while stack:
            vertex, heads = stack[-1]
            head = next(heads, None)
            if head is None:
                state[vertex] = 2
                stack.pop()
            elif state.get(head) == 1:
                return True
            elif head not in state:
                state[head] = 1
                stack.append((head, iter(successors.get(head, []))))
    return False


def refusal_texts(model):
    """The texts a solve may raise for the model's refused graphs (empty when none is refused). A
    graph without resources is refused when a reduced cost could turn negative: an edge cost below 0
    or a vertex or edge term that lowers a reduced cost (bruteforce.rewards_flow: a positive one in
    an at-least row, a negative one in an at-most row, any in an equality row), whatever its
    magnitude; a coefficient of 0 counts in an at-most row. A row names an item with the sum of its
    terms on it. The text says whether it has a cycle."""
    texts = set()
    for g, graph in enumerate(model["graphs"]):
        if graph["resources"]:
            continue
        zero_at_most = any(coefficient == 0 and row["sense"] == "<="
                           for row in model["rows"] for coefficient in bruteforce.graph_coefficients(row, g).values())
        if bruteforce.rewards_flow(model, g) or zero_at_most:
            n = max((max(edge) for edge in graph["edges"]), default=-1) + 1
            texts.add(CYCLE_TEXT if _has_cycle(n, graph["edges"]) else DAG_TEXT)
    return texts


# The refusal's second line names its cause: the first edge of the graph whose cost is below 0, else
# the first row term (rows in their order, vertex terms before edge terms) that can lower a reduced
# cost.
CAUSE_PREFIX = "Cause: "


def _edge_text(edge, tail, head):
    return "edge %d (%d -> %d)" % (edge, tail, head)


def cost_cause(edge, tail, head, cost, graph=0):
    """The cause line of an edge whose cost is below 0."""
    return "%s%s of graph %d costs %g." % (CAUSE_PREFIX, _edge_text(edge, tail, head), graph, cost)


def term_cause(row, sense, coefficient, item, graph=0):
    """The cause line of a row term that can lower a reduced cost; item is ("v", vertex) or ("e", edge,
    tail, head)."""
    kind, text = ("vertex", "vertex %d" % item[1]) if item[0] == "v" else ("edge", _edge_text(*item[1:]))
    if sense == "==":
        return ("%sconstraint %d is an equality (==) on %s of graph %d, so its dual, of either sign, can make "
                "that %s's reduced cost negative." % (CAUSE_PREFIX, row, text, graph, kind))
    return ("%sconstraint %d (%s) has the coefficient %g on %s of graph %d, so its dual can make that %s's "
            "reduced cost negative." % (CAUSE_PREFIX, row, sense, coefficient, text, graph, kind))


def _summed_terms(row, g):
    """The row's coefficient of each vertex and edge of graph g, as the solver sums like terms: a sum of
    two or more terms within a few units of roundoff of their largest (per term) is 0."""
    terms = {}
    for term in row["terms"]:
        if term[0] in "ve" and term[1] == g:
            terms.setdefault((term[0], term[2]), []).append(float(term[-1]))
    summed = {}
    for key, values in terms.items():
        total = sum(values)
        roundoff = 4.0 * len(values) * sys.float_info.epsilon * max(abs(v) for v in values)
        summed[key] = 0.0 if len(values) > 1 and abs(total) <= roundoff else total
    return summed


_COST_CAUSE = re.compile(r"^Cause: edge (\d+) \((\d+) -> (\d+)\) of graph (\d+) costs (\S+)\.$")
_TERM_CAUSE = re.compile(r"^Cause: constraint (\d+) (?:\((<=|>=)\) has the coefficient (\S+)|is an equality \(==\)) "
                         r"on (vertex (\d+)|edge (\d+) \((\d+) -> (\d+)\)) of graph (\d+), so its dual(?:, of either "
                         r"sign,)? can make that (vertex|edge)'s reduced cost negative\.$")


def cause_holds(model, line):
    """Whether the cause line of a graph refusal tells the truth about the model: the edge it names
    (with its ends) lies on a graph without resources and costs what the line says, below 0; or the
    row it names has that sense and names that item (with its ends), with a sum of coefficients there
    of the sign the line gives (the rows may be scaled, so not its size), one that can lower a reduced
    cost (any in an equality)."""
    found = _COST_CAUSE.match(line)
    if found:
        e, tail, head, g = (int(found.group(i)) for i in range(1, 5))
        if g >= len(model["graphs"]) or model["graphs"][g]["resources"]:
            return False
        graph = model["graphs"][g]
        return (e < len(graph["edges"]) and list(graph["edges"][e]) == [tail, head]
                and graph["costs"][e] < 0 and abs(graph["costs"][e] - float(found.group(5))) <= 1e-5 * abs(graph["costs"][e]))
    found = _TERM_CAUSE.match(line)
    if not found:
        return False
    r, g = int(found.group(1)), int(found.group(9))
    if r >= len(model["rows"]) or g >= len(model["graphs"]) or model["graphs"][g]["resources"]:
        return False
    row, graph = model["rows"][r], model["graphs"][g]
    sense = found.group(2) or "=="
    if row["sense"] != sense:
        return False
    if found.group(5) is not None:
        item, kind = ("v", int(found.group(5))), "vertex"
    else:
        e = int(found.group(6))
        if e >= len(graph["edges"]) or list(graph["edges"][e]) != [int(found.group(7)), int(found.group(8))]:
            return False
        item, kind = ("e", e), "edge"
    summed = _summed_terms(row, g)
    if found.group(10) != kind or item not in summed:
        return False
    if sense == "==":
        return True
    stated, coefficient = float(found.group(3)), summed[item]
    same_sign = (stated > 0) == (coefficient > 0) and (stated < 0) == (coefficient < 0)
    return same_sign and (bruteforce.lowers_reduced_cost(coefficient, sense) or (coefficient == 0 and sense == "<="))


def refused_with_a_true_cause(model, exception, texts):
    """Whether the exception of a solve ("ValueError: ...") is one of the graph refusals `texts`
    followed by a cause line that holds."""
    first, _, cause = (exception or "").partition("\n")
    return first in {"ValueError: " + text for text in texts} and cause_holds(model, cause)


def model_check_refusals(model):
    """The markers of the model check's refusals that the model as handed to the solver triggers
    (see documented_refusals.model_check_refusals)."""
    return documented_refusals.model_check_refusals(user_model(model))
