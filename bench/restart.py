#!/usr/bin/env python3
"""Restart with resume data: a copy of the program downloads part of a
1 GiB payload from a web seed and is closed at about 55 %; then it is
started again, several times, each time timed from typing the folder to the
first "Downloading" on its status line. The program runs in the terminal
presenter on a pseudo-terminal, as a person would see it: redrawn at once,
not at most once a second as into a log.

Run by bench/run inside its private network namespace, or alone:
    unshare -n sh -c 'ip link set lo up; bench/restart.py build [SIZE]'
"""
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle import Args, e2e  # noqa: E402

GOAL = 0.1       # seconds from the folder to "Downloading"
STOP_AT = 55     # percent at which the first run is closed
RESTARTS = 5
WAIT = 60        # seconds any single expected event may take


class Terminal:
    """The program on a pseudo-terminal; every chunk of output stamped when it arrives."""

    def __init__(self, command, env, cwd):
        master, slave = os.openpty()
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True)
        os.close(slave)
        self.master = master
        self.output = b""
        self.arrived = time.monotonic()

    def read_until(self, pattern, start=0):
        """Reads until `pattern` (bytes, a regular expression) matches the output from
        `start` on; answers the match and the time its last chunk arrived."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            found = re.search(pattern, self.output[start:])
            if found:
                return found, self.arrived
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:  # the program ended
                    chunk = b""
                if not chunk:
                    break
                self.arrived = time.monotonic()
                self.output += chunk
        raise e2e.Failure(f"never saw {pattern!r}; output so far:\n{self.output.decode(errors='replace')}")

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")
        return time.monotonic()

    def close(self):
        """Ctrl+C, then the rest of the output until the program has ended."""
        self.process.send_signal(signal.SIGINT)
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and self.process.poll() is None:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    os.read(self.master, 65536)
                except OSError:
                    break
        code = self.process.wait(WAIT)
        os.close(self.master)
        if code != 0:
            raise e2e.Failure(f"exit status {code}")


def percent_shown(terminal):
    found = re.findall(rb"\] (\d+)%", terminal.output)
    return int(found[-1]) if found else 0


def restart_times(args, root, size):
    setup = e2e.Setup(args, root)
    try:
        torrent = os.path.join(root, "restart.torrent")
        e2e.run([args.maketorrent, "--payload", os.path.join(setup.www, setup.name), "--output", torrent,
                 "--generate", size, "--seed", "5", "--web-seed", f"http://127.0.0.1:{e2e.PORT}/"])
        exe = os.path.join(root, "quillow-restart")
        e2e.run([args.stamp, "--torrent", torrent, "--output", exe, "--exe", args.quillow])
        setup.start_server()

        first = Terminal([exe], setup.env, root)
        first.read_until(rb"Folder: ")
        first.type(setup.destination)
        first.read_until(rb"Downloading")
        deadline = time.monotonic() + WAIT
        while percent_shown(first) < STOP_AT and time.monotonic() < deadline:
            first.read_until(rb"\] \d+%", len(first.output))
        first.close()
        print(f"  closed at {percent_shown(first)} %")

        times = []
        for _ in range(RESTARTS):
            subprocess.run(["sync"], check=True)
            again = Terminal([exe], setup.env, root)
            again.read_until(rb"Folder: ")
            typed = again.type(setup.destination)
            start = len(again.output)
            _, shown = again.read_until(rb"Status: Downloading", start)
            times.append(shown - typed)
            again.close()
        return times
    finally:
        setup.stop_server()
        setup.cleanup()


def main():
    args = Args(sys.argv[1] if len(sys.argv) > 1 else "build")
    size = sys.argv[2] if len(sys.argv) > 2 else "1G"
    args.case = "restart"
    print(f"restart with resume data ({size} at about {STOP_AT} %), folder typed → \"Downloading\":")
    root = tempfile.mkdtemp(prefix="quillow-restart-")
    try:
        times = restart_times(args, root, size)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    median = statistics.median(times)
    runs = " ".join(f"{t:.3f}" for t in times)
    print(f"  median {median:.3f} s of {len(times)} ({runs}); goal under {GOAL} s: "
          f"{'met' if median < GOAL else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
