#!/usr/bin/env python3
"""One timed run of bench/run. Flushes dirty pages to disk (sync, nothing is
dropped), starts COMMAND and samples it every 10 ms until the run ends, then
appends a line "NAME SECONDS MB/S MIB HWM" to RESULTS:

  SECONDS  wall time from the start of COMMAND to the end of the run
  MB/S     steady state, in 10^6 bytes a second: half of SIZE over the time
           FILE's allocated size (st_blocks) takes to grow from 25 % to 75 % of
           SIZE; "-" without --file, or when it did not grow in steps
  MIB      peak private memory: the largest RssAnon of the process sampled
           (in MiB; a peak shorter than the sampling interval can be missed)
  HWM      the kernel's exact peak of all resident memory (VmHWM, in MiB), the
           file-backed pages (program, libraries, mapped files) included: an
           upper bound of the private peak, to see what sampling missed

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


def memory_kib(pid):
    """RssAnon and VmHWM of the process, in KiB; zeros once it has ended."""
    found = {"RssAnon:": 0, "VmHWM:": 0}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                words = line.split()
                if words and words[0] in found:
                    found[words[0]] = int(words[1])
    except OSError:
        pass
    return found["RssAnon:"], found["VmHWM:"]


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
    peak = hwm = 0
    crossed = {}
    try:
        while not run.wait(SAMPLE):
            now = time.monotonic() - start
            e2e.check(now < LIMIT, f"still running after {LIMIT} s")
            anon, high = memory_kib(run.process.pid)
            peak, hwm = max(peak, anon), max(hwm, high)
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
    return f"{seconds:.2f} {rate} {peak / 1024:.1f} {hwm / 1024:.1f}"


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
