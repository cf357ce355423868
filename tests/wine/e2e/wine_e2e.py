#!/usr/bin/env python3
"""End-to-end runs of a stamped Windows downloader under Wine.

Each case stamps the Windows program with a test torrent, runs it under Wine
on a private X display, and works its windows through a small Windows program
(driver.exe) that reads and presses them from inside Windows. Everything runs
in one private network namespace that has only loopback: the display, the
case's own copy of the booted Wine prefix (QUILLOW_WINE_PREFIX; every Wine
process of the case runs in that copy, through tests/support/wine, since its
wineserver makes the sockets), the web seed on 127.0.0.1. Every wait is bounded.

    QUILLOW_WINE_PREFIX=BOOTED_PREFIX wine_e2e.py CASE --exe QUILLOW.EXE --driver DRIVER.EXE
                --stamp TOOL --maketorrent TOOL --screenshots DIR
"""
import argparse
import getpass
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "..", "support")
sys.path.insert(0, os.path.join(HERE, "..", "..", "program", "e2e"))
sys.path.insert(0, SUPPORT)
import e2e  # noqa: E402
from desktop import Desktop, Screenshot  # noqa: E402
from e2e import Failure, check  # noqa: E402

WAIT = 90  # seconds any single expected change may take (Wine starts slowly on a loaded machine)
NAME = "wine e2e & more.bin"
# A folder whose path is not ASCII, on the prefix's C: drive, made by the case.
FOLDER = "C:\\Zoë Ærø\\Bücher"
PROMPT = f"Please choose the destination directory for {NAME}:"
TITLE = f"Quillow - {NAME}"
WEB_SEED = f"http://127.0.0.1:{e2e.PORT}/"
REFUSED = f"{WEB_SEED}: connection refused"
NOT_TRUSTED = "the server's certificate could not be verified, so it is not trusted"


class Window:
    """A top-level window as the driver printed it, with its controls."""

    def __init__(self, fields):
        self.handle, self.pid, self.cls, self.title = fields[1], fields[2], fields[3], unescape(fields[4])
        self.rect = tuple(int(v) for v in fields[5].split(","))
        self.state = fields[6].split(",")
        self.children = []

    def texts(self):
        return [child["text"] for child in self.children]

    def child(self, cls=None, text=None):
        for child in self.children:
            if (cls is None or child["class"] == cls) and (text is None or child["text"] == text):
                return child
        return None

    def __repr__(self):
        return f"{self.cls} {self.title!r} {self.state} {self.texts()}"


def unescape(text):
    out, at = "", 0
    while at < len(text):
        if text[at] == "\\" and at + 1 < len(text):
            out += {"n": "\n", "r": "\r", "t": "\t"}.get(text[at + 1], text[at + 1])
            at += 2
        else:
            out += text[at]
            at += 1
    return out


class Wine:
    """The case's own copy of the booted prefix, its display and its wineserver."""

    def __init__(self, args, root):
        self.args = args
        self.prefix = os.path.join(root, "prefix")
        self.desktop = Desktop(root)
        self.env = dict(self.desktop.env, WINEPREFIX=self.prefix)
        self.processes = []
        os.makedirs(self.prefix)
        try:
            self.driver("dump")  # the first run makes the copy and starts its wineserver
            self.keep_profile_inside()
        except BaseException:
            self.close()
            raise

    def keep_profile_inside(self):
        """Wine links the profile's Desktop, Documents, … to the home folder of whoever
        booted the prefix; a download that lands there by mistake must stay in the case."""
        profile = self.profile()
        for name in os.listdir(profile):
            path = os.path.join(profile, name)
            if os.path.islink(path):
                os.unlink(path)
                os.makedirs(path)

    def profile(self):
        return os.path.join(self.prefix, "drive_c", "users", getpass.getuser())

    def unix_path(self, windows_path):
        """Where a C: path of the prefix is on Linux."""
        check(windows_path.startswith("C:\\"), windows_path)
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def command(self, *args):
        return [os.path.join(SUPPORT, "wine"), "--keep-prefix", self.prefix, *args]

    def start(self, exe, log):
        with open(log, "ab") as output:
            process = subprocess.Popen(self.command(exe), env=self.env, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def driver(self, *args):
        result = subprocess.run(self.command(self.args.driver, *args), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
        lines = result.stdout.decode("utf-8", "replace").splitlines()
        check(result.returncode == 0, f"driver {' '.join(args)}: {lines}")
        return lines

    def windows(self):
        """The visible top-level windows, as Windows sees them."""
        windows = []
        for line in self.driver("dump"):
            fields = line.split("\t")
            if fields[0] == "window":
                windows.append(Window(fields))
            elif fields[0] == "child" and windows:
                windows[-1].children.append({
                    "handle": fields[1], "class": fields[3], "id": int(fields[4]), "text": unescape(fields[5]),
                    "rect": tuple(int(v) for v in fields[6].split(",")), "value": fields[7]})
        return windows

    def until(self, condition, what, timeout=WAIT):
        """The first true value of condition(windows), looked for until the timeout."""
        deadline = time.monotonic() + timeout
        windows = []
        while time.monotonic() < deadline:
            windows = self.windows()
            value = condition(windows)
            if value:
                return value
            time.sleep(0.2)
        raise Failure(f"never saw {what}; the windows: {windows}")

    def window(self, title, timeout=WAIT):
        return self.until(lambda ws: next((w for w in ws if w.title == title), None), f"a window {title!r}",
                          timeout)

    def box(self, title, timeout=WAIT):
        """A message box: its text, after it was answered with OK."""
        box = self.window(title, timeout)
        text = next(c["text"] for c in box.children if c["class"] == "Static" and c["text"])
        self.driver("click", box.child("Button", "OK")["handle"])
        self.until(lambda ws: all(w.handle != box.handle for w in ws), f"the box {title!r} close")
        return text

    def choose_folder(self, folder, prompt=PROMPT):
        """The shell's folder dialog, answered with `folder` (made first)."""
        os.makedirs(self.unix_path(folder), exist_ok=True)
        dialog = self.until(lambda ws: next((w for w in ws if w.child("SysTreeView32")), None),
                            "the folder dialog")
        check(dialog.child("Static", prompt), f"the folder dialog's prompt: {dialog}")
        self.driver("folder", folder.encode().hex())
        self.until(lambda ws: all(w.handle != dialog.handle for w in ws), "the folder dialog close")

    def menu_command(self, window, menu, item):
        """The id of a menu item, found by its text, sent as the item sends it."""
        items = [line.split("\t") for line in self.driver("menu", window.handle)]
        ids = [fields[1] for fields in items if fields[2:] == [menu, item]]
        check(ids, f"no {menu} > {item} in the menu: {items}")
        self.driver("command", window.handle, ids[0])

    def screenshot(self, save_as):
        """The whole screen; Wine's screen coordinates are the display's."""
        subprocess.run(["import", "-window", "root", save_as], env=self.env, check=True, timeout=WAIT)
        rgb = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                             stdout=subprocess.PIPE, check=True, timeout=WAIT).stdout
        return Screenshot(1024, 768, rgb)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=WAIT)
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait(10)
        self.desktop.close()


def exit_code(process, which):
    try:
        return process.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"the {which} did not end")


def progress(windows):
    """The main window's progress bar, in percent; -1 without one."""
    bars = [w.child("msctls_progress32") for w in windows if w.title == TITLE]
    return int(bars[0]["value"]) if bars and bars[0] else -1


def bar_filled_at_right_end(shot, bar):
    """Whether the progress bar's colour at its left end (its fill) also covers a good part
    of its right end: true for a full bar, false for one that ends well before it."""
    left, top, right, bottom = bar
    top, bottom = top + 4, bottom - 4
    strip = (right - left) // 10

    def colours(x0):
        return [shot.pixel(x, y) for y in range(top, bottom) for x in range(x0, x0 + strip)]

    start = colours(left + 4)
    fill = max(set(start), key=start.count)
    return colours(right - 4 - strip).count(fill) >= len(start) // 3


class Case:
    def __init__(self, args, root):
        self.args = args
        self.root = root
        self.www = os.path.join(root, "www")
        os.makedirs(self.www)
        self.wine = Wine(args, root)
        self.log = os.path.join(root, "program.log")
        self.server = None

    def make_program(self, size="4M", web_seed=WEB_SEED):
        torrent = os.path.join(self.root, "test.torrent")
        e2e.run([self.args.maketorrent, "--payload", os.path.join(self.www, NAME), "--output", torrent,
                 "--generate", size, "--seed", "3", "--piece-length", "65536", "--web-seed", web_seed])
        self.exe = os.path.join(self.root, "quillow-test.exe")
        e2e.run([self.args.stamp, "--torrent", torrent, "--windows", "--exe", self.args.exe, "--output", self.exe])

    def start(self, folder=FOLDER):
        """The program, answered at its folder dialog."""
        program = self.wine.start(self.exe, self.log)
        self.wine.window(TITLE)
        self.wine.choose_folder(folder)
        return program

    def main_window(self):
        return self.wine.window(TITLE)

    def progress(self):
        return progress(self.wine.windows())

    def downloaded(self, folder=FOLDER):
        path = os.path.join(self.wine.unix_path(folder), NAME)
        with open(path, "rb") as file:
            return hashlib.sha1(file.read()).hexdigest()

    def payload(self):
        with open(os.path.join(self.www, NAME), "rb") as file:
            return hashlib.sha1(file.read()).hexdigest()

    def resume_file(self):
        return os.path.join(self.wine.profile(), "AppData", "Roaming", "Quillow", NAME + ".resume")

    def close_program(self, program, which):
        """Closes the main window as its close box does; the program ends well."""
        self.wine.driver("close", self.main_window().handle)
        check(exit_code(program, which) == 0, f"exit code of the {which}")

    def cleanup(self):
        if self.server:
            self.server.stop()
        self.wine.close()


# The cases ---------------------------------------------------------------

def case_download(c):
    """The folder dialog, a download into a folder whose path is not ASCII, the completion
    box, and the window at completion: status, full progress bar (its pixels too), Close."""
    c.make_program()
    c.server = e2e.WebSeed(c.www)
    program = c.start()
    check(c.wine.box("Download complete!") == "Download completed successfully!", "the completion box")
    window = c.main_window()
    check(window.child("msctls_progress32")["value"] == "100", f"the progress bar: {window}")
    check(window.child("Static", NAME), f"the file's name: {window}")
    check(any(text.startswith("Seeding") for text in window.texts()), f"the status: {window}")
    check(window.child("Button", "Close"), f"the button: {window}")
    shot = c.wine.screenshot(os.path.join(c.args.screenshots, "wine-download-complete.png"))
    check(bar_filled_at_right_end(shot, window.child("msctls_progress32")["rect"]), "the bar is not drawn full")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.wine.driver("click", window.child("Button", "Close")["handle"])
    check(exit_code(program, "program") == 0, "exit code after Close")
    check(os.path.getsize(c.resume_file()) > 0, "no resume file")


def case_long_folder(c):
    """Downloads into folders whose paths are longer than MAX_PATH bytes in UTF-8 (the A call's
    buffer): the folder dialog's choice is taken whole, and the payload is written, the second
    time through a path longer than MAX_PATH characters. (Wine's shell names no folder whose own
    path is that long: the engine's unit tests show such folders.)"""
    c.make_program(size="1M")
    c.server = e2e.WebSeed(c.www)
    for folder in ("C:\\" + "\u540d" * 47 + "\\" + "\u540d" * 47,
                   "C:\\" + "\\".join(["\u540d" * 80] * 3)):
        program = c.start(folder)
        check(c.wine.box("Download complete!") == "Download completed successfully!", "the completion box")
        check(c.downloaded(folder) == c.payload(), "the downloaded file differs")
        c.close_program(program, f"program of a folder of {len(folder)} characters")
        check(os.path.getsize(c.resume_file()) > 0, "no resume file")
        os.remove(c.resume_file())


def case_about_and_second_copy(c):
    """Help > About shows the program's text; a second copy raises the first and ends."""
    c.make_program(size="1M")
    c.server = e2e.WebSeed(c.www)
    program = c.start()
    c.wine.box("Download complete!")
    window = c.main_window()
    c.wine.menu_command(window, "Help", "About")
    about = c.wine.window("About Quillow")
    with open(os.path.join(HERE, "..", "..", "..", "res", "about.txt"), encoding="utf-8") as file:
        expected = file.read().rstrip("\n").replace("\n", "\r\n")
    shown = about.child("Edit")["text"]
    check(shown == expected, f"the About text: {shown[:200]!r}")
    c.wine.driver("click", about.child("Button", "OK")["handle"])
    c.wine.until(lambda ws: not any(w.title == "About Quillow" for w in ws), "About close")

    c.wine.driver("minimize", window.handle)
    c.wine.until(lambda ws: "iconic" in next(w for w in ws if w.title == TITLE).state, "the window minimized")
    second = c.wine.start(c.exe, c.log)
    check(exit_code(second, "second copy") == 0, "exit code of the second copy")
    windows = c.wine.until(lambda ws: ws if "normal" in next(w for w in ws if w.title == TITLE).state else None,
                           "the first copy's window raised")
    check([w.title for w in windows].count(TITLE) == 1, f"a second window: {windows}")
    check(not any(w.child("SysTreeView32") for w in windows), "the second copy asked for a folder")
    c.wine.menu_command(c.main_window(), "File", "Close")
    check(exit_code(program, "program") == 0, "exit code after File > Close")


def case_interrupt_resume(c):
    """Closed midway, the next run fetches only the rest: the web seed counts what it sends."""
    c.make_program(size="8M")
    size = os.path.getsize(os.path.join(c.www, NAME))
    c.server = e2e.CountingWebSeed(c.www)
    e2e.CountingHandler.RATE = 1_000_000  # several seconds for the whole
    program = c.start()
    c.wine.until(lambda ws: 30 <= progress(ws) < 60, "the download a third done")
    shot = c.wine.screenshot(os.path.join(c.args.screenshots, "wine-download-midway.png"))
    check(not bar_filled_at_right_end(shot, c.main_window().child("msctls_progress32")["rect"]),
          "the bar is drawn full midway")
    c.close_program(program, "first run")
    first = c.server.take_count()
    check(os.path.getsize(c.resume_file()) > 0, "no resume file")
    check(first < size, f"the first run took {first} of {size} bytes")

    e2e.CountingHandler.RATE = 1_000_000_000
    again = c.start()
    c.wine.box("Download complete!")
    second = c.server.take_count()
    print(f"first run {first}, second run {second} of {size} bytes from the web seed")
    check(second <= size - first + size // 8, f"the second run took {second} bytes after {first} of {size}")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.close_program(again, "second run")


def case_dead_web_seed(c):
    """A web seed that refuses connections is named in a box; once it answers the download completes."""
    c.make_program(size="1M")
    program = c.start()
    text = c.wine.box("Torrent Problem!")
    check(REFUSED in text, f"the box: {text!r}")
    c.server = e2e.WebSeed(c.www)
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.close_program(program, "program")


def case_changed_while_seeding(c):
    """A completed download overwritten by another program: the download stops with the reason
    and is never shown complete with those bytes; the next run fetches them again."""
    c.make_program(size="4M")
    c.server = e2e.WebSeed(c.www)
    program = c.start()
    c.wine.box("Download complete!")
    time.sleep(0.05)  # a time of its own for the other program's write
    with open(os.path.join(c.wine.unix_path(FOLDER), NAME), "r+b") as file:
        file.seek(1 << 20)
        file.write(b"x" * (1 << 20))
    text = c.wine.box("Torrent Problem!")
    where = f"{FOLDER}\\{NAME}"
    check(text == f"Download stopped: the file was changed by another program ({where})", f"the box: {text!r}")
    c.wine.until(lambda ws: any(text.startswith("Paused") for w in ws if w.title == TITLE for text in w.texts()),
                 "the status line say Paused", timeout=15)
    c.close_program(program, "first run")

    again = c.start()
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "complete with the wrong bytes")
    c.close_program(again, "second run")


def case_changed_while_downloading(c):
    """Pieces already downloaded overwritten by another program while the download runs: the
    download is not shown complete with them; the box says why, they are fetched again, and
    then it completes with the right bytes."""
    c.make_program(size="8M")
    c.server = e2e.CountingWebSeed(c.www)
    e2e.CountingHandler.RATE = 2_000_000
    program = c.start()
    c.wine.until(lambda ws: 20 <= progress(ws) < 80, "the download a fifth done")
    check(overwrite_pieces_there(c, 16) > 0, "no piece was there yet")
    e2e.CountingHandler.RATE = 1_000_000_000
    windows = c.wine.until(lambda ws: [w.title for w in ws if w.title in ("Torrent Problem!", "Download complete!")],
                           "a box")
    check(windows == ["Torrent Problem!"], f"shown complete: {windows}")
    text = c.wine.box("Torrent Problem!")
    check(text == f"Download not complete: the file was changed by another program ({FOLDER}\\{NAME}). "
                  "What it changed is fetched again.", f"the box: {text!r}")
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "complete with the wrong bytes")
    c.close_program(program, "program")


def overwrite_pieces_there(c, count):
    """Overwrites, as another program would, up to `count` pieces (64 KiB) that are already
    in the downloaded file with their right bytes; answers how many."""
    piece = 65536
    with open(os.path.join(c.www, NAME), "rb") as file:
        want = file.read()
    with open(os.path.join(c.wine.unix_path(FOLDER), NAME), "r+b") as file:
        have = file.read()
        there = [start for start in range(0, len(want), piece)
                 if have[start:start + piece] == want[start:start + piece]][:count]
        for start in there:
            file.seek(start)
            file.write(b"x" * piece)
    return len(there)


def case_https(c):
    """HTTPS web seeds checked against the Windows certificate store: the test authority is
    added to the prefix's trusted roots; a certificate a stranger signed is refused and named,
    one the authority signed is taken."""
    certificates = e2e.make_certificates(c.root)
    der = os.path.join(c.root, "ca.der")
    e2e.run(["openssl", "x509", "-in", certificates["ca"], "-outform", "DER", "-out", der])
    c.wine.driver("trust", ("Z:" + der.replace("/", "\\")).encode().hex())
    url = f"https://127.0.0.1:{e2e.TLS_PORT}/"
    c.make_program(size="1M", web_seed=url)

    c.server = e2e.HttpsWebSeed(c.www, certificates["stranger"])
    program = c.start()
    text = c.wine.box("Torrent Problem!")
    check(f"{url}: {NOT_TRUSTED}" in text, f"the box: {text!r}")
    check(c.progress() < 100, "complete from an untrusted source")
    c.close_program(program, "untrusted run")
    c.server.stop()

    c.server = e2e.HttpsWebSeed(c.www, certificates["trusted"])
    program = c.start()
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.close_program(program, "trusted run")


# The system DLLs a downloader needs that Windows would look for in the
# program's folder before System32 (they are not KnownDLLs), and a few that
# it or the browser control load by name later. Not Wine's own user32's
# import of version.dll and load of uxtheme.dll: Wine looks for those beside
# the program when told to load them native first, where Windows takes its
# KnownDLLs' own from System32.
NOT_KNOWN_DLLS = ["comctl32", "crypt32", "iphlpapi", "mswsock", "bcrypt", "dbghelp", "dnsapi", "secur32",
                  "schannel", "winmm", "shdocvw", "ieframe", "urlmon", "wininet"]


def openssl_folder(exe):
    """The folder the program's OpenSSL was built to look in (openssl.cnf, cert.pem):
    the one its default certificate file is in."""
    with open(exe, "rb") as file:
        found = re.search(rb'\x00([^\x00]{1,400})/cert\.pem\x00', file.read())
    check(found, "no default certificate file named in the program")
    return found.group(1).decode()


def case_planted_files(c):
    """Run from a Downloads folder where others left files, with Windows' own search order
    for every DLL that is not a KnownDLL: no DLL left beside it is loaded, no openssl.cnf
    is read where OpenSSL was built to look for one (and that folder is one only an
    administrator can make), and the download completes."""
    c.make_program(size="1M")
    downloads = os.path.join(c.wine.profile(), "Downloads")
    os.makedirs(downloads, exist_ok=True)
    c.exe = shutil.copy(c.exe, downloads)
    for name in NOT_KNOWN_DLLS:
        shutil.copy(c.args.planted, os.path.join(downloads, name + ".dll"))
    shutil.copy(c.args.planted, os.path.join(downloads, "provider.dll"))
    provider = f"C:\\users\\{getpass.getuser()}\\Downloads\\provider.dll"
    folder = openssl_folder(c.exe)
    check(re.match(r"C:/Program Files/", folder), f"OpenSSL's folder {folder!r} could be made by any user")
    configuration = os.path.join(c.wine.prefix, "drive_c", folder[3:], "openssl.cnf")
    os.makedirs(os.path.dirname(configuration), exist_ok=True)
    with open(configuration, "w") as file:
        file.write("openssl_conf = init\n[init]\nproviders = providers\n[providers]\nplanted = planted\n"
                   f"[planted]\nmodule = {provider}\nactivate = 1\n")
    c.wine.env["WINEDLLOVERRIDES"] = ",".join(NOT_KNOWN_DLLS) + "=n,b"

    c.server = e2e.WebSeed(c.www)
    program = c.start()
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.close_program(program, "program")
    ran = [name for name in os.listdir(downloads) if name.endswith(".ran")]
    check(not ran, f"planted DLLs ran: {ran}")


def case_signed(c):
    """A distributor signs a stamped downloader with osslsigncode and a certificate of their
    own (made here): osslsigncode verifies the signature, and the signed copy downloads."""
    c.make_program(size="1M")
    key, certificate = os.path.join(c.root, "key.pem"), os.path.join(c.root, "certificate.pem")
    e2e.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=Quillow test distributor", "-keyout", key, "-out", certificate])
    signed = os.path.join(c.root, "quillow-signed.exe")
    e2e.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-n", "Quillow test",
             "-in", c.exe, "-out", signed])
    e2e.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", signed])
    c.exe = signed
    c.server = e2e.WebSeed(c.www)
    program = c.start()
    c.wine.box("Download complete!")
    check(c.downloaded() == c.payload(), "the downloaded file differs")
    c.close_program(program, "signed copy")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("exe", "driver", "planted", "stamp", "maketorrent", "screenshots"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    if not e2e.inside_private_network():
        return 1
    # Beside the booted prefix: its copy links the system's libraries.
    booted = os.path.abspath(os.environ["QUILLOW_WINE_PREFIX"])
    root = tempfile.mkdtemp(prefix=f"e2e-{args.case}-", dir=os.path.dirname(booted))
    case = None
    try:
        case = Case(args, root)
        CASES[args.case](case)
    except Failure as failure:
        print(f"FAILED: {failure}")
        if os.path.exists(os.path.join(root, "program.log")):
            with open(os.path.join(root, "program.log"), errors="replace") as log:
                print("program output:\n" + log.read()[-4000:])
        return 1
    finally:
        if case:
            case.cleanup()
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
