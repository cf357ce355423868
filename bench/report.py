#!/usr/bin/env python3
"""The figures of bench/run's timed runs (the RESULTS file bench/measure.py
writes, a line for each run of each command), then each of ours beside its
reference and goal from the same run, with "ok" or "MISSED". A missed goal is
reported, not an error.

    report.py RESULTS
"""
import statistics
import sys

OURS = ("quillow-bench", "quillow")
MEMORY_GOAL = 64  # MiB of private memory for a download


def verdict(ok):
    return "ok" if ok else "MISSED"


FORMATS = {"s": "{:.2f}", "MB/s": "{:.0f}", "MiB": "{:.1f}"}


def goal(label, figure, unit, op, limit, reference):
    """One line: the figure, its goal, what the goal is made of, and the verdict."""
    shown = "n/a" if figure is None else FORMATS[unit].format(figure)
    bound = f"{op} {FORMATS[unit].format(limit)} {unit}"
    judged = "n/a" if figure is None else verdict({"<=": figure <= limit, ">=": figure >= limit,
                                                   "<": figure < limit}[op])
    print(f"  {label:38} {shown:>7} {unit:4}  goal {bound:14} {'(' + reference + ')':38} {judged}")


def read(path):
    """Each command's runs as one: the median seconds and MB/s, the largest
    peak of memory."""
    rounds = {}
    with open(path) as results:
        for line in results:
            name, seconds, rate, mib = line.split()
            rounds.setdefault(name, []).append(
                (float(seconds), None if rate == "-" else float(rate), float(mib)))
    runs = {}
    for name, taken in rounds.items():
        rates = [rate for _, rate, _ in taken if rate is not None]
        runs[name] = (statistics.median(seconds for seconds, _, _ in taken),
                      statistics.median(rates) if rates else None,
                      max(mib for _, _, mib in taken))
    return runs, {name: len(taken) for name, taken in rounds.items()}


def main():
    runs, counts = read(sys.argv[1])
    print("web: from the web seed; peer: from the seeding peer; check: of the complete file;")
    print("quillow-bench: the engine as the program drives it; quillow: the stamped program;")
    print("MB/s: the steady state; peak MiB: of private memory (bench/run's header says how)\n")
    print(f"{'run':30} {'seconds':>8} {'MB/s':>7} {'peak MiB':>9} {'runs':>5}")
    for name, (seconds, rate, mib) in runs.items():
        print(f"{name:30} {seconds:8.2f} {'-' if rate is None else f'{rate:.0f}':>7} {mib:9.1f} "
              f"{counts[name]:5}")

    print("\ngoals (on whole downloads; the steady state beside them for reference)")
    sha1sum, curl = runs["sha1sum"][0], runs["curl"][0]
    for kind, factor in (("web", 0.45), ("peer", 0.5)):
        aria_seconds, aria_rate, _ = runs[f"{kind}/aria2c"]
        for ours in OURS:
            seconds, rate, _ = runs[f"{kind}/{ours}"]
            if kind == "web":
                limit = 1.5 * max(curl, sha1sum)
                goal(f"{kind}/{ours} time", seconds, "s", "<=", limit,
                     f"1.5 x max(curl {curl:.2f}, sha1sum {sha1sum:.2f})")
            goal(f"{kind}/{ours} time", seconds, "s", "<=", factor * aria_seconds,
                 f"{factor} x aria2c {aria_seconds:.2f}")
            if aria_rate is not None and rate:
                # The goals are on whole downloads; the steady state shows what
                # is left once each side's start and end are taken out.
                print(f"  {kind + '/' + ours + ' steady state':38} {rate:7.0f} MB/s  "
                      f"{'aria2c ' + f'{aria_rate:.0f}' + ' MB/s':20} "
                      f"time ratio {aria_rate / rate:.2f} (reported, no goal)")
    goal("check/quillow-bench time", runs["check/quillow-bench"][0], "s", "<=", 1.1 * sha1sum,
         f"1.1 x sha1sum {sha1sum:.2f}")
    for kind in ("web", "peer"):
        for ours in OURS:
            goal(f"{kind}/{ours} peak private memory", runs[f"{kind}/{ours}"][2], "MiB", "<", MEMORY_GOAL,
                 f"aria2c {runs[f'{kind}/aria2c'][2]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
