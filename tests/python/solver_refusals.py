"""Which drawn models the solver refuses, for the property oracle: graphs without resources on which
a reduced cost could turn negative (refusal_texts, with the texts the solver raises for them), and
the refusals of the model check for the model as handed to the solver (model_check_refusals)."""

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


def model_check_refusals(model):
    """The markers of the model check's refusals that the model as handed to the solver triggers
    (see documented_refusals.model_check_refusals)."""
    return documented_refusals.model_check_refusals(user_model(model))
