#!/usr/bin/env python3
"""End-to-end runs of the built program in the GTK presenter, on a private X
display with a window manager, driven with the mouse and keyboard.

It must run in a private network namespace that has only loopback, like
e2e.py, whose fixtures it shares.

    gtk_e2e.py CASE --quillow EXE --stamp TOOL --maketorrent TOOL --corrupt EXE
                    --system DIR --installed-system DIR [--screenshots DIR]

The system directory is the build's: its GTK presenter and its browser
library (the web-browser control), which a case copies into a system
directory of its own when it wants the full layout. The installed one is
where the package puts it, which a copy that must find none may not see.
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
WEB_VIEW_TOP, WEB_VIEW_HEIGHT = 2, 290
PROMPT = "Please choose the destination directory for "

# A start page of a case's own, served by the web seed with the payload. The
# test torrents carry no "comment" otherwise: their copies show the built-in page.
PAGE = f"http://127.0.0.1:{e2e.PORT}/index.html"

# The controls below the web view, in client pixels of the compact layout.
CONTROLS = {
    "File:": (10, 22, 50, 15),
    "Status:": (10, 47, 50, 15),
    "file name": (60, 22, 440, 15),
    "status line": (60, 47, 440, 15),
    "progress bar": (10, 75, 491, 17),
    "button": (420, 106, 89, 25),
}
# A caption leaves at least this many pixels of its rectangle empty at its right end.
CAPTION_ROOM = 4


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
        """The build's browser library: the full layout."""
        for module in ("shdocvw.dll", "shdocvw-webkit.so"):
            shutil.copy(os.path.join(self.setup.args.system, module), self.system)

    def with_unloadable_browser(self):
        """A browser library that cannot be loaded, as on a machine without WebKitGTK."""
        with open(os.path.join(self.system, "shdocvw.dll"), "wb") as library:
            library.write(b"not a library")

    def start(self):
        # An ordinary user's private network namespace hands its capabilities down to
        # every program started; WebKit's sandbox refuses to run with them.
        return self.setup.start(["setpriv", "--ambient-caps=-all", "--inh-caps=-all", self.setup.exe],
                                env=self.env)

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


def complete_in_full_layout(r):
    """Answers the folder prompt, waits for the completion box over the full layout and closes
    it; answers the main window and the top of its client area."""
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    box = r.desktop.window("^Download complete!$")
    window = r.main_window()
    top = client_top(r, window, FULL)
    r.desktop.keys(box, "Return")
    r.desktop.gone(box)
    return window, top


def check_layout(shot, top, shift):
    """Every control drawn inside its rectangle; the frames as lines."""
    for name, (x, y, w, h) in CONTROLS.items():
        check(shot.ink(x, top + y + shift, w, h) > 0, f"nothing drawn for {name}")
    # The top line runs under the menu bar from edge to edge.
    line = [shot.ink(x, top, 1, 2) for x in range(0, CLIENT_WIDTH, 10)]
    check(all(line), "no line under the menu bar")
    # The panel frame's left edge at x 1, from y 2 to 101.
    check(all(shot.ink(0, top + y + shift, 3, 1) for y in range(6, 98, 8)), "no panel frame")
    for name in ("File:", "Status:"):
        x, y, w, h = CONTROLS[name]
        check(shot.ink(x + w - CAPTION_ROOM, top + y + shift, CAPTION_ROOM, h) == 0,
              f"{name!r} fills its {w} pixels: no room before the text beside it")
    # Nothing drawn between the frame and the button's row, left of it.
    check(shot.ink(10, top + 104 + shift, 400, 27) == 0, "something below the frame")


def case_layouts(r):
    """Both layouts, a long name cut at the label's edge, the progress at 100 %: the compact
    one without a browser library or with one that cannot be loaded (no error box), the full
    one with the start page shown in the button-face colour."""
    r.setup.name = "e2e gtk layouts & a file name far too long for its label: " + "x" * 60 + ".bin"
    r.setup.make_program()
    r.setup.start_server()
    for layout, library, screenshot in (("compact", None, "compact.png"),
                                        ("compact", r.with_unloadable_browser, None),
                                        ("full", r.with_browser, "full.png")):
        if library:
            library()
        program = r.start()
        r.desktop.choose_folder(PROMPT, r.setup.destination)
        box = r.desktop.window("^Download complete!$")
        window = r.main_window()
        client = FULL if layout == "full" else COMPACT
        shift = WEB_VIEW_HEIGHT if layout == "full" else 0
        top = client_top(r, window, client)
        check(r.desktop.windows("!$") == [box], "a box besides the completion box")
        r.desktop.keys(box, "Return")
        r.desktop.gone(box)
        if layout == "full":
            WebView(r, window, top).wait_for_start_page()
        shot = r.desktop.screenshot(
            window, save_as=os.path.join(r.setup.args.screenshots, screenshot)
            if r.setup.args.screenshots and screenshot else None)
        check_layout(shot, top, shift)
        # The name is cut at x 500: nothing between the label's edge and the frame.
        check(shot.ink(60, top + 22 + shift, 440, 15) > 0, "no file name")
        check(shot.ink(501, top + 22 + shift, 6, 15) == 0, "the file name runs past its label")
        # A full bar: a row of the same colour near both ends, not the background.
        rows = range(top + 75 + shift, top + 92 + shift)
        check(any(shot.pixel(15, y) == shot.pixel(495, y) != shot.bg for y in rows),
              "the progress bar is not full")
        press_button(r, window, top, shift)
        check(program.exit_code() == 0, "exit code")


def case_carried_modules(r):
    """The stamped copy in a downloads folder on a machine without a system directory (none
    named, none installed) beside a folder "system" that is writable by others and, as root,
    another account's: the window and the web view, from the modules the program carries.
    The planted modules never load (they would leave a mark); the copy says once why."""
    r.setup.make_program()
    r.setup.start_server()
    downloads = os.path.join(r.setup.root, "downloads")
    planted = os.path.join(downloads, "system")
    os.makedirs(planted)
    exe = shutil.copy(r.setup.exe, downloads)
    for name in ("gtk-presenter.so", "shdocvw.dll", "shdocvw-webkit.so"):
        shutil.copy(r.setup.args.planted, os.path.join(planted, name))
    for path in [planted] + [os.path.join(planted, name) for name in os.listdir(planted)]:
        os.chmod(path, 0o777)
        if os.geteuid() == 0:
            os.chown(path, 65534, 65534)
    mark = os.path.join(r.setup.root, "planted-module-ran")
    env = {name: value for name, value in r.env.items() if name not in ("QUILLOW_SYSTEM_DIR", "QUILLOW_UI")}
    env["QUILLOW_PLANTED_MARK"] = mark
    command = ["setpriv", "--ambient-caps=-all", "--inh-caps=-all", exe]
    package = os.path.dirname(r.setup.args.installed_system)
    if os.path.isdir(package):  # hidden by an empty folder of the copy's own
        command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs tmpfs "$1" && shift && exec "$@"', "sh",
                   package, *command]
    program = r.setup.start(command, env)
    window, top = complete_in_full_layout(r)
    WebView(r, window, top).wait_for_start_page()
    check_layout(r.desktop.screenshot(window), top, WEB_VIEW_HEIGHT)
    press_button(r, window, top, WEB_VIEW_HEIGHT)
    check(program.exit_code() == 0, "exit code")
    check(not os.path.exists(mark), "a planted module ran")
    said = (f"debug: {planted} is not loaded: only the program in its build tree uses a folder beside it; "
            "using the modules this program carries")
    debug = [line for line in program.text().splitlines() if line.startswith("debug:")]
    check(debug == [said], program.text())


def case_built_in_start_page(r):
    """A copy whose torrent names no start page shows the page it carries, with nothing
    listening at 127.0.0.1:8080 (the demo's address) or anywhere else but its web seed."""
    seed_port = e2e.PORT + 1
    r.setup.make_program(web_seed=f"http://127.0.0.1:{seed_port}/")
    r.setup.start_server(seed_port)
    try:
        socket.create_connection(("127.0.0.1", e2e.PORT), 1).close()
        check(False, f"something listens at 127.0.0.1:{e2e.PORT}")
    except ConnectionRefusedError:
        pass
    r.with_browser()
    program = r.start()
    window, top = complete_in_full_layout(r)
    WebView(r, window, top).wait_for_start_page()
    shots = r.setup.args.screenshots
    r.desktop.screenshot(window, save_as=os.path.join(shots, "built-in-start-page.png") if shots else None)
    press_button(r, window, top, WEB_VIEW_HEIGHT)
    check(program.exit_code() == 0, "exit code")


class WebView:
    """The main window's web view on the screen: page pixels, clicks in the page."""

    def __init__(self, r, window, top):
        self.desktop, self.window, self.top = r.desktop, window, top + WEB_VIEW_TOP

    def shot(self):
        return self.desktop.screenshot(self.window)

    def pixel(self, x, y):
        return self.shot().pixel(x, self.top + y)

    def click(self, x, y, button=1):
        self.desktop.click(self.window, x, self.top + y, button)

    def shows_start_page(self):
        """The start page's text, on the window's own colour (the button face)."""
        shot = self.shot()
        return (shot.ink(0, self.top, CLIENT_WIDTH, 60) > 100
                and shot.pixel(CLIENT_WIDTH // 2, self.top + 250) == shot.bg)

    def wait_for_start_page(self):
        self.desktop.until(self.shows_start_page, "the start page in the button-face colour")

    def wait_for_colour(self, x, y, colour, what):
        self.desktop.until(lambda: self.pixel(x, y) == colour, what)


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
    r.setup.make_program(size="32M")
    # A source that serves, slowly: neither the completion box nor the box that
    # tells of a failing source takes the keyboard while the case runs.
    r.setup.start_server()
    r.setup.slow_loopback("4mbit")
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


# A page of bands 40 pixels high: a link, a link to a new window, a script
# that opens one, and a script that shows an alert before it navigates. Each
# target is one band of its own colour that links back to the start.
BAND = 40
LINKS_PAGE = """<html><body style="margin:0; font: 13px sans-serif">
<a href="/link.html" style="display:block; height:40px">a link</a>
<a href="/blank.html" target="_blank" style="display:block; height:40px">a new window</a>
<button onclick="window.open('/opened.html')" style="display:block; height:40px; width:100%">window.open</button>
<button onclick="alert('hello'); location.href = '/alerted.html'"
        style="display:block; height:40px; width:100%">alert</button>
</body></html>
"""
TARGETS = [("link.html", (200, 0, 0)), ("blank.html", (0, 150, 0)), ("opened.html", (0, 0, 200)),
           ("alerted.html", (200, 150, 0))]


def start_on_page(r):
    """The program with its web view, downloading slowly enough to be still at it at the end
    (no completion box in the way), its start page index.html from the web seed's folder.
    Answers the program, its main window and the web view."""
    r.setup.make_program(size="32M", comment=PAGE)
    r.setup.start_server()
    r.setup.slow_loopback("4mbit")
    r.with_browser()
    program = r.start()
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    window = r.main_window()
    return program, window, WebView(r, window, client_top(r, window, FULL))


def case_web_view(r):
    """A right click shows no menu; a link, target=_blank and window.open open in the web view
    itself, the page's navigations being cancelled, reported and replayed by the main window;
    alert() shows nothing."""
    with open(os.path.join(r.setup.www, "index.html"), "w") as page:
        page.write(LINKS_PAGE)
    for name, colour in TARGETS:
        with open(os.path.join(r.setup.www, name), "w") as page:
            page.write(f'<html><body style="margin:0"><a href="/index.html" style="display:block; '
                       f'height:40px; background:rgb{colour}">back</a></body></html>')
    program, window, view = start_on_page(r)

    def links():
        """The links page: its first band on the page's own colour, its buttons drawn."""
        shot = view.shot()
        return (shot.pixel(300, view.top + BAND // 2) == shot.bg
                and shot.ink(0, view.top + 2 * BAND, 200, 2 * BAND) > 100)

    r.desktop.until(links, "the links page")
    # A context menu would take the next click for itself, and the link would not open.
    view.click(CLIENT_WIDTH // 2, 250, button=3)
    for band, (name, colour) in enumerate(TARGETS):
        view.click(100, band * BAND + BAND // 2)
        view.wait_for_colour(300, BAND // 2, colour, f"{name} in the web view")
        view.click(100, BAND // 2)
        r.desktop.until(links, "the links page again")
    r.desktop.keys(window, "alt+F4")
    check(program.exit_code() == 0, "exit code")


def empty_web_view(r, comment):
    """The full layout, but the web view's area stays empty in the window's colour until the
    download has completed, though the program carries its built-in page."""
    r.setup.make_program(size="8M", comment=comment)
    r.setup.start_server()
    r.setup.slow_loopback("4mbit")  # about 16 s: time enough for a page, or WebKit's error, to show
    r.with_browser()
    program = r.start()
    window, top = complete_in_full_layout(r)
    shot = r.desktop.screenshot(window)
    check(shot.ink(0, top + WEB_VIEW_TOP, CLIENT_WIDTH, WEB_VIEW_HEIGHT) == 0,
          "something in the web view's area")
    press_button(r, window, top, WEB_VIEW_HEIGHT)
    check(program.exit_code() == 0, "exit code")


def case_empty_start_page(r):
    """A package whose start page is empty."""
    empty_web_view(r, "")


def case_unreachable_start_page(r):
    """A start page that cannot be fetched: nothing listens at its address."""
    empty_web_view(r, "http://127.0.0.1:9/")


# A start page that asks to print a second after loading and then goes on to a page that
# asks again twice a second: a page that prints at the wrong moment.
PRINTING_PAGE = """<html><body><h1>Quillow test download</h1><script>
setTimeout(() => { window.print(); location.href = '/printed.html'; }, 1000);</script></body></html>
"""
PRINTED_PAGE = """<html><body style="margin:0"><div style="height:40px; background:rgb(0,0,200)"></div>
<script>setInterval(() => window.print(), 500);</script></body></html>
"""


def case_page_prints(r):
    """A page's print() opens nothing and goes on at once; the completion box keeps the
    keyboard, and Return closes it."""
    for name, text in (("index.html", PRINTING_PAGE), ("printed.html", PRINTED_PAGE)):
        with open(os.path.join(r.setup.www, name), "w") as page:
            page.write(text)
    r.setup.make_program(size="8M", comment=PAGE)
    r.setup.start_server()
    r.setup.slow_loopback("16mbit")  # a few seconds: the page prints before and after the box
    r.with_browser()
    program = r.start()
    r.desktop.choose_folder(PROMPT, r.setup.destination)
    window = r.main_window()
    view = WebView(r, window, client_top(r, window, FULL))
    view.wait_for_colour(300, 20, (0, 0, 200), "the page after its first print()")
    box = r.desktop.window("^Download complete!$")
    r.desktop.until(lambda: r.desktop.xdotool("getactivewindow", check=False) == box, "the box in front")
    time.sleep(2)  # four more print() calls
    others = [w for w in r.desktop.windows(".") if w not in (window, box)]
    check(not others, "the page opened windows: "
          + ", ".join(r.desktop.xdotool("getwindowname", w, check=False) or w for w in others))
    check(r.desktop.xdotool("getactivewindow", check=False) == box, "the box lost the keyboard")
    r.desktop.xdotool("key", "--clearmodifiers", "Return")
    r.desktop.gone(box)
    r.desktop.keys(window, "alt+F4")
    check(program.exit_code() == 0, "exit code")


# A start page that asks for every permission a page can ask for: some at once on loading, the
# rest (those that need a click) on the first click. Each request has a block of its own in the
# top row, grey while it waits for an answer and then coloured by the answer; once all are
# answered a timer makes the block below blink. Camera and microphone are not even offered.
PERMISSIONS = {"geolocation": "refused", "microphone": "not offered", "camera": "not offered",
               "notifications": "refused", "clipboard": "refused", "pointer lock": "refused"}
ANSWERS = {(0, 160, 0): "refused", (200, 0, 0): "granted", (0, 0, 200): "not offered",
           (200, 120, 0): "failed otherwise", (128, 128, 128): "unanswered"}
BLINK = [(200, 200, 0), (0, 200, 200)]
ASKING_PAGE = """<html><body style="margin:0"><div id="row"></div>
<div id="timer" style="position:absolute; top:50px; left:0; width:300px; height:40px"></div><script>
const colours = {refused: 'rgb(0,160,0)', granted: 'rgb(200,0,0)', absent: 'rgb(0,0,200)',
                 other: 'rgb(200,120,0)'};
const blocks = %s.map((name, i) => {
  const block = document.createElement('div');
  block.style.cssText = `position:absolute; top:0; left:${i * 50}px; width:40px; height:40px;
                         background:rgb(128,128,128)`;
  document.getElementById('row').appendChild(block);
  return block;
});
function refusedIf(name) { return e => e && e.name === name ? 'refused' : 'other'; }
function media(kind) {
  if (!navigator.mediaDevices) return Promise.resolve('absent');
  return navigator.mediaDevices.getUserMedia({[kind]: true}).then(() => 'granted', refusedIf('NotAllowedError'));
}
function pointerLock(block) {
  return new Promise(answer => {
    document.addEventListener('pointerlockchange',
                              () => answer(document.pointerLockElement ? 'granted' : 'other'), {once: true});
    document.addEventListener('pointerlockerror', () => answer('refused'), {once: true});
    const lock = block.requestPointerLock();
    if (lock && lock.catch) lock.catch(() => {});
  });
}
const asks = [
  () => new Promise(answer => navigator.geolocation.getCurrentPosition(
      () => answer('granted'), e => answer(e.code === e.PERMISSION_DENIED ? 'refused' : 'other'))),
  () => media('audio'),
  () => media('video'),
  () => window.Notification ? Notification.requestPermission().then(
      p => p === 'denied' ? 'refused' : p === 'granted' ? 'granted' : 'other') : Promise.resolve('absent'),
  () => navigator.clipboard ? navigator.clipboard.readText().then(() => 'granted', refusedIf('NotAllowedError'))
                            : Promise.resolve('absent'),
  pointerLock,
];
function ask(i) {
  let answer;
  try { answer = asks[i](blocks[i]); } catch (e) { answer = Promise.resolve('other'); }
  return answer.then(a => { blocks[i].style.background = colours[a]; });
}
const onLoad = [0, 1, 2].map(ask);
document.addEventListener('click', () => {
  Promise.all(onLoad.concat([3, 4, 5].map(ask))).then(() => {
    let on = false;
    setInterval(() => {
      on = !on;
      document.getElementById('timer').style.background = on ? 'rgb%s' : 'rgb%s';
    }, 200);
  });
}, {once: true});
</script></body></html>
""" % (list(PERMISSIONS), BLINK[0], BLINK[1])


def case_page_asks(r):
    """A page's permission requests are all refused, none shows anything, the page goes on
    running, and the main window keeps the keyboard."""
    with open(os.path.join(r.setup.www, "index.html"), "w") as page:
        page.write(ASKING_PAGE)
    program, window, view = start_on_page(r)

    def answers():
        shot = view.shot()
        return [ANSWERS.get(shot.pixel(i * 50 + 20, view.top + 20), "not drawn")
                for i in range(len(PERMISSIONS))]

    r.desktop.until(lambda: "not drawn" not in answers(), "the page's blocks")
    r.desktop.activate(window)
    view.click(400, 20)
    try:
        r.desktop.until(lambda: "unanswered" not in answers(), "every request answered", timeout=20)
    except DesktopFailure:
        pass
    told = answers()
    check(told == list(PERMISSIONS.values()),
          ", ".join(f"{name}: {answer}" for name, answer in zip(PERMISSIONS, told)))
    for when in ("after the requests", "a while later"):
        for colour in BLINK:
            view.wait_for_colour(150, 70, colour, f"the page's timer running {when}")
        time.sleep(2)
    others = [w for w in r.desktop.windows(".") if w != window]
    check(not others, "the page opened windows: "
          + ", ".join(r.desktop.xdotool("getwindowname", w, check=False) or w for w in others))
    check(r.desktop.xdotool("getactivewindow", check=False) == window, "the window lost the keyboard")
    r.desktop.xdotool("key", "--clearmodifiers", "alt+F4")
    r.desktop.gone(window)
    check(program.exit_code() == 0, "exit code")


def case_second_instance(r):
    """A second start restores and activates the first copy's window."""
    r.setup.make_program(size="32M")
    # A source that serves, slowly: neither the completion box nor the box that
    # tells of a failing source takes the keyboard while the case runs.
    r.setup.start_server()
    r.setup.slow_loopback("4mbit")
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
    for option in ("quillow", "stamp", "maketorrent", "corrupt", "system"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--installed-system", required=True)
    parser.add_argument("--planted", required=True)
    args = parser.parse_args()
    if not e2e.inside_private_network():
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
