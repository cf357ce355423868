#!/usr/bin/env python3
"""Idle cost of the program in each presenter: a copy seeding a complete
download, nothing changing (its status timer stopped, the engine ticking
every 5 s).
Prints the share of one core and the wake-ups (context switches of all its
threads) per second, measured over the same interval for both presenters,
against the goals (under 0.1 % of a core, under 30 wake-ups a second).

Run by bench/run inside its private network namespace, or alone:
    unshare -n sh -c 'ip link set lo up; bench/idle.py build'
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program", "e2e"))
import e2e  # noqa: E402
from desktop import Desktop  # noqa: E402
from report import verdict  # noqa: E402

# Seconds after the download is complete before measuring. In GTK, WebKit
# goes on tidying up after the start page for a few seconds (its allocator's
# scavenger, the release of a script context on the main thread): 0.16 to
# 0.18 % of a core measured from 3 s, 0.10 % from 6 s, steady from 10 s.
SETTLE = 10
MEASURE = 10  # seconds measured
POLL = 0.1
CPU_GOAL = 0.1      # % of a core
WAKEUPS_GOAL = 30   # a second


def thread_counts(pid):
    """Seconds on a CPU and context switches of each of the process's threads.
    The scheduler's run time (schedstat, in ns) rather than utime + stime: at
    100 ticks a second those count 0.1 % of a core in 10 s, the goal itself."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                seconds = int(schedstat.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{task}/status") as status:
                switches = sum(int(line.split()[1]) for line in status
                               if line.startswith(("voluntary_ctxt_switches",
                                                   "nonvoluntary_ctxt_switches")))
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended meanwhile
        counts[task] = (seconds, switches)
    return counts


def measure(pid):
    """A thread's counts go with it when it ends: they are read every POLL
    seconds and the last ones seen are kept, so that a thread ending inside
    the interval still counts (all but its last POLL seconds)."""
    time.sleep(SETTLE)
    first = thread_counts(pid)
    last = dict(first)
    start = time.monotonic()
    while time.monotonic() - start < MEASURE:
        time.sleep(POLL)
        last.update(thread_counts(pid))
    elapsed = time.monotonic() - start
    seconds = sum(last[task][0] - first.get(task, (0, 0))[0] for task in last)
    switches = sum(last[task][1] - first.get(task, (0, 0))[1] for task in last)
    return 100 * seconds / elapsed, switches / elapsed


class Args:
    def __init__(self, build):
        build = os.path.abspath(build)
        # One copy per torrent name on the machine: names of this run's own.
        self.case = f"idle {os.getpid()}"
        self.quillow = os.path.join(build, "quillow")
        self.stamp = os.path.join(build, "quillow-stamp")
        self.maketorrent = os.path.join(build, "tools", "maketorrent", "quillow-maketorrent")
        self.system = os.path.join(build, "system")


def seeding_copy(setup):
    setup.make_program()
    shutil.copy(os.path.join(setup.www, setup.name), setup.destination)


def terminal(args, root):
    setup = e2e.Setup(args, root)
    try:
        seeding_copy(setup)
        program = setup.start()
        program.wait_for("Folder: ")
        program.type(setup.destination)
        program.wait_for("Download completed successfully!")
        return measure(program.process.pid)
    finally:
        setup.cleanup()


def gtk(args, root):
    setup = e2e.Setup(args, root)
    desktop = Desktop(root)
    try:
        seeding_copy(setup)
        env = dict(desktop.env, QUILLOW_UI="gtk", QUILLOW_SYSTEM_DIR=args.system,
                   XDG_DATA_HOME=setup.data)
        program = setup.start(env=env)
        desktop.choose_folder("Please choose the destination directory", setup.destination)
        box = desktop.window("^Download complete!$")
        desktop.keys(box, "Return")
        desktop.gone(box)
        return measure(program.process.pid)
    finally:
        setup.cleanup()
        desktop.close()


def main():
    args = Args(sys.argv[1] if len(sys.argv) > 1 else "build")
    print(f"idle, seeding, nothing changing ({MEASURE} s each):")
    for name, run in (("terminal", terminal), ("gtk", gtk)):
        root = tempfile.mkdtemp(prefix="quillow-idle-")
        try:
            cpu, wakeups = run(args, root)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        print(f"  {name:9} {cpu:6.3f} % of a core (goal < {CPU_GOAL}) {verdict(cpu < CPU_GOAL):6}"
              f"  {wakeups:6.1f} wake-ups/s (goal < {WAKEUPS_GOAL}) {verdict(wakeups < WAKEUPS_GOAL)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
