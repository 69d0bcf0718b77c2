"""A drawn model handed to zerbin: the description as the solver sees it (user_model: the columns of
scaled variables rescaled), the zerbin.Model of it under the drawn settings and the fixed ones, a
plain record of a solve, and the model printed as JSON (describe) or as a standalone Python snippet."""

import json
import os
import time

from model_shrinking import copy_model

DEFAULT_SETTINGS = {
    "Master_MinColInactity": 2147483647,
    "Master_MinRowInactity": 5,
    "Master_SepFreqency": 1,
    "Branch_NumStrongBranchCandidates": 128,
    "Pricer_MaxNumVars": 20000,
    "Pricer_MaxNumPricings": 20480,
    "NumThreads": 2,
}
# Fixed for every solve of the property test: exact optima (no gap tolerance), a guard against hangs,
# and no status lines.
TIME_LIMIT = 10
FIXED_SETTINGS = {"MIPGap": 1e-9, "MIPGapAbs": 1e-7, "TimeLimit": TIME_LIMIT, "Master_PrintFreqency": 0,
                  "TreeManager_PrintFreqency": 0, "PrimalHeu_DivePrintFreqency": 0}


def user_model(model):
    """The description as handed to the solver: the column of a variable with "scale" k multiplied by
    10^k (its coefficients and cost), its bounds divided by 10^k."""
    if not any("scale" in var for var in model["variables"]):
        return model
    new = copy_model(model)
    factors = [10.0 ** var.pop("scale", 0) for var in new["variables"]]
    for var, factor in zip(new["variables"], factors):
        var["obj"] *= factor
        var["lb"] /= factor
        var["ub"] /= factor
    for row in new["rows"]:
        for term in row["terms"]:
            if term[0] == "x":
                term[2] *= factors[term[1]]
    return new


def build(zerbin, model, settings=None):
    """The zerbin.Model of a description, with the drawn settings (or the given ones) and the fixed
    ones."""
    settings = model["settings"] if settings is None else settings
    model = user_model(model)
    S = zerbin.Constraint.Sense
    senses = {"<=": S.LessEqual, ">=": S.GreaterEqual, "==": S.Equal}
    m = zerbin.Model()
    graphs = [m.addGraph(list(g["costs"]), [tuple(e) for e in g["edges"]], [tuple(r) for r in g["resources"]])
              for g in model["graphs"]]
    subs = [m.addSubproblem(graphs[s["graph"]], s["source"], s["target"], s["obj"], s["lb"], s["ub"], s["domain"])
            for s in model["subproblems"]]
    xs = [m.addVariable(v["obj"], v["lb"], v["ub"], v["domain"]) for v in model["variables"]]
    for row in model["rows"]:
        terms = []
        for term in row["terms"]:
            if term[0] == "x":
                terms.append((term[2], xs[term[1]]))
            elif term[0] == "s":
                terms.append((term[2], subs[term[1]]))
            elif term[0] == "v":
                terms.append((term[3], graphs[term[1]].vertices[term[2]]))
            else:
                terms.append((term[3], graphs[term[1]].edges[term[2]]))
        m.addConstraint(terms, senses[row["sense"]], row["rhs"], bool(row["lazy"]))
    for name, value in dict(dict(settings, **FIXED_SETTINGS), TimeLimit=time_limit(model)).items():
        m.setParam(name, value)
    return m


def time_limit(model):
    """The TimeLimit of a model's solves: TIME_LIMIT, or less where a family says so (a model that
    runs into it is stuck)."""
    return model.get("time_limit", TIME_LIMIT)


# The log of the latest solve, below the working directory (docs/log.md); complete once solve()
# returns, however it ended.
LOG_FILE = os.path.join("logs", "zerbin.log")
# How a solve ended, as its log names it (docs/log.md): the text after VERDICT_MARK.
VERDICT_MARK = "Solve ended: "
OPTIMAL = "optimal (within MIPGap or MIPGapAbs)"
# A complete search whose cost and bound lie within the cost tolerance of 1e-6 * max(1, |cost|) but
# not within the gaps: a node was settled where the LP could not tell its point from the solution
# (docs/numerics.md, Integer values).
OPTIMAL_WITHIN_COST_TOLERANCE = "optimal (within the cost tolerance of 1e-6 relative, not within MIPGap or MIPGapAbs)"
OPTIMAL_VERDICTS = (OPTIMAL, OPTIMAL_WITHIN_COST_TOLERANCE)
INFEASIBLE = "the model is infeasible (the search is complete and found no solution)"
UNBOUNDED = "the LP relaxation is unbounded, no solution is reported"
TIME_LIMIT_KEPT = "stopped by TimeLimit, the best solution found is kept"
TIME_LIMIT_NONE = "stopped by TimeLimit, no solution found"
# The critical line before an unbounded ending that says whether an integral solution is known.
UNBOUNDED_MODEL = "the model is unbounded"
UNBOUNDED_OR_NO_INTEGRAL = "the model is unbounded or has no integral solution"


# What the ending line gives after its verdict (docs/log.md): the cost, the bound and the gap.
ENDING_FIGURES = (", cost ", ", bound ", ", no bound proven")


def verdict_of(ending):
    """The verdict of an ending line's text, without the figures that follow it."""
    cut = min((ending.find(mark) for mark in ENDING_FIGURES if mark in ending), default=len(ending))
    return ending[:cut]


def ending_figures(ending):
    """{"ending_cost": C, "ending_bound": B} of an ending line's text (docs/log.md), each the float its
    text reads back as, None where the line gives none."""
    figures = {}
    for name, mark in (("ending_cost", ", cost "), ("ending_bound", ", bound ")):
        text = ending.split(mark, 1)[1].split(",", 1)[0] if mark in ending else None
        figures[name] = float(text) if text is not None else None
    return figures


def read_log_ending(path=LOG_FILE):
    """{"verdict": the text of the log's "Solve ended: ..." line without its figures (None where there
    is none or no log), "relaxation": UNBOUNDED_MODEL or UNBOUNDED_OR_NO_INTEGRAL where a critical
    line says which (None otherwise)}, and where the line is there the figures it gives
    (ending_figures)."""
    ending = {"verdict": None, "relaxation": None}
    try:
        with open(path, errors="replace") as log:
            lines = log.read().splitlines()
    except OSError:
        return ending
    for line in lines:
        if VERDICT_MARK in line:
            text = line.split(VERDICT_MARK, 1)[1].strip()
            ending["verdict"] = verdict_of(text)
            ending.update(ending_figures(text))
        elif UNBOUNDED_OR_NO_INTEGRAL in line:
            ending["relaxation"] = UNBOUNDED_OR_NO_INTEGRAL
        elif UNBOUNDED_MODEL in line and "critical" in line:
            ending["relaxation"] = UNBOUNDED_MODEL
    return ending


def solve(zerbin, model):
    """Solves the model; returns a plain record of what the solver answered, with the ending its log
    names (read_log_ending: the log is written below the working directory); a refusal of the model
    where an item is added (crossed bounds) is the record's exception."""
    try:
        m = build(zerbin, model)
    except ValueError as error:
        return {"exception": "ValueError: %s" % error, "num_solutions": 0}
    started = time.time()
    try:
        found = m.solve()
    except Exception as error:  # every exception of a solve is a finding
        return dict({"exception": "%s: %s" % (type(error).__name__, error), "num_solutions": m.getNumSolutions()},
                    **read_log_ending())
    result = dict({"found": bool(found), "num_solutions": m.getNumSolutions(), "seconds": time.time() - started},
                  **read_log_ending())
    solution = m.getSolution()
    if solution is not None:
        result.update(_solution_record(solution))
    result["stored"] = [_solution_record(stored) for stored in m.getSolutions()]
    return result


def _solution_record(solution):
    return {"cost": solution.cost,
            "paths": [{"sub": p.subproblem.id, "x": p.x, "edges": [e.id for e in p.edges]} for p in solution.paths],
            "variables": {vx.variable.id: vx.x for vx in solution.variables}}


def describe(model):
    return json.dumps(model, sort_keys=True)


def snippet(model, settings=None):
    """A standalone Python snippet that builds and solves the model."""
    settings = settings if settings is not None else model["settings"]
    model = user_model(model)
    lines = ["import math, zerbin", "S = zerbin.Constraint.Sense", "inf = math.inf", "m = zerbin.Model()"]
    for g, graph in enumerate(model["graphs"]):
        resources = [tuple(r) for r in graph["resources"]]
        lines.append("g%d = m.addGraph(%r, %r%s)" % (g, graph["costs"], [tuple(e) for e in graph["edges"]],
                                                    ", %r" % resources if resources else ""))
    for k, s in enumerate(model["subproblems"]):
        lines.append("s%d = m.addSubproblem(g%d, %d, %d, %r, %r, %r, %r)"
                     % (k, s["graph"], s["source"], s["target"], s["obj"], s["lb"], s["ub"], s["domain"]))
    for i, v in enumerate(model["variables"]):
        lines.append("x%d = m.addVariable(%r, %r, %r, %r)" % (i, v["obj"], v["lb"], v["ub"], v["domain"]))
    names = {"<=": "S.LessEqual", ">=": "S.GreaterEqual", "==": "S.Equal"}
    for row in model["rows"]:
        terms = []
        for t in row["terms"]:
            if t[0] == "x":
                terms.append("(%r, x%d)" % (t[2], t[1]))
            elif t[0] == "s":
                terms.append("(%r, s%d)" % (t[2], t[1]))
            elif t[0] == "v":
                terms.append("(%r, g%d.vertices[%d])" % (t[3], t[1], t[2]))
            else:
                terms.append("(%r, g%d.edges[%d])" % (t[3], t[1], t[2]))
        lines.append("m.addConstraint([%s], %s, %r%s)" % (", ".join(terms), names[row["sense"]], row["rhs"],
                                                         ", True" if row["lazy"] else ""))
    for name, value in settings.items():
        if DEFAULT_SETTINGS.get(name) != value:
            lines.append("m.setParam(%r, %r)" % (name, value))
    lines.append("print(m.solve(), m.getNumSolutions(), m.getSolution() and m.getSolution().cost)")
    return "\n".join(lines)
