"""Time to build one linear expression of n terms from Python, per term.

Three ways a model is usually written: `e = e + 2 * x` in a loop, `zerbin.sum` of (coefficient,
item) tuples, and `zerbin.sum` of bare items. Building is linear when the time per term stays flat
as n grows from 10,000 to 160,000.

    PYTHONPATH=build python3.9 bench/expression_build.py [--sizes 10000 20000 ...] [--repeat 3]
"""

import argparse
import gc
import time

import zerbin


def loop_of_additions(xs):
    e = zerbin.sum([])
    for x in xs:
        e = e + 2 * x
    return e


def sum_of_tuples(xs):
    return zerbin.sum([(1.0, x) for x in xs])


def sum_of_items(xs):
    return zerbin.sum(xs)


FORMS = [("e = e + 2*x", loop_of_additions), ("sum of (c, x)", sum_of_tuples), ("sum of x", sum_of_items)]


def best_time(build, xs, repeat):
    best = float("inf")
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        e = build(xs)
        best = min(best, time.perf_counter() - start)
        assert len(e.masterExpr) == len(xs)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10000, 20000, 40000, 80000, 160000])
    parser.add_argument("--repeat", type=int, default=3, help="best of this many runs per figure")
    args = parser.parse_args()

    m = zerbin.Model()
    variables = [m.addVariable(0.0, 0.0, 1.0, "C") for _ in range(max(args.sizes))]
    print("%-15s" % "form" + "".join("%10d" % n for n in args.sizes) + "   (microseconds per term)")
    for name, build in FORMS:
        row = []
        for n in args.sizes:
            row.append(best_time(build, variables[:n], args.repeat) / n * 1e6)
        print("%-15s" % name + "".join("%10.2f" % t for t in row), flush=True)


if __name__ == "__main__":
    main()
