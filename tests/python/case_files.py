"""Model cases stored as JSON in tests/data/ in the cases' own format (`graphs` with `res`, `sps`,
`vars`, `rows` with senses "G"/"L"/"E", `params`; bounds "inf" and "-inf" as strings), read into the
plain description of bruteforce.py and property_models.py."""

import json
import math
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SENSES = {"G": ">=", "L": "<=", "E": "=="}


def _number(value):
    return {"inf": math.inf, "-inf": -math.inf}.get(value, value) if isinstance(value, str) else value


def _resource(resource):
    if resource["bk"] == "G":
        return [resource["ck"], resource["cons"], "G", resource["cap"]]
    return [resource["ck"], resource["cons"], "V", resource["lb"], resource["ub"]]


def convert(case):
    """The plain description of a case, its `params` as the settings."""
    graphs = [{"n": 1 + max(max(edge) for edge in g["edges"]), "edges": g["edges"], "costs": g["costs"],
               "resources": [_resource(r) for r in g.get("res", [])]} for g in case["graphs"]]
    subproblems = [{"graph": s["g"], "source": s["s"], "target": s["t"], "obj": s["obj"], "lb": _number(s["lb"]),
                    "ub": _number(s["ub"]), "domain": s["dom"]} for s in case["sps"]]
    variables = [{"obj": v["obj"], "lb": _number(v["lb"]), "ub": _number(v["ub"]), "domain": v["dom"]}
                 for v in case["vars"]]
    rows = [{"terms": r["terms"], "sense": SENSES[r["sense"]], "rhs": r["rhs"], "lazy": bool(r["lazy"])}
            for r in case["rows"]]
    return {"graphs": graphs, "subproblems": subproblems, "variables": variables, "rows": rows,
            "settings": dict(case.get("params", {}))}


def load(name):
    """The case stored as tests/data/<name>."""
    with open(os.path.join(DATA, name)) as data:
        return convert(json.load(data))


def load_named(name):
    """{case name: (description, optimum)} of tests/data/<name>, a file of named cases, each
    `{"model": ..., "opt": ...}`."""
    with open(os.path.join(DATA, name)) as data:
        cases = json.load(data)
    return {key: (convert(case["model"]), case["opt"]) for key, case in cases.items()}
