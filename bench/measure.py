#!/usr/bin/env python3
"""One timed run of bench/run. Flushes dirty pages to disk (sync, nothing is
dropped), starts COMMAND and samples it every 10 ms until the run ends, then
appends a line "NAME SECONDS MB/S MIB" to RESULTS:

  SECONDS  wall time from the start of COMMAND to the end of the run
  MB/S     steady state, in 10^6 bytes a second: half of SIZE over the time
           FILE's allocated size (st_blocks) takes to grow from 25 % to 75 % of
           SIZE; "-" without --file, or when it did not grow in steps
  MIB      peak private memory, in MiB (see PrivatePeak)

The run ends when COMMAND exits; with --program, COMMAND is a stamped copy of
the program in the terminal presenter: FOLDER is typed at its prompt, the run
ends at its "Download completed successfully!" notice, and it is then closed
(untimed) as Ctrl+C does.

    measure.py RESULTS NAME [--file FILE --size BYTES] [--program FOLDER] -- COMMAND...
"""
import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program", "e2e"))
import e2e  # noqa: E402

SAMPLE = 0.01  # seconds between samples
LIMIT = 600    # seconds a run may take


class PrivatePeak:
    """The peak of a process's private memory, in KiB, from samples of its
    /proc/PID/status: the largest RssAnon seen; and, where the kernel's exact
    peak of all its resident memory (VmHWM) rose since the previous sample,
    that peak less the file-backed and shared pages (RssFile + RssShmem) of
    this sample, so that a peak between two samples is counted too. That
    holds only while those pages do not shrink (a payload mapped and then let
    go, as at the end of a check with memory-mapped files): in such an
    interval RssAnon alone is taken."""

    def __init__(self):
        self.kib = 0
        self.resident = 0
        self.shared = 0

    def sample(self, pid):
        fields = {}
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    words = line.split()
                    if words and words[0] in ("RssAnon:", "RssFile:", "RssShmem:", "VmHWM:"):
                        fields[words[0]] = int(words[1])
        except OSError:
            return  # it has ended
        if "RssAnon:" not in fields:
            return  # it has ended and not yet been waited for
        shared = fields["RssFile:"] + fields["RssShmem:"]
        self.kib = max(self.kib, fields["RssAnon:"])
        if fields["VmHWM:"] > self.resident and shared >= self.shared:
            self.kib = max(self.kib, fields["VmHWM:"] - shared)
        self.resident = fields["VmHWM:"]
        self.shared = shared


def allocated(path):
    try:
        return os.stat(path).st_blocks * 512
    except FileNotFoundError:
        return 0


class Command:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL)

    def wait(self, seconds):
        """True once the run has ended."""
        try:
            self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return False
        if self.process.returncode != 0:
            raise e2e.Failure(f"exit status {self.process.returncode}")
        return True

    def finish(self):
        pass


class Program:
    def __init__(self, command, folder):
        self.program = e2e.Program(command, dict(os.environ, QUILLOW_UI="terminal"), None)
        self.process = self.program.process
        try:
            self.program.wait_for("Folder: ")
        except e2e.Failure:
            self.program.kill()
            raise
        self.program.type(folder)

    def wait(self, seconds):
        time.sleep(seconds)
        if self.process.poll() is not None:
            raise e2e.Failure(f"the program ended:\n{self.program.text()}")
        return "Download completed successfully!" in self.program.text()

    def finish(self):
        self.process.send_signal(signal.SIGINT)
        e2e.check(self.program.exit_code() == 0, f"exit code after Ctrl+C:\n{self.program.text()}")


def measure(args):
    os.sync()
    start = time.monotonic()
    run = Program(args.command, args.program) if args.program else Command(args.command)
    peak = PrivatePeak()
    crossed = {}
    try:
        while not run.wait(SAMPLE):
            now = time.monotonic() - start
            e2e.check(now < LIMIT, f"still running after {LIMIT} s")
            peak.sample(run.process.pid)
            if args.file:
                grown = allocated(args.file)
                for share in (0.25, 0.75):
                    if share not in crossed and grown >= share * args.size:
                        crossed[share] = now
        seconds = time.monotonic() - start
        run.finish()
    finally:
        if run.process.poll() is None:
            run.process.kill()
            run.process.wait(10)
    steady = crossed.get(0.75, 0) - crossed.get(0.25, 0)
    rate = f"{args.size / 2 / steady / 1e6:.0f}" if steady > 0 else "-"
    return f"{seconds:.2f} {rate} {peak.kib / 1024:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("name")
    parser.add_argument("--file")
    parser.add_argument("--size", type=int, default=0)
    parser.add_argument("--program", metavar="FOLDER")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    try:
        figures = measure(args)
    except e2e.Failure as failure:
        print(f"measure.py: {args.name}: {failure}", file=sys.stderr)
        return 1
    with open(args.results, "a") as results:
        results.write(f"{args.name} {figures}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
