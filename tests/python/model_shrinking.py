"""Shrinking a failing random model of the property test (see property_models.py): smaller variants
of a model, tried greedily while the failure stays."""

import json

import bruteforce


def copy_model(model):
    return json.loads(json.dumps(model))


def rewrite_rows(model, keep, renumber):
    """Keeps the row terms for which keep(term) holds, renumbered; drops rows left without terms."""
    rows = []
    for row in model["rows"]:
        terms = [renumber(t) for t in row["terms"] if keep(t)]
        if terms:
            rows.append(dict(row, terms=terms))
    model["rows"] = rows
    return model


def _without_subproblem(model, k):
    new = copy_model(model)
    del new["subproblems"][k]
    return rewrite_rows(new, lambda t: not (t[0] == "s" and t[1] == k),
                         lambda t: [t[0], t[1] - 1] + t[2:] if t[0] == "s" and t[1] > k else t)


def _without_variable(model, i):
    new = copy_model(model)
    del new["variables"][i]
    return rewrite_rows(new, lambda t: not (t[0] == "x" and t[1] == i),
                         lambda t: [t[0], t[1] - 1] + t[2:] if t[0] == "x" and t[1] > i else t)


def _without_edge(model, g, e):
    new = copy_model(model)
    graph = new["graphs"][g]
    del graph["edges"][e]
    if max((max(edge) for edge in graph["edges"]), default=-1) + 1 != graph["n"]:
        return None  # the solver's graph would lose its last vertex
    del graph["costs"][e]
    for r in graph["resources"]:
        if r[0] == "E":
            del r[1][e]
    return rewrite_rows(new, lambda t: not (t[0] == "e" and t[1] == g and t[2] == e),
                         lambda t: ["e", g, t[2] - 1, t[3]] if t[0] == "e" and t[1] == g and t[2] > e else t)


def _without_graph(model, g):
    if any(s["graph"] == g for s in model["subproblems"]):
        return None
    new = copy_model(model)
    del new["graphs"][g]
    for s in new["subproblems"]:
        if s["graph"] > g:
            s["graph"] -= 1
    return rewrite_rows(new, lambda t: not (t[0] in "ve" and t[1] == g),
                         lambda t: [t[0], t[1] - 1] + t[2:] if t[0] in "ve" and t[1] > g else t)


def candidates(model, default_settings):
    """Smaller variants of a model, roughly biggest cuts first."""
    for g in reversed(range(len(model["graphs"]))):
        yield _without_graph(model, g)
    for k in reversed(range(len(model["subproblems"]))):
        yield _without_subproblem(model, k)
    for i in reversed(range(len(model["variables"]))):
        yield _without_variable(model, i)
    for r in reversed(range(len(model["rows"]))):
        new = copy_model(model)
        del new["rows"][r]
        yield new
    for i, var in enumerate(model["variables"]):
        if "scale" in var:
            new = copy_model(model)
            del new["variables"][i]["scale"]
            yield new
    for r, row in enumerate(model["rows"]):
        if row["lazy"]:
            new = copy_model(model)
            new["rows"][r]["lazy"] = False
            yield new
        for t in reversed(range(len(row["terms"]))):
            if len(row["terms"]) > 1:
                new = copy_model(model)
                del new["rows"][r]["terms"][t]
                yield new
    for g, graph in enumerate(model["graphs"]):
        for j in reversed(range(len(graph["resources"]))):
            if len(graph["resources"]) > 1:
                new = copy_model(model)
                del new["graphs"][g]["resources"][j]
                yield new
        for e in reversed(range(len(graph["edges"]))):
            yield _without_edge(model, g, e)
    for name, value in model["settings"].items():
        if default_settings.get(name) != value:
            new = copy_model(model)
            new["settings"][name] = default_settings[name]
            yield new


def shrink(model, still_fails, default_settings, budget=300):
    """Greedy shrinking: keeps any smaller variant for which still_fails(variant) holds."""
    current = model
    tries = 0
    progress = True
    while progress and tries < budget:
        progress = False
        for candidate in candidates(current, default_settings):
            if candidate is None:
                continue
            tries += 1
            if tries > budget:
                break
            try:
                if still_fails(candidate):
                    current = candidate
                    progress = True
                    break
            except bruteforce.OracleLimit:
                continue
    return current
