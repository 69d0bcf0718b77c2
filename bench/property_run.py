#!/usr/bin/env python3
"""Long run of the property test (tests/python/test_random_models.py): random small models solved under
randomly drawn settings, checked against the brute-force oracle, with a summary of the failures by
kind.

    PYTHONPATH=build python bench/property_run.py --count 5000 [--start 0] [--jobs 2] [--shrink]
    PYTHONPATH=build python bench/property_run.py --seconds 1800 --summary bench/property_summary.json
    PYTHONPATH=build python bench/property_run.py --count 2000 --family-share 0.4
    PYTHONPATH=build python bench/property_run.py --count 2000 --value-families

--family-share sets the share of each family of property_models (binary walks on resource-free graphs
with cycles, big-M rows, tiny coefficients, scaled columns, rounding beside continuous columns, lazy
big-M rows beside the dive) among the general models, so that a long
run meets them more often than the CI share does. --value-families draws from the families of
value_families.py instead (small values a row needs, like terms that cancel, tiny integer flows,
rays through other paths; seed s from the family s mod 4).

The judge (property_models.judge) holds a solve to the gaps it asks for (MIPGap and MIPGapAbs of
model_building.FIXED_SETTINGS; the cost tolerance of 1e-6 relative where the ending names it), to
exact integers, to rows read in exact fractions of the listed doubles, and to the ending its log
names ("Solve ended: ..."; each worker runs in a folder of its own, where the log is written): its
words against its cost and bound, its cost to getSolution().cost to the last bit, its bound to at
most the cost and the optimum; and what the solve returns to itself (solve() True only with a stored
solution, the solutions sorted by cost, every listed variable and path one of the model's). It accepts the edge
endings that docs/numerics.md names where a model meets their conditions; the summary counts them
apart from the failures, and so the documented refusal of duals beyond the pricing integers ("Cost
or dual cannot be scaled to a pricing integer"), accepted only where the value it names is beyond
2^53 and the model has what can put it there. Models refused before any work (a refused graph, the
model check), as they should be, are counted apart: nothing of the solver was tested on them.

--timeout counts the solver's time alone: the clock of a model runs while zerbin solves it (its
first solve and those that tell which settings matter), not while the oracle works out or checks its
answer (exact branch and bound may take minutes on a model that zerbin solves in milliseconds);
--oracle-timeout bounds the oracle's time on a model, which is then skipped.

Models are solved in worker processes (a crash or a hang costs one seed, not the run). For every
failure the worker also tells which drawn settings matter: the run with all of them back at their
defaults, and the runs with one of them back at its default. --shrink minimises the first failing
model of every kind and prints it as a Python snippet with the oracle's answer."""

import argparse
import collections
import json
import math
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import bruteforce  # noqa: E402
import model_families  # noqa: E402
import model_shrinking  # noqa: E402
import property_models  # noqa: E402
import value_families  # noqa: E402


def normalise(kind):
    return re.sub(r"\d+", "#", kind)


def features(model):
    """Coarse traits of a model, tallied per failure kind."""
    traits = []
    graphs = model["graphs"]
    subs = model["subproblems"]
    if any(sum(1 for s in subs if s["graph"] == g) > 1 for g in range(len(graphs))):
        traits.append("shared graph")
    if any(s["ub"] == 0 for s in subs):
        traits.append("unusable subproblem")
    if any(not g["resources"] for g in graphs):
        traits.append("resource-free graph")
    if any(row["lazy"] for row in model["rows"]):
        traits.append("lazy rows")
    if any(s["ub"] == float("inf") for s in subs) or any(v["ub"] == float("inf") for v in model["variables"]):
        traits.append("infinite upper bound")
    if model["variables"]:
        traits.append("master variables")
    return traits + model.get("traits", [])


# ----------------------------------------------------------------------------------------------------
# Worker side


def draw(seed):
    """The model of a seed: of the property test's drawing, or with --value-families of the family
    seed mod 4 of value_families.py."""
    if VALUE_FAMILIES:
        families = value_families.FAMILIES
        return value_families.draw(families[seed % len(families)], seed // len(families))
    return property_models.draw_model(seed, families=True)


def answers(model):
    return value_families.answers(model) if VALUE_FAMILIES else property_models.answers(model)


# The worker's channel to the parent: the solver's clock starts and stops with every solve.
CHANNEL = [None]


def timed_solve(zerbin, model):
    """property_models.solve with the parent's clock running for it alone."""
    out = CHANNEL[0]
    if out is not None:
        print(json.dumps({"solving": model.get("seed")}), file=out, flush=True)
    try:
        return property_models.solve(zerbin, model)
    finally:
        if out is not None:
            print(json.dumps({"judging": model.get("seed")}), file=out, flush=True)


def _fails(zerbin, model, kind=None, expected=None):
    """Whether the model fails (with a failure of this kind). The oracle's answers do not depend on
    the settings, so a caller that re-solves one model under other settings passes them in."""
    if expected is None:
        expected = answers(model)
    failures, _ = property_models.judge(model, expected, timed_solve(zerbin, model))
    if kind is None:
        return bool(failures)
    return any(normalise(k) == kind for k, _ in failures)


def _attribution(zerbin, model, expected):
    """Which drawn settings the failure needs: whether it stays with every setting at its default, and
    the settings whose reset alone makes it pass."""
    defaults = dict(model, settings=dict(property_models.DEFAULT_SETTINGS))
    needed = []
    for name, value in model["settings"].items():
        if property_models.DEFAULT_SETTINGS.get(name) != value:
            single = dict(model, settings=dict(model["settings"], **{name: property_models.DEFAULT_SETTINGS[name]}))
            if not _fails(zerbin, single, expected=expected):
                needed.append(name)
    return {"fails with default settings": _fails(zerbin, defaults, expected=expected), "passes when reset": needed}


def _records_channel():
    """The worker's stdout for its records; the solver's own console output goes to /dev/null."""
    channel = os.fdopen(os.dup(1), "w")
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    sys.stdout = open(os.devnull, "w")
    return channel


def set_family_share(share):
    """Sets the share of every family in this process and in the workers it starts."""
    if share is not None:
        for name in FAMILY_SHARES:
            setattr(model_families, name, share)
        WORKER_ARGS[:] = ["--family-share", repr(share)]


FAMILY_SHARES = ("BINARY_WALKS_SHARE", "BIG_M_SHARE", "TINY_SHARE", "COLUMN_SCALING_SHARE", "TINY_COLUMNS_SHARE",
                 "SMALL_BESIDE_BIG_SHARE", "NUMERIC_EXTREMES_SHARE", "ROUNDING_BESIDE_CONTINUOUS_SHARE",
                 "LAZY_BIG_M_DIVE_SHARE")
WORKER_ARGS = []
VALUE_FAMILIES = False


def set_value_families(on):
    """Draws from value_families.py in this process and in the workers it starts."""
    global VALUE_FAMILIES
    if on:
        VALUE_FAMILIES = True
        WORKER_ARGS.append("--value-families")


def worker(seeds):
    import zerbin
    out = _records_channel()
    CHANNEL[0] = out
    for seed in seeds:
        print(json.dumps({"start": seed}), file=out, flush=True)
        model = draw(seed)
        record = {"seed": seed, "features": features(model)}
        try:
            expected = answers(model)
            result = timed_solve(zerbin, model)
            failures, ending = property_models.judge(model, expected, result)
        except bruteforce.OracleLimit as error:
            record["skipped"] = str(error)
            print(json.dumps(record), file=out, flush=True)
            continue
        record["expected"] = list(expected[0][:2])
        record["failures"] = failures
        record["verdict"] = result.get("verdict")
        if ending:
            record["ending"] = ending
        if expected[0][0] == "refused" and not failures:
            # Refused before any work, as it should be: nothing of the solver was tested.
            record["refused before any work"] = True
        if failures:
            record["settings"] = model["settings"]
            # A solve stuck until its TimeLimit would cost that limit once per drawn setting.
            if not any(kind == "time limit reached" for kind, _ in failures):
                record["attribution"] = _attribution(zerbin, model, expected)
        print(json.dumps(record), file=out, flush=True)


def shrinker(seed, kind):
    import zerbin
    out = _records_channel()
    model = draw(seed)
    small = model_shrinking.shrink(model, lambda candidate: _fails(zerbin, candidate, kind),
                                   property_models.DEFAULT_SETTINGS)
    found = answers(small)
    failures, _ = property_models.judge(small, found, property_models.solve(zerbin, small))
    expected = found[0]
    print(json.dumps({"seed": seed, "kind": kind, "model": small, "expected": list(expected[:2]),
                      "failures": failures, "snippet": property_models.snippet(small)}), file=out, flush=True)


# ----------------------------------------------------------------------------------------------------
# Parent side


def child_environment():
    """The environment of a worker: it runs in a scratch folder, so relative PYTHONPATH entries
    (PYTHONPATH=build) are made absolute to keep pointing at the same module."""
    env = dict(os.environ)
    entries = [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(entries)
    return env


class Worker:
    def __init__(self, args, parent):
        # A folder of its own: every solve writes its log (and the verdict the judge reads from it) to
        # logs/zerbin.log below the working directory.
        self.cwd = tempfile.mkdtemp(dir=parent)
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__)] + args + WORKER_ARGS, cwd=self.cwd,
                                        env=child_environment(), stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        shutil.rmtree(self.cwd, ignore_errors=True)


def overdue(slot, now, timeout, oracle_timeout):
    """What a worker's current model has overrun, or None: "timeout" where zerbin has been solving it
    for more than `timeout` seconds (the clock runs while it solves only), "oracle" where the oracle
    has been working on it for more than `oracle_timeout` seconds at a stretch."""
    if slot["current"] is None:
        return None
    if slot["since"] is not None and now - slot["since"] > timeout:
        return "timeout"
    if slot["judging"] is not None and now - slot["judging"] > oracle_timeout:
        return "oracle"
    return None


def clock_event(slot, record, now):
    """Follows a worker's record on its slot's clocks: a model's start (the oracle's clock runs), a
    solve's start (the solver's runs) and end (the oracle's again). Whether the record was one."""
    if "start" in record:
        slot["current"], slot["since"], slot["judging"] = record["start"], None, now
    elif "solving" in record:
        slot["since"], slot["judging"] = now, None
    elif "judging" in record:
        slot["since"], slot["judging"] = None, now
    else:
        return False
    return True


def run_seeds(seeds, jobs, timeout, deadline, oracle_timeout=math.inf):
    """Runs the seeds over `jobs` workers; returns the records in seed order."""
    fresh = iter(seeds)
    retry = collections.deque()
    records = {}
    chunk = 25
    active = []
    workdir = tempfile.mkdtemp(prefix="zerbin_property_")

    def launch():
        batch = [retry.popleft() for _ in range(min(chunk, len(retry)))]
        batch += [seed for _, seed in zip(range(chunk - len(batch)), fresh)]
        if batch:
            active.append({"worker": Worker(["--worker", ",".join(map(str, batch))], workdir), "left": batch,
                           "current": None, "since": None, "judging": None})

    for _ in range(jobs):
        launch()
    while active:
        for slot in list(active):
            worker_ = slot["worker"]
            try:
                line = worker_.lines.get(timeout=0.05)
            except queue.Empty:
                line = ""
            now = time.time()
            late = overdue(slot, now, timeout, oracle_timeout)
            if line is None or late:
                if slot["current"] is not None:
                    code = worker_.process.poll()
                    kind = "timeout" if late == "timeout" else "crash (exit code %s)" % code
                    drawn = draw(slot["current"])
                    if late == "oracle":
                        records[slot["current"]] = {"seed": slot["current"], "features": features(drawn),
                                                    "skipped": "the oracle took over %g s" % oracle_timeout}
                    else:
                        records[slot["current"]] = {"seed": slot["current"], "failures": [[kind, ""]],
                                                    "features": features(drawn)}
                    slot["left"] = [s for s in slot["left"] if s != slot["current"]]
                worker_.stop()
                active.remove(slot)
                rest = [s for s in slot["left"] if s not in records]
                retry.extendleft(reversed(rest))
                if time.time() < deadline:
                    launch()
                continue
            if not line:
                continue
            record = json.loads(line)
            if clock_event(slot, record, now):
                continue
            records[record["seed"]] = record
            slot["current"], slot["since"], slot["judging"] = None, None, None
            done = len(records)
            if done % 100 == 0:
                print("%d models, %d failing" % (done, sum(1 for r in records.values() if r.get("failures"))),
                      file=sys.stderr, flush=True)
        if time.time() >= deadline:
            for slot in active:
                slot["worker"].stop()
            break
    return [records[s] for s in sorted(records)]


def summarise(records):
    kinds = collections.OrderedDict()
    for record in records:
        for kind in sorted({normalise(k) for k, _ in record.get("failures") or []}):
            entry = kinds.setdefault(kind, {"count": 0, "seeds": [], "features": collections.Counter(),
                                            "settings tried": 0, "fails with default settings": 0,
                                            "passes when reset": collections.Counter()})
            entry["count"] += 1
            entry["seeds"].append(record["seed"])
            entry["features"].update(record.get("features", []))
            # Not tried for a solve that ran into its TimeLimit (nor for a crash or a hang).
            attribution = record.get("attribution")
            if attribution:
                entry["settings tried"] += 1
                entry["fails with default settings"] += attribution["fails with default settings"]
                entry["passes when reset"].update(attribution["passes when reset"])
    return kinds


def tally(records):
    """The run's counts: models, those the oracle skipped, those refused before any work as they should
    be (a refused graph, the model check: nothing of the solver was tested on them), those tested,
    the failing ones, the oracle's answers and the documented endings taken, by kind."""
    skipped = sum(1 for r in records if "skipped" in r)
    refused = sum(1 for r in records if r.get("refused before any work"))
    return {"models": len(records), "skipped": skipped, "refused before any work": refused,
            "tested": len(records) - skipped - refused, "failing": sum(1 for r in records if r.get("failures")),
            "oracle": dict(collections.Counter(r["expected"][0] for r in records if "expected" in r)),
            "endings": dict(collections.Counter(r["ending"] for r in records if "ending" in r))}


def report(records, kinds, counts, start, elapsed):
    """The lines of the run's summary."""
    lines = ["models: %d (seeds %d..), skipped by the oracle: %d, refused before any work (as they should be; "
             "not tested): %d, tested: %d, failing: %d, %.0f s; oracle: %s"
             % (counts["models"], start, counts["skipped"], counts["refused before any work"], counts["tested"],
                counts["failing"], elapsed, counts["oracle"])]
    for ending, count in counts["endings"].items():
        lines.append("- documented ending (no fault) %s: %d models, seeds %s"
                     % (ending, count, [r["seed"] for r in records if r.get("ending") == ending][:12]))
    for kind, entry in kinds.items():
        lines.append("- %s: %d models, seeds %s" % (kind, entry["count"], entry["seeds"][:12]))
        if entry["settings tried"]:
            lines.append("    traits %s; of %d with their settings tried: fails with default settings %d; passes "
                         "when reset %s" % (dict(entry["features"]), entry["settings tried"],
                                            entry["fails with default settings"], dict(entry["passes when reset"])))
        else:
            lines.append("    traits %s; settings not tried (a TimeLimit, a crash or a hang)" % dict(entry["features"]))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=1000, help="number of seeds (default 1000)")
    parser.add_argument("--seconds", type=float, default=None, help="stop after this many seconds")
    parser.add_argument("--start", type=int, default=0, help="first seed")
    parser.add_argument("--jobs", type=int, default=2, help="worker processes (default 2)")
    parser.add_argument("--timeout", type=float, default=180,
                        help="seconds of solving per model before it counts as a hang")
    parser.add_argument("--oracle-timeout", type=float, default=3600,
                        help="seconds of the oracle per model before the model is skipped")
    parser.add_argument("--shrink", action="store_true", help="minimise one model per failure kind")
    parser.add_argument("--summary", default=None, help="write the summary as JSON to this file")
    parser.add_argument("--family-share", type=float, default=None,
                        help="share of each model family among the general models (default: as in CI)")
    parser.add_argument("--value-families", action="store_true",
                        help="draw from the families of value_families.py instead")
    parser.add_argument("--worker", default=None, help=argparse.SUPPRESS)
    parser.add_argument("--shrink-seed", type=int, default=None, help=argparse.SUPPRESS)
    parser.add_argument("--kind", default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    set_family_share(args.family_share)
    set_value_families(args.value_families)
    if args.worker is not None:
        worker([int(s) for s in args.worker.split(",")])
        return 0
    if args.shrink_seed is not None:
        shrinker(args.shrink_seed, args.kind)
        return 0

    count = args.count if args.seconds is None else 10 ** 9
    deadline = time.time() + (args.seconds if args.seconds is not None else 10 ** 9)
    started = time.time()
    records = run_seeds(range(args.start, args.start + count), args.jobs, args.timeout, deadline, args.oracle_timeout)
    elapsed = time.time() - started
    kinds = summarise(records)
    counts = tally(records)
    for line in report(records, kinds, counts, args.start, elapsed):
        print(line)
    shrunk = {}
    if args.shrink:
        for kind, entry in kinds.items():
            if kind.startswith("crash") or kind == "timeout":
                continue
            seed = entry["seeds"][0]
            output = subprocess.run([sys.executable, os.path.abspath(__file__), "--shrink-seed", str(seed),
                                     "--kind", kind] + WORKER_ARGS, cwd=tempfile.mkdtemp(prefix="zerbin_shrink_"),
                                    env=child_environment(),
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                    timeout=1800).stdout
            if output.strip():
                shrunk[kind] = json.loads(output.strip().splitlines()[-1])
                print("\n## %s (seed %d); oracle: %s\n%s" % (kind, seed, shrunk[kind]["expected"],
                                                            shrunk[kind]["snippet"]))
    if args.summary:
        with open(args.summary, "w") as out:
            json.dump(dict(counts, seconds=elapsed, shrunk=shrunk,
                           kinds={k: dict(v, features=dict(v["features"]),
                                          **{"passes when reset": dict(v["passes when reset"])})
                                  for k, v in kinds.items()},
                           **{"failing models": [r for r in records if r.get("failures")]}), out, indent=1)
    return 1 if counts["failing"] else 0


if __name__ == "__main__":
    sys.exit(main())
