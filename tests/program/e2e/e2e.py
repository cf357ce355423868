#!/usr/bin/env python3
"""End-to-end runs of the built program in the terminal presenter.

Each case runs the program (a copy stamped with a test torrent) as a user
would: folders are typed on standard input, Ctrl+C is SIGINT. It must run in
a private network namespace that has only loopback; the web seed is busybox
httpd on 127.0.0.1, or over HTTPS a small server of this file's own with
certificates made for the run. Every wait is bounded.

    e2e.py CASE --quillow EXE --stamp TOOL --maketorrent TOOL --corrupt EXE --system DIR
           --own-address SHIM
"""
import argparse
import functools
import hashlib
import http.server
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support")
sys.path.insert(0, SUPPORT)
from bare_root import BareRoot, system_tool  # noqa: E402

PORT = 8080
TLS_PORT = 8443
TRACKER_PORT = 6969
WAIT = 60  # seconds any single expected event may take


def stamp_unchecked(program, torrent, output):
    """A copy of `program` carrying `torrent` as its package, as quillow-stamp writes one but
    without its refusals: the cases here hand the program names that quillow-stamp refuses
    (control bytes, a NUL), as anyone can by writing the file themselves. The resource
    archive at the end of the file: u32 count, then per entry type, name (u8 0 + u16 id, or
    u8 1 + u16 length + text), u16 language, u32 size, bytes; trailer u64 length + magic."""
    with open(program, "rb") as file:
        data = file.read()
    check(data[-8:] == b"QRESARC1", f"{program} carries no resource archive")
    start = len(data) - struct.unpack_from("<Q", data, len(data) - 16)[0]
    archive, at = data[start:-16], 4
    entries = []

    def read_name():
        nonlocal at
        if archive[at] == 0:
            name = ("id", struct.unpack_from("<H", archive, at + 1)[0])
            at += 3
        else:
            length = struct.unpack_from("<H", archive, at + 1)[0]
            name = ("text", archive[at + 3:at + 3 + length])
            at += 3 + length
        return name

    for _ in range(struct.unpack_from("<I", archive, 0)[0]):
        kind, name = read_name(), read_name()
        language, size = struct.unpack_from("<HI", archive, at)
        entries.append([kind, name, language, archive[at + 6:at + 6 + size]])
        at += 6 + size
    with open(torrent, "rb") as file:
        package = file.read()
    for entry in entries:
        if entry[0][0] == "text" and entry[0][1].upper() == b"BINARY" and entry[1] == ("id", 107):
            entry[3] = package

    def write_name(name):
        if name[0] == "id":
            return struct.pack("<BH", 0, name[1])
        return struct.pack("<BH", 1, len(name[1])) + name[1]

    body = struct.pack("<I", len(entries)) + b"".join(
        write_name(kind) + write_name(name) + struct.pack("<HI", language, len(payload)) + payload
        for kind, name, language, payload in entries)
    with open(output, "wb") as file:
        file.write(data[:start] + body + struct.pack("<Q", len(body) + 16) + b"QRESARC1")
    os.chmod(output, 0o755)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Program:
    """The program running with a pipe on standard input and its output collected."""

    def __init__(self, command, env, cwd):
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.output = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for chunk in iter(lambda: self.process.stdout.read1(4096), b""):
            with self.lock:
                self.output += chunk

    def text(self):
        with self.lock:
            return self.output.decode("utf-8", "replace")

    def wait_for(self, text, count=1, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.text().count(text) >= count:
                return
            if self.process.poll() is not None:
                self.reader.join(5)
                if self.text().count(text) >= count:
                    return
                break
            time.sleep(0.05)
        raise Failure(f"never saw {text!r} (x{count}); output so far:\n{self.text()}")

    def type(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def end_input(self):
        self.process.stdin.close()

    def exit_code(self, timeout=WAIT):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"did not end; output:\n{self.text()}")
        self.reader.join(5)
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


class WebSeed:
    """busybox httpd serving a folder on 127.0.0.1, answering once it is up."""

    def __init__(self, folder, port=PORT):
        self.process = subprocess.Popen(["busybox", "httpd", "-f", "-p", f"127.0.0.1:{port}", "-h", folder])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), 1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise Failure("the web seed did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """The files of a folder, answering a single Range as a web seed needs."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        first, last = 0, size - 1
        wanted = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if wanted:
            first, last = int(wanted[1]), min(int(wanted[2] or size - 1), size - 1)
        self.send_response(206 if wanted else 200)
        if wanted:
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        with open(path, "rb") as file:
            file.seek(first)
            self.send_body(file.read(last - first + 1))

    def send_body(self, data):
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class CountingHandler(RangeHandler):
    """Sends at about RATE bytes a second, as a distributor's server slower than
    loopback does, counting what it sent."""
    RATE = 8_000_000
    CHUNK = 64 * 1024

    def send_body(self, data):
        for start in range(0, len(data), self.CHUNK):
            chunk = data[start:start + self.CHUNK]
            self.wfile.write(chunk)
            self.server.count(len(chunk))
            time.sleep(len(chunk) / self.RATE)


class CountingWebSeed(http.server.ThreadingHTTPServer):
    """A folder served on 127.0.0.1, counting the bytes of the files it sent."""

    def __init__(self, folder):
        super().__init__(("127.0.0.1", PORT), functools.partial(CountingHandler, directory=folder))
        self.lock = threading.Lock()
        self.sent = 0
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def count(self, size):
        with self.lock:
            self.sent += size

    def take_count(self):
        with self.lock:
            sent, self.sent = self.sent, 0
        return sent

    def stop(self):
        self.shutdown()
        self.server_close()


class HttpsWebSeed:
    """A folder served over HTTPS on 127.0.0.1 with the certificate and key given."""

    def __init__(self, folder, certificate):
        handler = functools.partial(RangeHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", TLS_PORT), handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificate)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def make_certificates(folder):
    """A test CA ("ca"), a certificate it signed for 127.0.0.1 ("trusted"), one it signed for
    another address ("wrong_host"), one a stranger signed for 127.0.0.1 ("stranger") and one
    that signed itself ("self_signed"); each certificate is a (certificate file, key file) pair."""
    extensions = os.path.join(folder, "extensions.cnf")
    with open(extensions, "w") as file:
        file.write("[for_127.0.0.1]\nsubjectAltName = IP:127.0.0.1\n"
                   "[for_127.0.0.2]\nsubjectAltName = IP:127.0.0.2\n")
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    authority = ["-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"]

    def path(name):
        return os.path.join(folder, name)

    for ca in ("ca", "stranger_ca"):
        run(["openssl", "req", "-x509", *key, "-keyout", path(ca + ".key"), "-out", path(ca + ".pem"),
             "-days", "2", "-subj", f"/CN=Quillow test {ca}", *authority])
    made = {"ca": path("ca.pem")}
    for name, ca, address in (("trusted", "ca", "127.0.0.1"), ("wrong_host", "ca", "127.0.0.2"),
                              ("stranger", "stranger_ca", "127.0.0.1")):
        run(["openssl", "req", *key, "-keyout", path(name + ".key"), "-out", path(name + ".csr"),
             "-subj", f"/CN={address}"])
        run(["openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path(ca + ".pem"),
             "-CAkey", path(ca + ".key"), "-CAcreateserial", "-days", "2", "-out", path(name + ".pem"),
             "-extfile", extensions, "-extensions", "for_" + address])
        made[name] = (path(name + ".pem"), path(name + ".key"))
    run(["openssl", "req", "-x509", *key, "-keyout", path("self_signed.key"), "-out", path("self_signed.pem"),
         "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"])
    made["self_signed"] = (path("self_signed.pem"), path("self_signed.key"))
    return made


class Setup:
    def __init__(self, args, root):
        self.args = args
        self.root = root
        self.www = os.path.join(root, "www")
        self.data = os.path.join(root, "data")
        self.destination = os.path.join(root, "destination")
        for folder in (self.www, self.data, self.destination):
            os.makedirs(folder)
        # The build's own modules, whatever this machine has installed.
        # The program finds the machine's certificate store itself, as under a new
        # account; a caller's SSL_CERT_FILE would be a user's choice it keeps.
        inherited = {name: value for name, value in os.environ.items()
                     if name not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
        self.env = dict(inherited, QUILLOW_UI="terminal", XDG_DATA_HOME=self.data,
                        QUILLOW_SYSTEM_DIR=args.system)
        self.server = None
        self.programs = []
        self.holders = []
        self.tracker = None
        # One instance per torrent name on the machine: cases running side by
        # side need names of their own.
        self.name = f"e2e {args.case} & more.bin"

    def make_program(self, size="4M", comment=None, web_seed=f"http://127.0.0.1:{PORT}/", tracker=None):
        """A copy of the program carrying a torrent of a fresh payload with a web seed, and
        a start page ("comment") and a tracker when given."""
        torrent = os.path.join(self.root, "test.torrent")
        run([self.args.maketorrent, "--payload", os.path.join(self.www, self.name), "--output", torrent,
             "--generate", size, "--seed", "3", "--piece-length", "65536", "--web-seed", web_seed]
            + (["--announce", tracker] if tracker else []))
        if comment is not None:
            set_comment(torrent, comment)
        self.exe = os.path.join(self.root, "quillow-test")
        stamp_unchecked(self.args.quillow, torrent, self.exe)
        return self.exe

    def start_server(self, port=PORT):
        self.server = WebSeed(self.www, port)

    def start_tracker(self):
        """The tracker that names to each peer the others it has seen, by their own addresses."""
        self.tracker = subprocess.Popen([sys.executable, os.path.join(SUPPORT, "tracker.py"),
                                         str(TRACKER_PORT), "5", os.path.join(self.root, "tracker.log")],
                                        stdout=subprocess.PIPE)
        check(self.tracker.stdout.readline() == b"ready\n", "the tracker did not start")

    def start_https_server(self, certificate):
        self.server = HttpsWebSeed(self.www, certificate)

    def stop_server(self):
        if self.server:
            self.server.stop()
            self.server = None

    def slow_loopback(self, rate):
        run([system_tool("tc"), "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", rate, "burst", "256kb",
             "latency", "100ms"])

    def start(self, command=None, env=None):
        program = Program(command or [self.exe], env or self.env, self.root)
        self.programs.append(program)
        return program

    def start_with_mount(self, options, folder, env=None):
        """The program in a private mount namespace with a tmpfs over `folder`."""
        script = 'mount -t tmpfs -o "$1" tmpfs "$2" && shift 2 && exec "$@"'
        return self.start(["unshare", "-m", "sh", "-c", script, "sh", options, folder, self.exe], env)

    def make_program_named(self, name, exe):
        """A copy of the program carrying a torrent whose "name" is the bytes `name`."""
        torrent = os.path.join(self.root, "named.torrent")
        run([self.args.maketorrent, "--payload", os.path.join(self.www, "payload.bin"), "--output", torrent,
             "--generate", "64K", "--piece-length", "16384"])
        with open(torrent, "rb") as file:
            data = file.read().replace(b"4:name11:payload.bin", b"4:name%d:%s" % (len(name), name))
        with open(torrent, "wb") as file:
            file.write(data)
        stamp_unchecked(self.args.quillow, torrent, exe)
        return exe

    def hold_mount(self, options, folder):
        """A mount namespace with a tmpfs over `folder` that outlives the programs run in it."""
        script = 'mount -t tmpfs -o "$1" tmpfs "$2" && echo mounted && exec sleep 600'
        holder = subprocess.Popen(["unshare", "-m", "sh", "-c", script, "sh", options, folder],
                                  stdout=subprocess.PIPE)
        self.holders.append(holder)
        check(holder.stdout.readline() == b"mounted\n", "the tmpfs was not mounted")
        return holder.pid

    def start_in_mount(self, holder):
        return self.start(["nsenter", "-t", str(holder), "-m", self.exe])

    def resume_file(self):
        return os.path.join(self.data, "Quillow", self.name + ".resume")

    def payload_hash(self, folder):
        with open(os.path.join(folder, self.name), "rb") as file:
            return hashlib.sha1(file.read()).hexdigest()

    def cleanup(self):
        for program in self.programs:
            if isinstance(program, subprocess.Popen):
                program.kill()
                program.wait(10)
            else:
                program.kill()
        if self.tracker:
            self.tracker.kill()
            self.tracker.wait(10)
        for holder in self.holders:
            holder.kill()
            holder.wait(10)
        self.stop_server()


def set_comment(torrent, comment):
    """Writes a "comment", empty or not, into a torrent that has none and whose first key
    sorts after it ("info"), so that the comment comes first."""
    with open(torrent, "rb") as file:
        data = file.read()
    length, _, rest = data[1:].partition(b":")
    check(data.startswith(b"d") and rest[:int(length)] > b"comment", "a torrent of another shape")
    text = comment.encode()
    with open(torrent, "wb") as file:
        file.write(b"d7:comment" + str(len(text)).encode() + b":" + text + data[1:])


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WAIT)
    if result.returncode != 0:
        raise Failure(f"{command[0]} failed:\n{result.stdout.decode()}")


def download_to_completion(s, program):
    program.wait_for("Folder: ")
    program.type(s.destination)
    program.wait_for("Download completed successfully!")


def close(program, which):
    """Closes as Ctrl+C does; the program ends well."""
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, f"exit code of the {which}")


def download_and_close(s, program, run):
    """Downloads into the destination, closes as Ctrl+C does and checks the file."""
    download_to_completion(s, program)
    close(program, run)
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "the downloaded file differs")


# The cases ---------------------------------------------------------------

def case_corrupt_package(s):
    program = s.start([s.args.corrupt])
    check(program.exit_code() == 0, "exit code")
    out = program.text()
    check("File is corrupted!" in out and "Please redownload Quillow!" in out, out)
    check("Folder:" not in out, out)
    check(os.listdir(s.data) == [], "something was created: %s" % os.listdir(s.data))


def case_second_instance(s):
    s.make_program()
    first = s.start()
    first.wait_for("Folder: ")
    second = s.start()
    check(second.exit_code(timeout=10) == 0, "the second instance's exit code")
    check("Folder:" not in second.text(), "the second instance asked for a folder:\n" + second.text())
    check(second.text() == f"debug: Quillow - {s.name} is already running; this copy ends\n",
          "the second instance did not say why it ends:\n" + second.text())
    first.wait_for("was asked to the front")
    first.end_input()
    check(first.exit_code() == 0, "the first instance's exit code")
    check(not os.path.exists(s.resume_file()), "a resume file without a download")


def case_names_apart_after_a_nul(s):
    """Torrent names that differ only after a NUL byte are different programs; the same name is not."""
    one = s.make_program_named(b"e2e nul\0one", os.path.join(s.root, "one"))
    two = s.make_program_named(b"e2e nul\0two", os.path.join(s.root, "two"))
    first = s.start([one])
    first.wait_for("Folder: ")
    check("Quillow - e2e nul\\x00one\n" in first.text(), first.text())
    other = s.start([two])
    other.wait_for("Folder: ")
    again = s.start([one])
    check(again.exit_code(timeout=10) == 0, "exit code of the second copy")
    check("is already running" in again.text() and "Folder:" not in again.text(), again.text())
    for program in (first, other):
        program.end_input()
        check(program.exit_code() == 0, "exit code")


def case_download_interrupt_resume(s):
    s.make_program()
    s.start_server()
    program = s.start()
    download_to_completion(s, program)
    program.wait_for("Seeding")
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, "exit code after SIGINT")
    check(program.text().count("Download completed successfully!") == 1, program.text())
    check(os.path.getsize(s.resume_file()) > 0, "no resume file")
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "the downloaded file differs")

    # Without the web seed the data can only come from what is on disk.
    s.stop_server()
    again = s.start()
    again.wait_for("Folder: ")
    again.type(s.destination)
    again.wait_for("Seeding")
    again.wait_for("Download completed successfully!")
    again.process.send_signal(signal.SIGINT)
    check(again.exit_code() == 0, "exit code of the resumed run")


def case_changed_while_seeding(s):
    """Another program overwrites a MiB of a download while it seeds with no peer: within
    seconds the download stops with the reason, and the next run checks the file and fetches
    those pieces again before it says the download is complete."""
    s.make_program(size="4M")
    s.start_server()
    program = s.start()
    download_to_completion(s, program)
    program.wait_for("Seeding")
    time.sleep(0.05)  # a time of its own for the other program's write
    with open(os.path.join(s.destination, s.name), "r+b") as file:
        file.seek(1 << 20)
        file.write(b"x" * (1 << 20))
    program.wait_for("Download stopped: the file was changed by another program "
                     f"({s.destination}/{s.name})", timeout=15)
    program.wait_for("Paused - ")
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, "exit code of the first run")

    again = s.start()
    download_to_completion(s, again)
    check(s.payload_hash(s.destination) == s.payload_hash(s.www),
          "complete with the wrong bytes:\n" + again.text())
    again.process.send_signal(signal.SIGINT)
    check(again.exit_code() == 0, "exit code of the second run")


def overwrite_pieces_there(s, count):
    """Overwrites, as another program would, up to `count` pieces (64 KiB) that are already
    in the destination file with their right bytes; answers how many."""
    piece = 65536
    with open(os.path.join(s.www, s.name), "rb") as file:
        want = file.read()
    with open(os.path.join(s.destination, s.name), "r+b") as file:
        have = file.read()
        there = [start for start in range(0, len(want), piece)
                 if have[start:start + piece] == want[start:start + piece]][:count]
        for start in there:
            file.seek(start)
            file.write(b"x" * piece)
    return len(there)


def case_changed_while_downloading(s):
    """Another program writes over pieces already downloaded while the download runs: the
    download is not said to be complete with those bytes; the box says why, they are fetched
    again, and then it completes with the right bytes."""
    program = start_slow_download(s, "before the file was changed")
    check(overwrite_pieces_there(s, 16) > 0, "no piece was there yet:\n" + program.text())
    s.slow_loopback("1gbit")
    program.wait_for("Download not complete: the file was changed by another program "
                     f"({s.destination}/{s.name}). What it changed is fetched again.")
    program.wait_for("Download completed successfully!")
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "complete with the wrong bytes")
    close(program, "run")


def start_slow_download(s, what):
    """A copy of the program a second into a download of a few seconds (about 2 MB/s)."""
    s.make_program(size="8M")
    s.start_server()
    s.slow_loopback("16mbit")
    program = s.start()
    program.wait_for("Folder: ")
    program.type(s.destination)
    program.wait_for("Downloading")
    time.sleep(1)
    check("Download completed" not in program.text(), f"finished {what}")
    return program


def case_folder_removed_while_downloading(s):
    """The destination folder removed while the download runs: the download stops with the
    reason and is never reported complete; the next run fetches it all again."""
    program = start_slow_download(s, "before the folder was removed")
    shutil.rmtree(s.destination)
    program.wait_for("== Torrent Problem! ==")
    program.wait_for("Download stopped: the file was removed or replaced by another program "
                     f"({s.destination}/{s.name})")
    program.wait_for("Paused - ")
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, "exit code")
    out = program.text()
    check("Download completed" not in out and "Seeding" not in out, out)

    s.slow_loopback("1gbit")
    os.makedirs(s.destination)
    download_and_close(s, s.start(), "second run")


def case_output_closed(s):
    """Output to a pipe whose reader went away (| head) ends neither the download nor the shutdown."""
    s.make_program()
    s.start_server()
    program = subprocess.Popen([s.exe], env=s.env, cwd=s.root, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    s.programs.append(program)
    seen = b""
    while b"Folder: " not in seen:
        chunk = program.stdout.read1(4096)
        check(chunk, f"the output ended early: {seen!r}")
        seen += chunk
    program.stdout.close()  # as `| head` does once it has its lines
    program.stdin.write(s.destination.encode() + b"\n")
    program.stdin.flush()
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline and not os.path.exists(os.path.join(s.destination, s.name)):
        time.sleep(0.1)
    while time.monotonic() < deadline and s.payload_hash(s.destination) != s.payload_hash(s.www):
        check(program.poll() is None, f"the program ended (status {program.returncode})")
        time.sleep(0.1)
    program.send_signal(signal.SIGINT)
    check(program.wait(WAIT) == 0, f"exit status {program.returncode}")
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "the downloaded file differs")
    check(os.path.getsize(s.resume_file()) > 0, "no resume file")


def case_killed_then_restarted(s):
    program = start_slow_download(s, "before it could be killed")
    program.process.kill()
    program.exit_code()

    s.slow_loopback("1gbit")
    download_and_close(s, s.start(), "second run")


def case_source_refused(s):
    """A web seed whose port refuses connections: the user is told once which source fails
    and how, and once the server starts the download completes in the same run."""
    s.make_program(size="1M")
    program = s.start()
    program.wait_for("Folder: ")
    program.type(s.destination)
    program.wait_for("== Torrent Problem! ==", timeout=30)
    program.wait_for(f"http://127.0.0.1:{PORT}/: connection refused")
    s.start_server()
    download_completes_after_the_problem(s, program)


def case_source_not_found(s):
    """A web seed that answers 404: told once; once the file is there the download completes."""
    s.make_program(size="1M")
    payload = os.path.join(s.www, s.name)
    os.rename(payload, payload + ".away")
    s.start_server()
    program = s.start()
    program.wait_for("Folder: ")
    program.type(s.destination)
    program.wait_for("== Torrent Problem! ==", timeout=30)
    program.wait_for(": 404 Not Found")
    os.rename(payload + ".away", payload)
    download_completes_after_the_problem(s, program)


def download_completes_after_the_problem(s, program):
    program.wait_for("Download completed successfully!", timeout=WAIT + 5)
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, "exit code")
    out = program.text()
    check(out.count("Torrent Problem!") == 1, out)
    check("Paused" not in out, out)
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "the downloaded file differs")


def start_copy(s, number, destination):
    """A copy of its own beside others: its own loopback address 127.0.0.(10 + number),
    resume files and lock folder (one copy per torrent name runs on a machine)."""
    data = os.path.join(s.root, f"data-{number}")
    os.makedirs(data, exist_ok=True)
    env = dict(s.env, XDG_DATA_HOME=data, LD_PRELOAD=s.args.own_address,
               QUILLOW_OWN_ADDRESS=f"127.0.0.{10 + number}")
    program = s.start_with_mount("mode=1777", "/run/lock", env)
    program.wait_for("Folder: ")
    program.type(destination)
    return program


def case_swarm_spares_web_seed(s):
    """A copy that learns of a complete copy from the tracker takes the payload from it and
    little from the web seed; a copy alone takes all of it from the web seed."""
    s.make_program(size="32M", tracker=f"http://127.0.0.1:{TRACKER_PORT}/announce")
    s.start_tracker()
    s.server = CountingWebSeed(s.www)
    size = os.path.getsize(os.path.join(s.www, s.name))
    complete = start_copy(s, 0, s.www)
    complete.wait_for("Download completed successfully!")  # its files checked: seeding
    s.server.take_count()
    second = start_copy(s, 1, s.destination)
    second.wait_for("Download completed successfully!")
    taken = s.server.take_count()
    print(f"beside a complete copy: {taken} of {size} bytes from the web seed")
    check(taken <= size // 8, f"the copy beside a complete one took {taken} of {size} bytes from the web seed")
    check(s.payload_hash(s.destination) == s.payload_hash(s.www), "the downloaded file differs")
    close(complete, "complete copy")
    close(second, "second copy")

    alone = os.path.join(s.root, "alone")
    os.makedirs(alone)
    lone = start_copy(s, 2, alone)
    lone.wait_for("Download completed successfully!")
    taken = s.server.take_count()
    check(taken >= size, f"the copy alone took {taken} of {size} bytes from the web seed")
    check(s.payload_hash(alone) == s.payload_hash(s.www), "the file downloaded alone differs")
    close(lone, "copy alone")


def case_insufficient_space(s):
    s.make_program(size="4M")
    small = os.path.join(s.root, "small")
    os.makedirs(small)
    program = s.start_with_mount("size=1m", small)
    program.wait_for("Folder: ")
    program.type(small)
    program.wait_for("Insufficient disk space in destination directory. Continue?")
    check("Insufficient disk space!" in program.text(), program.text())
    program.type("n")
    program.wait_for("Folder: ", count=2)
    program.end_input()
    check(program.exit_code() == 0, "exit code")
    check(not os.path.exists(s.resume_file()), "a resume file without a download")


def case_resume_folder_not_creatable(s):
    s.make_program()
    program = s.start_with_mount("ro", s.data)  # "Quillow" cannot be made in it
    program.wait_for("Folder: ")
    program.type(s.destination)
    program.wait_for("Could not add Torrent.")
    check("Torrent Problem!" in program.text(), program.text())
    check(program.exit_code() == 0, "exit code")


def case_progress_not_kept(s):
    """A resume folder that is a link to another account's folder, or one that cannot be
    written, keeps no resume data: the start says so once, in a box, and the download goes
    on. Nothing is written into the other account's folder, and the exit says nothing more."""
    s.make_program()
    s.start_server()
    quillow = os.path.join(s.data, "Quillow")
    others = os.path.join(s.root, "others")
    os.makedirs(others)
    if os.geteuid() == 0:
        os.chown(others, 65534, 65534)
    else:
        others = "/"  # root's: another account's all the same
    os.symlink(others, quillow)
    shown = f"Progress will not be kept: the resume folder {quillow} "
    for why in ("leads to a folder of another user", "cannot be written: Read-only file system"):
        if why.startswith("leads"):
            program = s.start()
        else:
            os.remove(quillow)
            os.mkdir(quillow, 0o700)
            program = s.start_with_mount("ro,mode=700", quillow)
        download_to_completion(s, program)
        close(program, f"run whose resume folder {why}")
        out = program.text()
        check(out.count("== Resume Problem! ==") == 1 and out.count(shown + why + ".") == 1, out)
        check("debug:" not in out, out)
        check(not os.path.exists(s.resume_file()), "a resume file")
        if os.geteuid() == 0:
            check(os.listdir(others) == [], f"written into another account's folder: {os.listdir(others)}")
        shutil.rmtree(s.destination)
        os.makedirs(s.destination)


def case_planted_modules(s):
    """A folder "system" beside a downloader, writable by others or made by another account,
    is never loaded (its modules would leave a mark as they load): the copy is not the
    program of the build tree. It says so once."""
    s.make_program()
    downloads = os.path.join(s.root, "downloads")
    planted = os.path.join(downloads, "system")
    os.makedirs(planted)
    exe = shutil.copy(s.exe, downloads)
    for name in ("shdocvw.dll", "shdocvw-webkit.so", "gtk-presenter.so"):
        shutil.copy(s.args.planted, os.path.join(planted, name))
    mark = os.path.join(s.root, "planted-module-ran")
    env = {name: value for name, value in s.env.items() if name != "QUILLOW_SYSTEM_DIR"}
    env["QUILLOW_PLANTED_MARK"] = mark
    for made in ("writable by others", "another account's"):
        if made == "writable by others":
            for path in [planted] + [os.path.join(planted, name) for name in os.listdir(planted)]:
                os.chmod(path, 0o777)
        elif os.geteuid() == 0:
            for path in [planted] + [os.path.join(planted, name) for name in os.listdir(planted)]:
                os.chmod(path, 0o755)
                os.chown(path, 65534, 65534)
        else:
            continue  # only root can give a folder away
        program = s.start([exe], env)
        program.wait_for("Folder: ")
        program.end_input()
        check(program.exit_code() == 0, "exit code")
        check(not os.path.exists(mark), f"a planted module {made} ran")
        said = (f"debug: {planted} is not loaded: only the program in its build tree uses a folder beside it; "
                "using the modules this program carries\n")
        check(program.text().count("debug:") == 1 and said in program.text(), program.text())


def case_destination_not_writable(s):
    """A full or read-only destination stops the download: shown as paused, told once.
    The resume data saved then does not keep the next run from downloading."""
    s.make_program(size="4M")
    s.start_server()
    for options, reason in (("size=1m", "No space left on device"), ("ro", "Read-only file system")):
        program = s.start_with_mount(options, s.destination)
        program.wait_for("Folder: ")
        program.type(s.destination)
        if options.startswith("size"):
            program.wait_for("Continue?")
            program.type("y")
        program.wait_for("== Torrent Problem! ==")
        program.wait_for(f"Download stopped: {reason} ({s.destination}/{s.name})")
        program.wait_for("Paused - ")
        program.process.send_signal(signal.SIGINT)
        check(program.exit_code() == 0, "exit code")
        out = program.text()
        check(out.count("Torrent Problem!") == 1, out)
        check("Download completed" not in out, out)
        check(os.path.getsize(s.resume_file()) > 0, "no resume file")

    download_and_close(s, s.start(), "run into a writable folder")


def case_stamp_payload(s):
    """The distributor's one command: quillow-stamp makes the torrent of a payload and
    stamps it; the copy downloads it from the web seed."""
    payload = os.path.join(s.www, s.name)
    run([s.args.maketorrent, "--payload", payload, "--output", os.path.join(s.root, "unused.torrent"),
         "--generate", "3M", "--seed", "5"])
    s.exe = os.path.join(s.root, "quillow-made")
    run([s.args.stamp, "--payload", payload, "--web-seed", f"http://127.0.0.1:{PORT}/",
         "--tracker", "http://127.0.0.1:1/announce", "--output", s.exe, "--exe", s.args.quillow])
    s.start_server()
    download_and_close(s, s.start(), "download of the made torrent")


def case_https_web_seed(s):
    """A web seed over HTTPS whose certificate the machine's store (SSL_CERT_FILE) vouches for."""
    certificates = make_certificates(s.root)
    s.make_program(web_seed=f"https://127.0.0.1:{TLS_PORT}/")
    s.start_https_server(certificates["trusted"])
    env = dict(s.env, SSL_CERT_FILE=certificates["ca"])
    download_and_close(s, s.start(env=env), "download over HTTPS")


def case_https_untrusted(s):
    """A web seed or tracker whose certificate cannot be verified (signed by a stranger or by
    itself, or made for another address) is refused and the user is told why: a web seed is
    named in the box with what is wrong with its certificate and tried again later; a tracker
    stops the download."""
    certificates = make_certificates(s.root)
    url = f"https://127.0.0.1:{TLS_PORT}/"
    env = dict(s.env, SSL_CERT_FILE=certificates["ca"])

    def expect_refused(where, state):
        program = s.start(env=env)
        program.wait_for("Folder: ")
        program.type(s.destination)
        program.wait_for("== Torrent Problem! ==")
        program.wait_for("certificate could not be verified, so it is not trusted")
        program.wait_for(where)
        program.wait_for(state)
        program.process.send_signal(signal.SIGINT)
        check(program.exit_code() == 0, "exit code")
        out = program.text()
        check(out.count("Torrent Problem!") == 1 and "Download completed" not in out, out)
        s.stop_server()

    s.make_program(web_seed=url)
    for certificate, why in (("stranger", "it was issued by an authority this machine does not know"),
                             ("wrong_host", "it is for another host"), ("self_signed", "it is self-signed")):
        s.start_https_server(certificates[certificate])
        expect_refused(f"{url}: the server's certificate could not be verified, so it is not trusted: {why}.",
                       "Downloading - ")
    # The only tracker over HTTPS, and no web seed answering: another torrent,
    # so its resume data goes elsewhere.
    s.make_program(web_seed=f"http://127.0.0.1:{PORT}/", tracker=f"{url}announce")
    env["XDG_DATA_HOME"] = os.path.join(s.root, "tracker-data")
    s.start_https_server(certificates["stranger"])
    expect_refused(f"({url}announce)", "Paused - ")


def case_resume_on_a_nearly_full_disk(s):
    """What the folder already holds of the download needs no free space."""
    s.make_program(size="4M")
    s.start_server()
    disk = s.hold_mount("size=5m", s.destination)
    for run in ("first", "second"):
        program = s.start_in_mount(disk)  # its folder is seen only in the mount namespace
        download_to_completion(s, program)
        program.process.send_signal(signal.SIGINT)
        check(program.exit_code() == 0, f"exit code of the {run} run")
        check("Insufficient disk space" not in program.text(), program.text())


def case_hostile_name(s):
    """Control bytes in the torrent's name reach the terminal escaped: title, File:, prompt."""
    s.name = "e2e \x1b]0;owned\x07\x1b[2J\u009b31m\x7f\nDownload completed successfully!.bin"
    shown = "e2e \\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b31m\\x7f\\x0aDownload completed successfully!.bin"
    s.make_program()
    program = s.start()
    program.wait_for("Folder: ")
    program.end_input()
    check(program.exit_code() == 0, "exit code")
    out = program.text()
    for line in ("Quillow - " + shown, "File: " + shown,
                 f"Please choose the destination directory for {shown}:"):
        check(line + "\n" in out, f"{line!r} not in:\n{out}")
    for raw in (b"\x1b", b"\x07", b"\x7f", b"\xc2\x9b"):
        check(raw not in program.output, f"{raw!r} reached the terminal")
    check("\nDownload completed successfully!" not in out, out)


def case_folder_prompt_cancelled(s):
    s.make_program()
    program = s.start()
    program.wait_for("Folder: ")
    program.end_input()
    check(program.exit_code() == 0, "exit code")
    check(not os.path.exists(s.resume_file()), "a resume file after a cancelled prompt")
    check(os.listdir(s.destination) == [], "the destination was written")


def case_help_and_version(s):
    # A name a terminal would obey if it were printed as it is.
    s.name = "e2e help \x1b[2J.bin"
    s.make_program(size="1M")
    first = s.start()  # holds the torrent's mutex: an answer must not reach it
    first.wait_for("Folder: ")
    answers = [
        ([s.exe, "--help"], ["usage: quillow [--help | --version]", "Torrent:     e2e help \\x1b[2J.bin\n",
                             "Size:        1.0 MiB (1048576 bytes) in 1 file\n",
                             "Start page:  the built-in page, carried in this program\n"]),
        ([s.exe, "--version"], ["Quillow 1.0.0.2\n", "engine: libtorrent-rasterbar 2."]),
        ([s.exe, "--version", "--help"], ["usage: quillow"]),
        ([s.args.corrupt, "--help"], ["usage: quillow", "carries no torrent it can use"]),
    ]
    for command, expected in answers:
        program = s.start(command)
        check(program.exit_code(timeout=10) == 0, f"exit code of {command[1:]}")
        out = program.text()
        for text in expected:
            check(text in out, f"{command[1:]}: no {text!r} in:\n{out}")
        check("\x1b" not in out and "Folder:" not in out and "corrupted" not in out, out)
    check("was asked to the front" not in first.text(), first.text())
    first.end_input()
    check(first.exit_code() == 0, "the first instance's exit code")

    # Any other argument is ignored: the program starts as it always does.
    other = s.start([s.exe, "--verbose", "x"])
    other.wait_for("Folder: ")
    other.end_input()
    check(other.exit_code() == 0, "exit code with an unknown argument")
    check(os.listdir(s.data) == [], "something was created: %s" % os.listdir(s.data))


def bare_root(s):
    """A root that holds the C library's files and the stamped copy as /quillow, with folders
    for the resume data (/data) and the download (/downloads), and the environment of a new
    user: nothing of this machine's or of the build's."""
    root = BareRoot(os.path.join(s.root, "bare"))
    root.add(s.exe, "/quillow")
    for folder in ("data", "downloads"):
        os.makedirs(root.inside(folder))
    return root, {"PATH": "/usr/bin:/bin", "HOME": "/", "XDG_DATA_HOME": "/data"}


def start_in_root(s, root, env):
    """The copy started in `root`, asked to download into its /downloads."""
    program = s.start(root.command(["/quillow"]), env)
    program.wait_for("Folder: ")
    program.type("/downloads")
    return program


def case_bare_root_download(s):
    """With only the C library beside it, the stamped copy downloads from the web seed, saves
    its resume data, and a second start resumes from the disk to seeding."""
    s.make_program()
    s.start_server()
    root, env = bare_root(s)
    program = start_in_root(s, root, env)
    program.wait_for("Download completed successfully!")
    program.wait_for("Seeding")
    program.process.send_signal(signal.SIGINT)
    check(program.exit_code() == 0, "exit code after SIGINT")
    check(s.payload_hash(root.inside("downloads")) == s.payload_hash(s.www), "the downloaded file differs")
    resume = root.inside(os.path.join("data", "Quillow", s.name + ".resume"))
    check(os.path.exists(resume) and os.path.getsize(resume) > 0, "no resume file")

    s.stop_server()  # the data can only come from what is on disk
    again = start_in_root(s, root, env)
    again.wait_for("Seeding")
    again.process.send_signal(signal.SIGINT)
    check(again.exit_code() == 0, "exit code of the resumed run")


def case_bare_root_https(s):
    """With only the C library beside it and a test CA at the machine's usual bundle path, the
    stamped copy downloads over HTTPS; so it does with the CA where Debian also keeps it, under
    its hashed name, the store the program then takes alone; a server signed by a stranger gets
    the problem box."""
    certificates = make_certificates(s.root)
    s.make_program(web_seed=f"https://127.0.0.1:{TLS_PORT}/")
    root, env = bare_root(s)
    root.add(certificates["ca"], "/etc/ssl/certs/ca-certificates.crt")
    s.start_https_server(certificates["trusted"])

    def afresh(data):
        """Started with no resume data and no file: the download starts from nothing."""
        os.makedirs(root.inside(data))
        env["XDG_DATA_HOME"] = data
        shutil.rmtree(root.inside("downloads"), ignore_errors=True)
        os.makedirs(root.inside("downloads"))
        return start_in_root(s, root, env)

    def completes(program, what):
        program.wait_for("Download completed successfully!")
        close(program, f"run with {what}")
        check(s.payload_hash(root.inside("downloads")) == s.payload_hash(s.www),
              f"the downloaded file differs ({what})")

    completes(afresh("/bundle"), "the bundle")
    subject_hash = subprocess.run(["openssl", "x509", "-subject_hash", "-noout", "-in", certificates["ca"]],
                                  check=True, capture_output=True, text=True).stdout.strip()
    root.add(certificates["ca"], f"/etc/ssl/certs/{subject_hash}.0")
    completes(afresh("/hashed"), "the hashed folder")

    s.stop_server()
    s.start_https_server(certificates["stranger"])
    refused = afresh("/elsewhere")
    refused.wait_for("certificate could not be verified, so it is not trusted")
    close(refused, "refused run")
    check("Download completed" not in refused.text(), refused.text())


def case_no_desktop_libraries(s):
    """A display is named but the machine has no GTK: the terminal, and one debug line that
    says why there is no window."""
    s.make_program()
    root, env = bare_root(s)
    # A machine's certificate store, so that the missing window is all there is to say.
    root.add("/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs/ca-certificates.crt")
    env["DISPLAY"] = ":0"
    program = s.start(root.command(["/quillow"]), env)
    program.wait_for("Folder: ")
    program.end_input()
    check(program.exit_code() == 0, "exit code")
    out = program.text()
    debug = [line for line in out.splitlines() if line.startswith("debug: ")]
    check(len(debug) == 1 and debug[0].startswith("debug: No window on the display (")
          and "cannot open shared object file" in debug[0], out)
    check(f"Quillow - {s.name}" in out, out)


def inside_private_network():
    """Engines may only start where loopback is the only interface."""
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        print(f"refusing to run outside a private network namespace (interfaces: {interfaces})")
    return interfaces == ["lo"]


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("quillow", "stamp", "maketorrent", "corrupt", "system", "own-address", "planted"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    if not inside_private_network():
        return 1
    root = tempfile.mkdtemp(prefix="quillow-e2e-")
    setup = Setup(args, root)
    try:
        CASES[args.case](setup)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        setup.cleanup()
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
