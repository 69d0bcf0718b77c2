"""Model cases written as `Model.addGraph` and `Model.addSubproblem` take them (tests/data/*.json: a file
of named cases, each `{"model": ..., "opt": ...}`), turned into the descriptions of property_models."""

import json
import math
import os

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
SENSES = {"G": ">=", "L": "<=", "E": "=="}


def _bound(value):
    return {"inf": math.inf, "-inf": -math.inf}.get(value, value) if isinstance(value, str) else float(value)


def _resource(res):
    if res["bk"] == "G":
        return [res["ck"], list(res["cons"]), "G", res["cap"]]
    return [res["ck"], list(res["cons"]), "V", list(res["lb"]), list(res["ub"])]


def description(case):
    """The property_models description of a case's model, its params as the settings."""
    graphs = [{"n": 1 + max(max(edge) for edge in g["edges"]), "edges": [list(edge) for edge in g["edges"]],
               "costs": [float(c) for c in g["costs"]], "resources": [_resource(r) for r in g["res"]]}
              for g in case["graphs"]]
    subproblems = [{"graph": s["g"], "source": s["s"], "target": s["t"], "obj": float(s["obj"]),
                    "lb": _bound(s["lb"]), "ub": _bound(s["ub"]), "domain": s["dom"]} for s in case["sps"]]
    variables = [{"obj": float(v["obj"]), "lb": _bound(v["lb"]), "ub": _bound(v["ub"]), "domain": v["dom"]}
                 for v in case["vars"]]
    rows = [{"terms": [list(term) for term in row["terms"]], "sense": SENSES[row["sense"]], "rhs": float(row["rhs"]),
             "lazy": bool(row["lazy"])} for row in case["rows"]]
    return {"graphs": graphs, "subproblems": subproblems, "variables": variables, "rows": rows,
            "settings": dict(case.get("params", {}))}


def load(name):
    """{case name: (description, optimum)} of tests/data/<name>."""
    with open(os.path.join(DATA, name)) as data:
        cases = json.load(data)
    return {key: (description(case["model"]), case["opt"]) for key, case in cases.items()}
