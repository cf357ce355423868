#!/usr/bin/env python3
"""The figures of bench/run's timed runs (the RESULTS file bench/measure.py
writes, a line for each run of each command), then each of ours beside its
reference and goal from the same run, with "ok" or "MISSED". A missed goal is
reported, not an error.

    report.py RESULTS SIZE_IN_BYTES
"""
import statistics
import sys

OURS = ("quillow-bench", "quillow")
MEMORY_GOAL = 64  # MiB of private memory for a download
FIGURES = ("end", "last", "durable", "rate", "cpu", "mib")


def verdict(ok):
    return "ok" if ok else "MISSED"


FORMATS = {"s": "{:.2f}", "MB/s": "{:.0f}", "MiB": "{:.1f}", "s/GiB": "{:.2f}"}


def goal(label, figure, unit, op, limit, reference):
    """One line: the figure, its goal, what the goal is made of, and the verdict."""
    shown = "n/a" if figure is None else FORMATS[unit].format(figure)
    bound = f"{op} {FORMATS[unit].format(limit)} {unit}"
    judged = "n/a" if figure is None else verdict({"<=": figure <= limit, ">=": figure >= limit,
                                                   "<": figure < limit}[op])
    print(f"  {label:38} {shown:>7} {unit:5}  goal {bound:15} {'(' + reference + ')':36} {judged}")


def read(path, gib):
    """Each command's runs as one: the median of every figure but memory, of
    which the largest; CPU seconds per GiB of the payload."""
    rounds = {}
    with open(path) as results:
        for line in results:
            name, *figures = line.split()
            rounds.setdefault(name, []).append([None if f == "-" else float(f) for f in figures])
    runs = {}
    for name, taken in rounds.items():
        run = {}
        for i, figure in enumerate(FIGURES):
            values = [values[i] for values in taken if values[i] is not None]
            run[figure] = None if not values else max(values) if figure == "mib" else statistics.median(values)
        run["cpu"] /= gib
        run["runs"] = len(taken)
        runs[name] = run
    return runs


def table(runs):
    def shown(value, form):
        return "-" if value is None else form.format(value)
    print(f"{'run':24} {'end s':>6} {'last byte':>9} {'durable':>8} {'MB/s':>5} {'CPU s/GiB':>9} "
          f"{'peak MiB':>8} {'runs':>4}")
    for name, run in runs.items():
        print(f"{name:24} {run['end']:6.2f} {shown(run['last'], '{:.2f}'):>9} "
              f"{shown(run['durable'], '{:.2f}'):>8} {shown(run['rate'], '{:.0f}'):>5} {run['cpu']:9.2f} "
              f"{run['mib']:8.1f} {run['runs']:4}")


def main():
    gib = int(sys.argv[2]) / 2**30
    runs = read(sys.argv[1], gib)
    print("web: from the web seed; peer: from the seeding peer; check: of the complete file;")
    print("quillow-bench: the engine as the program drives it; quillow: the stamped program;")
    print("end: the exit, or the program's notice; last byte: the file complete in the page cache;")
    print("durable: end + fsync of the file; MB/s: the steady state; CPU: user + system, all threads;")
    print("peak MiB: of private memory (bench/run's header says how); seconds from the start\n")
    table(runs)

    print("\ngoals (durable time against aria2c's; CPU against the floor, fetching by curl plus hashing by"
          " openssl dgst -sha1; the check against openssl dgst -sha1)")
    # The least a download can cost: the kernel's copies that curl pays for,
    # and a SHA-1 of every byte at the best tool's speed.
    floor = runs["web/curl"]["cpu"] + runs["openssl"]["end"] / gib
    floor_made_of = f"curl {runs['web/curl']['cpu']:.2f} + openssl {runs['openssl']['end'] / gib:.2f}"
    for kind in ("web", "peer"):
        aria2c = runs[f"{kind}/aria2c"]
        for ours in OURS:
            run = runs[f"{kind}/{ours}"]
            goal(f"{kind}/{ours} durable", run["durable"], "s", "<=", 0.6 * aria2c["durable"],
                 f"0.6 x aria2c {aria2c['durable']:.2f}")
            goal(f"{kind}/{ours} CPU", run["cpu"], "s/GiB", "<=", floor, floor_made_of)
            # The last byte and the steady state show what is left once each
            # side's start and end, or its flush, are taken out.
            print(f"  {kind + '/' + ours + ' last byte':38} {run['last']:7.2f} s      "
                  f"{'aria2c ' + format(aria2c['last'], '.2f') + ' s':21} ratio {run['last'] / aria2c['last']:.2f}"
                  f" (reported, no goal)")
            if aria2c["rate"] and run["rate"]:
                print(f"  {kind + '/' + ours + ' steady state':38} {run['rate']:7.0f} MB/s   "
                      f"{'aria2c ' + format(aria2c['rate'], '.0f') + ' MB/s':21} "
                      f"time ratio {aria2c['rate'] / run['rate']:.2f} (reported, no goal)")
    openssl = runs["openssl"]["end"]
    goal("check/quillow-bench time", runs["check/quillow-bench"]["end"], "s", "<=", 1.2 * openssl,
         f"1.2 x openssl dgst -sha1 {openssl:.2f}")
    for kind in ("web", "peer"):
        for ours in OURS:
            goal(f"{kind}/{ours} peak private memory", runs[f"{kind}/{ours}"]["mib"], "MiB", "<", MEMORY_GOAL,
                 f"aria2c {runs[f'{kind}/aria2c']['mib']:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
