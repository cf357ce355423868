#!/usr/bin/env python3
"""The Windows downloader under Wine beside the Linux program, from the same
web seed (bench/run's nginx, in its private network namespace).

Each round runs the Linux program in the terminal and the Windows program
under Wine on a private display (tests/wine/e2e's harness and driver), in
turn, each into an empty folder with no resume data. Both clocks start once
the folder is given (the Windows folder dialog is worked by the driver,
which takes seconds under Wine) and stop at the completion notice: the
terminal's line, or the "Download complete!" box appearing (the driver looks
every 10 ms). Durable adds an fsync of the downloaded file right then. CPU
seconds per GiB: the program's process to the notice; under Wine, the
program's process and what its wineserver spent from the folder given to the
notice (Wine's other services are left out).
Medians of the rounds; the ratio is Windows over Linux.

    QUILLOW_WINE_PREFIX=BOOTED_PREFIX wine.py BUILD LINUX_DOWNLOADER WINDOWS_DOWNLOADER PAYLOAD [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from types import SimpleNamespace

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "wine", "e2e"))
import wine_e2e  # noqa: E402
from wine_e2e import e2e  # noqa: E402
from measure import cpu_seconds, sync  # noqa: E402

LIMIT = 600  # seconds a download may take


def linux_run(downloader, folder, payload):
    program = e2e.Program([downloader], dict(os.environ, QUILLOW_UI="terminal"), None)
    try:
        program.wait_for("Folder: ")
        program.type(folder)
        start = time.monotonic()
        program.wait_for("Download completed successfully!", timeout=LIMIT)
        end = time.monotonic() - start
        cpu = cpu_seconds(program.process.pid)
        durable = end + sync(os.path.join(folder, payload))
    finally:
        program.kill()
    return end, durable, cpu


def wine_processes(prefix, names):
    """Pids of processes running in this Wine prefix whose command line names one of names."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={prefix}".encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                command = cmdline.read().decode(errors="replace")
        except OSError:
            continue
        if any(name in command for name in names):
            pids.append(int(pid))
    return pids


def server_seconds(prefix):
    return sum(cpu_seconds(pid) for pid in wine_processes(prefix, ["wineserver"]))


def windows_run(wine, downloader, round_number, payload):
    folder = f"C:\\bench\\{round_number}"
    shutil.rmtree(os.path.join(wine.profile(), "AppData", "Roaming", "Quillow"), ignore_errors=True)
    program = wine.start(downloader, os.path.join(os.path.dirname(wine.prefix), "program.log"))
    try:
        main = wine.window(f"Quillow - {payload}")
        wine.choose_folder(folder, f"Please choose the destination directory for {payload}:")
        # The prefix's wineserver serves every round: its share is what this round added.
        server_before = server_seconds(wine.prefix)
        start = time.monotonic()
        waited = subprocess.run(wine.command(wine.args.driver, "wait", "Download complete!".encode().hex(),
                                             str(LIMIT)), env=wine.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT + 60)
        end = time.monotonic() - start
        e2e.check(waited.returncode == 0, "no completion box")
        name = os.path.basename(downloader)
        program_cpu = sum(cpu_seconds(pid) for pid in wine_processes(wine.prefix, [name]))
        server_cpu = server_seconds(wine.prefix) - server_before
        print(f"  windows round {round_number + 1}: CPU {program_cpu:.2f} s in the program, "
              f"{server_cpu:.2f} s in its wineserver", flush=True)
        cpu = program_cpu + server_cpu
        durable = end + sync(os.path.join(wine.unix_path(folder), payload))
        wine.driver("close", main.handle)
        program.wait(60)
    finally:
        if program.poll() is None:
            program.kill()
    return end, durable, cpu


def main():
    build, linux, windows, payload = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    gib = os.path.getsize(payload) / 2**30
    name = os.path.basename(payload)
    work = tempfile.mkdtemp(prefix="quillow-bench-wine-")
    args = SimpleNamespace(driver=os.path.join(build, "tests", "wine", "e2e", "driver.exe"))
    wine = wine_e2e.Wine(args, work)
    figures = {"linux": [], "windows": []}
    try:
        for number in range(rounds):
            folder = os.path.join(work, f"linux-{number}")
            os.makedirs(folder)
            figures["linux"].append(linux_run(linux, folder, name))
            shutil.rmtree(folder)
            figures["windows"].append(windows_run(wine, windows, number, name))
    finally:
        wine.close()
        shutil.rmtree(work, ignore_errors=True)
    medians = {who: [statistics.median(run[i] for run in runs) for i in range(3)] for who, runs in figures.items()}
    print(f"Windows downloader under Wine against the Linux program, web seed, {gib:.2f} GiB, "
          f"median of {rounds} (from the folder given to the completion notice):")
    for who, (end, durable, cpu) in medians.items():
        print(f"  {who:8} end {end:6.2f} s  durable {durable:6.2f} s  CPU {cpu / gib:5.2f} s/GiB")
    (_, linux_durable, linux_cpu), (_, windows_durable, windows_cpu) = medians["linux"], medians["windows"]
    print(f"  ratio    durable {windows_durable / linux_durable:.2f} x   CPU {windows_cpu / linux_cpu:.2f} x")


if __name__ == "__main__":
    main()
