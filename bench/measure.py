#!/usr/bin/env python3
"""One timed run of bench/run. Flushes dirty pages to disk (sync, nothing is
dropped), starts COMMAND and samples it every 10 ms until the run ends, then
appends a line "NAME END LAST DURABLE MB/S CPU MIB" to RESULTS ("-" where a
figure does not apply):

  END      wall seconds from the start of COMMAND to the end of the run
  LAST     seconds to the last byte of FILE written: the first sample at
           which FILE has no hole left (SEEK_HOLE), its data in the page cache
  DURABLE  END plus the time an fsync of FILE then takes (`sync FILE`): the
           seconds until the data is on the disk
  MB/S     steady state, in 10^6 bytes a second: half of SIZE over the time
           FILE's allocated size (st_blocks) takes to grow from 25 % to 75 % of
           SIZE; "-" when it did not grow in steps
  CPU      user + system seconds of COMMAND, all its threads, to the end of
           the run
  MIB      peak private memory, in MiB (see PrivatePeak)

The run ends when COMMAND exits (its output must then hold --expect's text
when one is given); with --program, COMMAND is a stamped copy of the program
in the terminal presenter: FOLDER is typed at its prompt, the run ends at its
"Download completed successfully!" notice, and it is then closed (untimed) as
Ctrl+C does.

    measure.py RESULTS NAME [--file FILE --size BYTES] [--expect TEXT]
               [--program FOLDER] -- COMMAND...
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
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


def written(path, size):
    """Whether every one of the SIZE bytes of the file has been written."""
    if allocated(path) < 0.99 * size:
        return False  # spares the look for holes while far from complete
    fd = os.open(path, os.O_RDONLY)
    try:
        return os.fstat(fd).st_size >= size and os.lseek(fd, 0, os.SEEK_HOLE) >= size
    finally:
        os.close(fd)


def sync(path):
    """Seconds an fsync of the file takes."""
    start = time.monotonic()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return time.monotonic() - start


def cpu_seconds(pid):
    """User + system seconds of a running process, its ended threads too."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Command:
    """A command whose run ends when it exits; its CPU time is the kernel's
    account of it (wait4), its output is kept for --expect."""

    def __init__(self, command, expect):
        self.expect = expect
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdout=self.output)
        self.exited = os.pidfd_open(self.process.pid)
        self.cpu = None

    def wait(self, seconds):
        """True once the run has ended."""
        if not select.select([self.exited], [], [], seconds)[0]:
            return False
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        os.close(self.exited)
        self.cpu = usage.ru_utime + usage.ru_stime
        if self.process.returncode != 0:
            raise e2e.Failure(f"exit status {self.process.returncode}")
        self.output.seek(0)
        text = self.output.read().decode(errors="replace")
        if self.expect and self.expect not in text:
            raise e2e.Failure(f"its output lacks {self.expect!r}: {text!r}")
        return True

    def finish(self):
        pass


class Program:
    def __init__(self, command, folder):
        self.program = e2e.Program(command, dict(os.environ, QUILLOW_UI="terminal"), None)
        self.process = self.program.process
        self.cpu = None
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
        if "Download completed successfully!" not in self.program.text():
            return False
        self.cpu = cpu_seconds(self.process.pid)
        return True

    def finish(self):
        self.process.send_signal(signal.SIGINT)
        e2e.check(self.program.exit_code() == 0, f"exit code after Ctrl+C:\n{self.program.text()}")


def measure(args):
    os.sync()
    start = time.monotonic()
    run = Program(args.command, args.program) if args.program else Command(args.command, args.expect)
    peak = PrivatePeak()
    crossed = {}
    last = None
    try:
        while True:
            ended = run.wait(SAMPLE)
            now = time.monotonic() - start
            if args.file and last is None and written(args.file, args.size):
                last = now
            if ended:
                seconds = now
                break
            e2e.check(now < LIMIT, f"still running after {LIMIT} s")
            peak.sample(run.process.pid)
            if args.file:
                grown = allocated(args.file)
                for share in (0.25, 0.75):
                    if share not in crossed and grown >= share * args.size:
                        crossed[share] = now
        durable = seconds + sync(args.file) if args.file else None
        run.finish()
    finally:
        if run.process.poll() is None:
            run.process.kill()
            run.process.wait(10)
    if args.file:
        e2e.check(last is not None, "the file was not complete at the end of the run")
    steady = crossed.get(0.75, 0) - crossed.get(0.25, 0)
    rate = f"{args.size / 2 / steady / 1e6:.0f}" if steady > 0 else "-"
    shown = [seconds, last, durable]
    return " ".join("-" if figure is None else f"{figure:.2f}" for figure in shown) + \
        f" {rate} {run.cpu:.2f} {peak.kib / 1024:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("name")
    parser.add_argument("--file")
    parser.add_argument("--size", type=int, default=0)
    parser.add_argument("--expect", metavar="TEXT")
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
