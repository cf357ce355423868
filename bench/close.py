#!/usr/bin/env python3
"""Close → process gone, with a tracker that answers the start of the
download and then takes the "stopped" announce without ever answering it,
beside one that answers at once. Prints seconds for each against the goal
(at most 1 s). Then the close right after a download of 1 GiB from a web
seed: the resume file is written only once the data is on the disk, so the
close takes what the disk needs for it; the reference is the time this disk
takes to sync a fresh copy of the same GiB.

Run by bench/run inside its private network namespace, or alone:
    unshare -n sh -c 'ip link set lo up; bench/close.py build'
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle import Args, e2e  # noqa: E402
from report import verdict  # noqa: E402

TRACKER_PORT = 6969
GOAL = 1  # second


class Tracker:
    """Answers every announce with no peers; "stopped" only when `answers_stop`."""

    def __init__(self, answers_stop):
        self.answers_stop = answers_stop
        self.held = []
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", TRACKER_PORT))
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            try:
                client, _ = self.server.accept()
            except socket.timeout:
                continue
            request = client.recv(4096).decode(errors="replace")
            if "event=stopped" in request and not self.answers_stop:
                self.held.append(client)
                continue
            body = b"d8:intervali1800e5:peers0:e"
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            client.close()

    def close(self):
        self.running = False
        self.thread.join(5)
        for client in self.held:
            client.close()
        self.server.close()


def close_time(args, answers_stop):
    root = tempfile.mkdtemp(prefix="quillow-close-")
    setup = e2e.Setup(args, root)
    tracker = Tracker(answers_stop)
    try:
        torrent = os.path.join(root, "tracked.torrent")
        payload = os.path.join(setup.www, setup.name)
        e2e.run([args.maketorrent, "--payload", payload, "--output", torrent, "--generate", "1M",
                 "--seed", "3", "--announce", f"http://127.0.0.1:{TRACKER_PORT}/announce"])
        setup.exe = os.path.join(root, "quillow-tracked")
        e2e.run([args.stamp, "--torrent", torrent, "--output", setup.exe, "--exe", args.quillow])
        shutil.copy(payload, setup.destination)
        program = setup.start()
        program.wait_for("Folder: ")
        program.type(setup.destination)
        program.wait_for("Seeding")
        time.sleep(1)  # the tracker has answered the start
        start = time.monotonic()
        program.process.send_signal(signal.SIGINT)
        program.exit_code()
        return time.monotonic() - start
    finally:
        setup.cleanup()
        tracker.close()
        shutil.rmtree(root, ignore_errors=True)


def synced_copy_time(source, copy):
    """Seconds to put a fresh copy of `source` on the disk, once it is written."""
    shutil.copyfile(source, copy)
    start = time.monotonic()
    with open(copy, "rb") as file:
        os.fsync(file.fileno())
    return time.monotonic() - start


def close_after_download(args, size):
    """Seconds from the close, at the completion notice, to the process gone; and the
    disk's own time for the same data."""
    root = tempfile.mkdtemp(prefix="quillow-close-")
    setup = e2e.Setup(args, root)
    try:
        torrent = os.path.join(root, "written.torrent")
        payload = os.path.join(setup.www, setup.name)
        e2e.run([args.maketorrent, "--payload", payload, "--output", torrent, "--generate", size,
                 "--seed", "4", "--web-seed", f"http://127.0.0.1:{e2e.PORT}/"])
        setup.exe = os.path.join(root, "quillow-written")
        e2e.run([args.stamp, "--torrent", torrent, "--output", setup.exe, "--exe", args.quillow])
        setup.start_server()
        subprocess.run(["sync"], check=True)
        program = setup.start()
        program.wait_for("Folder: ")
        program.type(setup.destination)
        program.wait_for("Download completed successfully!", timeout=300)
        start = time.monotonic()
        program.process.send_signal(signal.SIGINT)
        program.exit_code()
        closed = time.monotonic() - start
        subprocess.run(["sync"], check=True)
        return closed, synced_copy_time(payload, os.path.join(root, "copy"))
    finally:
        setup.cleanup()
        shutil.rmtree(root, ignore_errors=True)


def main():
    args = Args(sys.argv[1] if len(sys.argv) > 1 else "build")
    args.case = f"close {os.getpid()}"
    print("close -> process gone:")
    for label, answers_stop in (("tracker answers \"stopped\"", True), ("tracker never answers it", False)):
        seconds = close_time(args, answers_stop)
        print(f"  {label:27} {seconds:5.2f} s (goal <= {GOAL} s) {verdict(seconds <= GOAL)}")
    size = "1G"
    closed, disk = close_after_download(args, size)
    limit = disk + GOAL
    print(f"  {size + ' just written':27} {closed:5.2f} s (goal <= {limit:.2f} s: the disk's "
          f"{disk:.2f} s to sync it + {GOAL} s) {verdict(closed <= limit)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
