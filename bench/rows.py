"""The figures of `make bench`, one row each: what is measured, the figure before this
round of work (as first measured), the goal, and the figure of this run."""
import json


def means(path):
    """Command -> mean seconds of a hyperfine JSON export."""
    return {x["command"]: x["mean"] for x in json.load(open(path))["results"]}


def mean_of(results, ending):
    return [v for k, v in results.items() if k.endswith(ending)][0]


def medians(path):
    """Benchmark name -> median real time in ms of a Google Benchmark JSON export."""
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        out[b.get("run_name", b["name"])] = b["real_time"] * scale
    return out


def row(figure, before, goal, value, unit=" x"):
    """Prints a row; `goal` is the upper bound of `value`."""
    ok = "ok" if value <= goal else "SLOW"
    print(f"{figure:58s} before {before:>12s}  goal <= {goal:g}{unit}  now {value:.3g}{unit}  {ok}")
