#!/usr/bin/env python3
"""The scenarios of bench/swarm, run in its private network namespace with
its nginx up, and their report. Each scenario starts the tracker afresh
(tests/support/tracker.py), shapes loopback (the server when limited, each
seeder's address to its home link's rate), starts its seeders (copies that
find the payload in their folder) and waits until each has checked it,
starts the copies on their schedule, waits until every copy has said "Download completed successfully!"
(each seeds meanwhile), then closes them all as Ctrl+C does.

Figures of a scenario:
- server ÷ payload: the bytes nginx sent for the scenario's requests (the sum
  of its access log's $bytes_sent, headers included, over the lines the
  scenario added) over the payload's size; and the bytes it sent to each copy
  (by the client's address);
- each copy's time: from its start to its notice; "all done": from the first
  copy's start to the last notice;
- CPU: user + system seconds of each copy up to the last notice
  (/proc/PID/stat), and how busy the whole machine was meanwhile (/proc/stat,
  all cores): near 100 %, the copies waited for the CPU, not for the server;
- every copy's file is compared with the payload (SHA-1), and every copy must
  have announced from its own address (the tracker's log).

    swarm.py --check [SCENARIO]
    swarm.py --only SCENARIO|"" --work DIR --payload FILE --program EXE --shim SO
             --system DIR --sent LOG
"""
import argparse
import collections
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program", "e2e"))
import e2e  # noqa: E402
from measure import cpu_seconds  # noqa: E402

RATE = 20_000_000         # bytes a second the limited server sends, all copies together
TIME_LIMIT = 300          # seconds a copy may take from its start to its notice
TRACKER_PORT = 6969
TRACKER_INTERVAL = 5      # seconds between announces the tracker asks for
SERVER_PORT = 8090
FIRST_ADDRESS = 10        # copy i has 127.0.0.(FIRST_ADDRESS + i)
POLL = 0.05               # seconds between looks at the copies
DONE = b"Download completed successfully!"

SLOW_PEER_RATE = 1.2 * 2**20     # bytes a second a peer on a slow home link sends
SEEDER_LINK_RATE = 12_000_000 / 8  # bytes a second a seeder behind a 12 Mbit/s link sends
FAST_PEER_RATE = 12 * 2**20      # bytes a second a fast peer sends, until it slows down
SLOWED = (1.2, 100 * 2**10)      # seconds after the first copy's start, and the rate it slows down to


class Scenario(collections.namedtuple("Scenario", "copies gap limited seeders seeder_rate slowed",
                                      defaults=(0, None, None))):
    """COPIES new copies started GAP seconds apart, the server LIMITED or not;
    first SEEDERS copies that have the payload already, each sending at most
    SEEDER_RATE bytes a second, and when SLOWED (SECONDS, RATE), at most RATE
    from SECONDS after the first new copy's start."""


SCENARIOS = {
    "1-limited": Scenario(1, 0, True),
    "8-limited": Scenario(8, 2, True),
    "16-limited": Scenario(16, 1, True),
    "slow-peer-limited": Scenario(1, 0, True, 1, SLOW_PEER_RATE),
    "slow-seeders-limited": Scenario(4, 2, True, 4, SEEDER_LINK_RATE),
    "slowing-peer-limited": Scenario(1, 0, True, 1, FAST_PEER_RATE, SLOWED),
    "1-unlimited": Scenario(1, 0, False),
    "8-unlimited": Scenario(8, 2, False),
    "16-unlimited": Scenario(16, 1, False),
}
# The time of a copy alone: the scenario that gives it, run before those
# whose goals are set against it.
ALONE = "1-limited"


def verdict(ok):
    return "ok" if ok else "MISSED"


def sha1(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha1").hexdigest()


def machine_times():
    """(busy, all) jiffies of every core since boot, from /proc/stat."""
    with open("/proc/stat") as stat:
        fields = [int(f) for f in stat.readline().split()[1:9]]
    idle = fields[3] + fields[4]  # idle, iowait
    return sum(fields) - idle, sum(fields)


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def shape_class(verb, classid, rate, burst):
    """Adds or changes (VERB) loopback's HTB class CLASSID: RATE bytes a second."""
    run(["tc", "class", verb, "dev", "lo", "parent", "1:", "classid", classid, "htb",
         "rate", f"{int(rate * 8 // 1000)}kbit", "burst", burst, "cburst", burst, "quantum", "65536"])


def shape(match, classid, rate, burst):
    """What MATCH (u32 selectors) picks out of loopback's traffic, through an
    HTB class of its own at RATE bytes a second."""
    shape_class("add", classid, rate, burst)
    run(["tc", "filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "u32", *match, "flowid", classid])


def link_class(index):
    """The HTB class of the home link of seeder INDEX."""
    return f"1:{0x10 + index:x}"


LINK_BURST = "64k"


def slow_links(count, rate):
    """The home links of the first COUNT seeders slow down to RATE bytes a second."""
    for i in range(count):
        shape_class("change", link_class(i), rate, LINK_BURST)


def shape_loopback(limited, slow_links):
    """Everything nginx sends, all connections together, through one HTB class
    at RATE when LIMITED; everything each address of SLOW_LINKS ({address:
    bytes a second}) sends, through a class of its own, as if behind its own
    home link. The rest of loopback's traffic is not classified and goes
    unlimited."""
    run(["tc", "qdisc", "replace", "dev", "lo", "root", "handle", "1:", "htb"])
    if limited:
        shape(["match", "ip", "sport", str(SERVER_PORT), "0xffff"], "1:1", RATE, "256k")
    for i, (address, rate) in enumerate(slow_links.items()):
        shape(["match", "ip", "src", f"{address}/32"], link_class(i), rate, LINK_BURST)


def unshape_loopback():
    """Loopback's default queue again."""
    subprocess.run(["tc", "qdisc", "del", "dev", "lo", "root"], stderr=subprocess.DEVNULL)


def curl_rate(name):
    """Bytes a second one curl gets of the first 64 MiB of the payload."""
    result = subprocess.run(["curl", "-sf", "-o", "/dev/null", "-r", f"0-{64 * 2**20 - 1}", "-w",
                             "%{speed_download}", f"http://127.0.0.1:{SERVER_PORT}/{name}"],
                            check=True, stdout=subprocess.PIPE, text=True, timeout=60)
    return float(result.stdout)


class Tracker:
    def __init__(self, log):
        self.log = log
        self.process = subprocess.Popen([sys.executable, os.path.join(e2e.SUPPORT, "tracker.py"), str(TRACKER_PORT),
                                         str(TRACKER_INTERVAL), log], stdout=subprocess.PIPE)
        e2e.check(self.process.stdout.readline() == b"ready\n", "the tracker did not start")

    def announces(self):
        """[(address, event)] of every announce, in order."""
        with open(self.log) as log:
            return [(words[1], words[3]) for words in map(str.split, log)]

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Copy:
    """One copy of the program in the terminal presenter, with its own
    address, its own /run/lock (mount namespace) and its own folders; a
    seeder finds the payload in its download folder."""

    def __init__(self, index, args, folder, started, seeder=False):
        self.index = index
        self.address = f"127.0.0.{FIRST_ADDRESS + index}"
        self.started = started  # seconds after the scenario's start
        self.seeder = seeder
        self.download = os.path.join(folder, "download")
        data = os.path.join(folder, "data")
        os.makedirs(self.download)
        os.makedirs(data)
        if seeder:
            shutil.copyfile(args.payload, os.path.join(self.download, os.path.basename(args.payload)))
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(QUILLOW_UI="terminal", XDG_DATA_HOME=data, QUILLOW_SYSTEM_DIR=args.system,
                   LD_PRELOAD=args.shim, QUILLOW_OWN_ADDRESS=self.address)
        command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs tmpfs /run/lock && exec "$@"', "copy",
                   args.program]
        self.program = e2e.Program(command, env, folder)
        self.typed = False
        self.done = None  # seconds after the scenario's start
        self.cpu = None

    def look(self, now):
        with self.program.lock:
            output = self.program.output
        if not self.typed and b"Folder: " in output:
            self.program.type(self.download)
            self.typed = True
        if self.done is None and DONE in output:
            self.done = now
        e2e.check(self.program.process.poll() is None, f"copy {self.index} ended:\n{self.program.text()}")
        e2e.check(self.done is not None or now - self.started < TIME_LIMIT,
                  f"copy {self.index} not done {TIME_LIMIT} s after its start")

    def close(self):
        self.program.process.send_signal(signal.SIGINT)

    def closed(self):
        e2e.check(self.program.exit_code() == 0, f"copy {self.index}: exit code after Ctrl+C:\n"
                  f"{self.program.text()[-2000:]}")


def bytes_sent(log, offset):
    """{client address: bytes} nginx sent since OFFSET of its log."""
    sent = collections.Counter()
    with open(log) as lines:
        lines.seek(offset)
        for address, count in map(str.split, lines):
            sent[address] += int(count)
    return sent


def run_copies(copies, count, gap, args, folder, seeder=False, events=()):
    """Starts COUNT more copies on their schedule, until all are done; a
    seeder is done once it has checked the payload in its folder. EVENTS:
    (seconds, action), each action called once that long after the start."""
    start = time.monotonic()
    first = len(copies)
    events = sorted(events, key=lambda event: event[0])
    while True:
        now = time.monotonic() - start
        while events and now >= events[0][0]:
            events.pop(0)[1]()
        while len(copies) - first < count and now >= (len(copies) - first) * gap:
            index = len(copies)
            copies.append(Copy(index, args, os.path.join(folder, f"{index:02}"), now, seeder))
        for copy in copies:
            copy.look(now)
        if len(copies) - first == count and all(copy.done is not None for copy in copies):
            return
        time.sleep(POLL)


def describe(name, plan):
    count = plan.copies
    text = f"\n{name}: "
    if plan.seeders:
        text += (f"{plan.seeders} seeder{'s, each' if plan.seeders > 1 else ','} sending at most"
                 f" {plan.seeder_rate / 2**20:.2f} MiB/s ({plan.seeder_rate * 8 / 1e6:.1f} Mbit/s)"
                 + (f", {plan.slowed[1] / 2**10:.0f} KiB/s from {plan.slowed[0]} s after the copy's start"
                    if plan.slowed else "") + ", then ")
    text += f"{count} cop{'y' if count == 1 else 'ies'}" + (f" started {plan.gap} s apart" if count > 1 else "")
    return text + (f", the server limited to {RATE / 1e6:.0f} MB/s" if plan.limited else ", the server unlimited")


def scenario(name, args, payload_sha1, size):
    """Runs one scenario and prints its figures; returns them."""
    plan = SCENARIOS[name]
    folder = os.path.join(args.work, "copies")
    subprocess.run(["rm", "-rf", folder], check=True)
    tracker_log = os.path.join(args.work, f"tracker-{name}.log")
    print(describe(name, plan))
    seeders = [f"127.0.0.{FIRST_ADDRESS + i}" for i in range(plan.seeders)]
    shape_loopback(plan.limited, {address: plan.seeder_rate for address in seeders})
    tracker = Tracker(tracker_log)
    copies = []
    try:
        if plan.limited and not args.curl_checked:
            rate = curl_rate(os.path.basename(args.payload))
            print(f"  one curl through the limit: {rate / 1e6:.1f} MB/s")
            args.curl_checked = True
        offset = os.path.getsize(args.sent)
        run_copies(copies, plan.seeders, 0, args, folder, seeder=True)
        busy, total = machine_times()
        events = [(plan.slowed[0], lambda: slow_links(plan.seeders, plan.slowed[1]))] if plan.slowed else []
        run_copies(copies, plan.copies, plan.gap, args, folder, events=events)
        new = copies[plan.seeders:]
        for copy in new:
            copy.cpu = cpu_seconds(copy.program.process.pid)
        busy, total = (now - then for now, then in zip(machine_times(), (busy, total)))
        for copy in copies:
            copy.close()
        for copy in copies:
            copy.closed()
    except e2e.Failure as failure:
        print(f"  FAILED: {failure}")
        return None
    finally:
        for copy in copies:
            copy.program.kill()
        tracker.stop()
        unshape_loopback()
    time.sleep(0.5)  # nginx logs a request once its connection is closed
    sent_to = bytes_sent(args.sent, offset)
    sent = sum(sent_to.values())
    first = new[0].started
    last = max(copy.done for copy in new)

    print("  copy  address       start   done    time   CPU s  server MB  file")
    for copy in copies:
        path = os.path.join(copy.download, os.path.basename(args.payload))
        same = os.path.exists(path) and os.path.getsize(path) == size and sha1(path) == payload_sha1
        figures = ("  seeder" + " " * 31 if copy.seeder else
                   f"{copy.started:6.1f} {copy.done:6.1f} {copy.done - copy.started:7.1f} {copy.cpu:7.1f}")
        print(f"  {copy.index:4}  {copy.address:12} {figures} {sent_to[copy.address] / 1e6:10.1f}  "
              f"{'same' if same else 'DIFFERENT'}")
        if not same:
            print(f"  FAILED: copy {copy.index}'s file differs from the payload")
            return None
    announces = tracker.announces()
    sources = {address for address, _ in announces}
    expected = {copy.address for copy in copies}
    events = collections.Counter(event for _, event in announces)
    print(f"  tracker: announces from {len(sources)} addresses"
          + (", each copy's own" if sources == expected else f" (expected {sorted(expected)}, saw {sorted(sources)})")
          + "; " + ", ".join(f"{event} {events[event]}" for event in sorted(events)))
    if sources != expected:
        print("  FAILED: the copies did not announce from their own addresses")
        return None
    cpu = sum(copy.cpu for copy in new)
    print(f"  server sent {sent / 1e6:.1f} MB = {sent / size:.2f} × the payload")
    print(f"  all done {last - first:.1f} s after the first start")
    cores = os.cpu_count()
    print(f"  CPU: the copies {cpu:.1f} s, {100 * cpu / (last - first) / cores:.0f} % of the machine's {cores} cores"
          f" until all were done; the machine, all it ran: {100 * busy / total:.0f} % busy")
    return {"ratio": sent / size, "all": last - first, "times": [c.done - c.started for c in new]}


def goals(results, size):
    server_time = size / RATE
    rows = []
    if "1-limited" in results:
        figure = results["1-limited"]["times"][0]
        rows.append(("lone copy: time", f"{figure:.1f} s",
                     f"within 15 % of {server_time:.1f} s (payload ÷ {RATE / 1e6:.0f} MB/s)",
                     abs(figure - server_time) <= 0.15 * server_time))
    if "8-limited" in results:
        figure = results["8-limited"]
        rows.append(("8 copies 2 s apart: server ÷ payload", f"{figure['ratio']:.2f}", "<= 1.20",
                     figure["ratio"] <= 1.2))
        rows.append(("8 copies 2 s apart: all done", f"{figure['all']:.1f} s",
                     f"<= {server_time + 8:.1f} s (payload ÷ {RATE / 1e6:.0f} MB/s + 8 s)",
                     figure["all"] <= server_time + 8))
    if "16-limited" in results:
        figure = results["16-limited"]
        rows.append(("16 copies 1 s apart: server ÷ payload", f"{figure['ratio']:.2f}", "<= 1.50",
                     figure["ratio"] <= 1.5))
    alone = results.get(ALONE, {}).get("times", [None])[0]
    if alone and "slow-peer-limited" in results:
        figure = results["slow-peer-limited"]["times"][0]
        rows.append(("a slow peer: the new copy's time", f"{figure:.1f} s",
                     f"<= {1.15 * alone:.1f} s (1.15 × the copy alone, {alone:.1f} s)", figure <= 1.15 * alone))
    if alone and "slowing-peer-limited" in results:
        figure = results["slowing-peer-limited"]["times"][0]
        rows.append(("a fast peer that slows: the copy's time", f"{figure:.1f} s",
                     f"<= {1.15 * alone:.1f} s (1.15 × the copy alone, {alone:.1f} s)", figure <= 1.15 * alone))
    if alone and "slow-seeders-limited" in results:
        figure = max(results["slow-seeders-limited"]["times"])
        rows.append(("4 slow seeders: the slowest new copy", f"{figure:.1f} s",
                     f"<= {alone:.1f} s (the copy alone)", figure <= alone))
    if rows:
        print(f"\ngoals, the server at {RATE / 1e6:.0f} MB/s:")
    for label, figure, goal, ok in rows:
        print(f"  {label:38} {figure:>8}  goal {goal:48} {verdict(ok)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", metavar="SCENARIO")
    parser.add_argument("--only", default="")
    for option in ("work", "payload", "program", "shim", "system", "sent"):
        parser.add_argument("--" + option)
    args = parser.parse_args()
    chosen = args.check if args.check is not None else args.only
    if chosen and chosen not in SCENARIOS:
        print(f"swarm: no scenario {chosen!r}; the scenarios: {' '.join(SCENARIOS)}", file=sys.stderr)
        return 2
    if args.check is not None:
        return 0
    size = os.path.getsize(args.payload)
    payload_sha1 = sha1(args.payload)
    args.curl_checked = False
    print(f"payload: {size / 2**20:.0f} MiB; each copy on its own loopback address, with its own /run/lock;"
          f" a tracker that answers with every other copy; nginx as the web seed, limited to"
          f" {RATE / 1e6:.0f} MB/s in total or not")
    print("figures: the bytes nginx sent (access log, headers included) ÷ the payload; each copy's time"
          " from its start to its notice; every file checked by SHA-1")
    results = {}
    failed = False
    chosen = [args.only] if args.only else list(SCENARIOS)
    if any(SCENARIOS[name].seeders for name in chosen) and ALONE not in chosen:
        chosen.insert(0, ALONE)  # the time alone that their goals are set against
    for name in chosen:
        figures = scenario(name, args, payload_sha1, size)
        failed = failed or figures is None
        if figures:
            results[name] = figures
    goals(results, size)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
