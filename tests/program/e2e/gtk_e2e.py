#!/usr/bin/env python3
"""End-to-end runs of the built program in the GTK presenter, on a private X
display with a window manager, driven with the mouse and keyboard.

It must run in a private network namespace that has only loopback, like
e2e.py, whose fixtures it shares.

    gtk_e2e.py CASE --quillow EXE --stamp TOOL --maketorrent TOOL --corrupt EXE
                    --system DIR --browser MODULE [--screenshots DIR]
"""
import argparse
import os
import shutil
import socket
import sys
import tempfile
import time

import e2e
from desktop import Desktop, DesktopFailure
from e2e import Failure, check

CLIENT_WIDTH = 510
FULL, COMPACT = 422, 132
WEB_VIEW_HEIGHT = 290
PROMPT = "Please choose the destination directory for "

# The controls below the web view, in client pixels of the compact layout.
CONTROLS = {
    "File:": (10, 22, 50, 15),
    "Status:": (10, 47, 50, 15),
    "file name": (60, 22, 440, 15),
    "status line": (60, 47, 440, 15),
    "progress bar": (10, 75, 491, 17),
    "button": (420, 106, 89, 25),
}


class Run:
    """One case: the shared fixtures, a desktop and a system directory."""

    def __init__(self, args, root):
        self.setup = e2e.Setup(args, root)
        self.desktop = Desktop(root)
        self.system = os.path.join(root, "system")
        os.makedirs(self.system)
        shutil.copy(os.path.join(args.system, "gtk-presenter.so"), self.system)
        self.env = dict(self.desktop.env, QUILLOW_UI="gtk", QUILLOW_SYSTEM_DIR=self.system,
                        XDG_DATA_HOME=self.setup.data)

    def with_browser(self):
        """A browser library the probe accepts: the full layout."""
        shutil.copy(self.setup.args.browser, os.path.join(self.system, "shdocvw.dll"))

    def start(self):
        return self.setup.start(env=self.env)

    def main_window(self):
        return self.desktop.window("^Quillow - ")

    def cleanup(self):
        self.setup.cleanup()
        self.desktop.close()


def client_top(run, window, client_height):
    """The menu bar's height: the client side is the menu bar and the client area."""
    width, height = run.desktop.geometry(window)
    check(width == CLIENT_WIDTH, f"window width {width}")
    check(height > client_height, f"window height {height} for a client area of {client_height}")
    return height - client_height


def check_layout(shot, top, shift):
    """Every control drawn inside its rectangle; the frames as lines."""
    for name, (x, y, w, h) in CONTROLS.items():
        check(shot.ink(x, top + y + shift, w, h) > 0, f"nothing drawn for {name}")
    # The top line runs under the menu bar from edge to edge.
    line = [shot.ink(x, top, 1, 2) for x in range(0, CLIENT_WIDTH, 10)]
    check(all(line), "no line under the menu bar")
    # The panel frame's left edge at x 1, from y 2 to 101.
    check(all(shot.ink(0, top + y + shift, 3, 1) for y in range(6, 98, 8)), "no panel frame")
    # Nothing drawn between the frame and the button's row, left of it.
    check(shot.ink(10, top + 104 + shift, 400, 27) == 0, "something below the frame")


def case_layouts(r):
    """Both layouts, a long name cut at the label's edge, the progress at 100 %."""
    r.setup.name = "e2e gtk layouts & a file name far too long for its label: " + "x" * 60 + ".bin"
    r.setup.make_program()
    r.setup.start_server()
    for layout in ("compact", "full"):
        if layout == "full":
            r.with_browser()
        program = r.start()
        r.desktop.choose_folder(PROMPT, r.setup.destination)
        box = r.desktop.window("^Download complete!$")
        window = r.main_window()
        client = FULL if layout == "full" else COMPACT
        shift = WEB_VIEW_HEIGHT if layout == "full" else 0
        top = client_top(r, window, client)
        r.desktop.keys(box, "Return")
        r.desktop.gone(box)
        shot = r.desktop.screenshot(
            window, save_as=os.path.join(r.setup.args.screenshots, f"{layout}.png")
            if r.setup.args.screenshots else None)
        check_layout(shot, top, shift)
        # The name is cut at x 500: nothing between the label's edge and the frame.
        check(shot.ink(60, top + 22 + shift, 440, 15) > 0, "no file name")
        check(shot.ink(501, top + 22 + shift, 6, 15) == 0, "the file name runs past its label")
        # A full bar: a row of the same colour near both ends, not the background.
        rows = range(top + 75 + shift, top + 92 + shift)
        check(any(shot.pixel(15, y) == shot.pixel(495, y) != shot.bg for y in rows),
              "the progress bar is not full")
        if layout == "full":
            # The web view's area stays empty: no page ever completes here.
            check(shot.ink(0, top + 4, CLIENT_WIDTH, 286) == 0, "something in the web view's area")
        press_button(r, window, top, shift)
        check(program.exit_code() == 0, "exit code")


def press_button(r, window, top, shift=0):
    """Clicks the action button once it is drawn and its window is in front."""
    x, y, w, h = CONTROLS["button"]
    r.desktop.until(lambda: r.desktop.screenshot(window).ink(x, top + y + shift, w, h), "the button")
    r.desktop.activate(window)
    r.desktop.click(window, x + w // 2, top + y + shift + h // 2)


def close_mid_download(r, close):
    r.setup.make_program(size="16M")
    r.setup.start_server()
    r.setup.slow_loopback("4mbit")  # about 0.5 MB/s: still downloading when closed
    program = r.start()
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    window = r.main_window()
    top = client_top(r, window, COMPACT)
    time.sleep(1)
    close(window, top)
    r.desktop.gone(window)
    check(program.exit_code() == 0, "exit code")
    check("Download completed" not in program.text(), "finished before it was closed")
    check(os.path.getsize(r.setup.resume_file()) > 0, "no resume file")


def case_cancel(r):
    close_mid_download(r, lambda window, top: press_button(r, window, top))


def case_close_box(r):
    close_mid_download(r, lambda window, top: r.desktop.keys(window, "alt+F4"))


def case_prompts(r):
    """A Yes/No box answered No asks for the folder again; cancelling ends the program."""
    r.setup.make_program(size="4M")
    small = os.path.join(r.setup.root, "small")
    os.makedirs(small)
    script = 'mount -t tmpfs -o size=1m tmpfs "$1" && shift && exec "$@"'
    program = r.setup.start(["unshare", "-m", "sh", "-c", script, "sh", small, r.setup.exe], r.env)
    r.desktop.choose_folder(PROMPT, small)
    box = r.desktop.window("^Insufficient disk space!$")
    check(r.desktop.windows("^Quillow - "), "the main window is not shown behind the box")
    r.desktop.keys(box, "alt+n")
    r.desktop.gone(box)
    chooser = r.desktop.window(PROMPT)
    r.desktop.keys(chooser, "Escape")
    check(program.exit_code() == 0, "exit code")
    check(not os.path.exists(r.setup.resume_file()), "a resume file without a download")


def case_about(r):
    """Help > About opens one dialog; choosing it again raises that one."""
    r.setup.make_program()
    program = r.start()
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    window = r.main_window()
    for attempt in range(2):
        r.desktop.activate(window)
        r.desktop.keys(window, "F10", "Right", "Down", "Return")  # Help > About
        about = r.desktop.window("^About Quillow$")
        r.desktop.until(lambda: r.desktop.xdotool("getactivewindow") == about, "About in front")
        check(len(r.desktop.windows("^About Quillow$")) == 1, "a second About dialog")
    r.desktop.keys(about, "Escape")
    time.sleep(0.5)
    check(r.desktop.viewable(about), "Escape closed the About dialog")
    r.desktop.keys(about, "Return")  # OK has the focus
    r.desktop.gone(about)
    r.desktop.keys(window, "alt+F4")
    check(program.exit_code() == 0, "exit code")


def case_second_instance(r):
    """A second start restores and activates the first copy's window."""
    r.setup.make_program()
    first = r.start()
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    window = r.main_window()
    r.desktop.xdotool("windowminimize", "--sync", window)
    second = r.start()
    check(second.exit_code() == 0, "the second copy's exit code")
    r.desktop.until(lambda: r.desktop.viewable(window), "the first window restored")
    r.desktop.until(lambda: r.desktop.xdotool("getactivewindow", check=False) == window,
                    "the first window activated")
    r.desktop.keys(window, "alt+F4")
    check(first.exit_code() == 0, "the first copy's exit code")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("quillow", "stamp", "maketorrent", "corrupt", "system", "browser"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        print(f"refusing to run outside a private network namespace (interfaces: {interfaces})")
        return 1
    root = tempfile.mkdtemp(prefix="quillow-gtk-")
    run = None
    try:
        run = Run(args, root)
        CASES[args.case](run)
    except (Failure, DesktopFailure) as failure:
        print(f"FAILED: {failure}")
        if run:
            print(run.setup.programs[-1].text() if run.setup.programs else "")
        return 1
    finally:
        if run:
            run.cleanup()
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
