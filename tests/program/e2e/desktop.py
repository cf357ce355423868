"""A private X display with a window manager, driven as a person would.

Xvfb on a display number of its own, openbox for activation and the close
box, xdotool for the mouse and keyboard, ImageMagick's `import` for
screenshots. Nothing is written under the real home: the XDG folders are in
the case's temporary folder and GSettings keeps to memory.
"""
import os
import subprocess
import time

WAIT = 90  # seconds any single expected change on the screen may take (a busy machine starts WebKit slowly)


class DesktopFailure(Exception):
    pass


class Screenshot:
    """The pixels of one window (its client side: menu bar and client area)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        self.bg = self.background()

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def background(self):
        """The most common colour: the window's own background."""
        counts = {}
        for y in range(0, self.height, 3):
            for x in range(0, self.width, 3):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
        return max(counts, key=counts.get)

    def ink(self, left, top, width, height, threshold=60):
        """How many pixels of the rectangle differ clearly from the background."""
        count = 0
        for y in range(max(top, 0), min(top + height, self.height)):
            for x in range(max(left, 0), min(left + width, self.width)):
                if sum(abs(a - b) for a, b in zip(self.pixel(x, y), self.bg)) > threshold:
                    count += 1
        return count


class Desktop:
    def __init__(self, root):
        self.root = root
        env = dict(os.environ, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
        for name in ("DATA", "CONFIG", "CACHE", "STATE"):
            env[f"XDG_{name}_HOME"] = os.path.join(root, "xdg", name.lower())
        env["XDG_RUNTIME_DIR"] = os.path.join(root, "xdg", "runtime")
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "XDG_RUNTIME_DIR"):
            os.makedirs(env[name], mode=0o700, exist_ok=True)
        env.pop("WAYLAND_DISPLAY", None)
        number = self.start_xvfb()
        env["DISPLAY"] = f":{number}"
        self.env = env
        self.wm_log = os.path.join(root, "openbox.log")
        with open(self.wm_log, "wb") as log:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log)
        try:
            self.until(self.window_manager_ready, "openbox take the display")
        except DesktopFailure:
            with open(self.wm_log) as log:
                raise DesktopFailure(f"openbox did not start on {env['DISPLAY']}: {log.read()}")

    def start_xvfb(self):
        """A display number of its own. Numbers are spread by process id: a
        display that has just ended elsewhere may still be removing its
        socket, which would take the new server's with it."""
        first = 100 + os.getpid() % 800
        for number in range(first, first + 50):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24",
                                          "-nolisten", "tcp", "-noreset"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + WAIT
            while self.xvfb.poll() is None and time.monotonic() < deadline:
                if subprocess.run(["xprop", "-display", f":{number}", "-root"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                    return number
                time.sleep(0.05)
            self.xvfb.kill()
            self.xvfb.wait()
        raise DesktopFailure("Xvfb did not start")

    def window_manager_ready(self):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
        return b"window id" in result.stdout

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=WAIT)
        if result.returncode != 0:
            if check:
                raise DesktopFailure(f"xdotool {' '.join(args)} failed")
            return None
        return result.stdout.decode().strip()

    def until(self, condition, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        raise DesktopFailure(f"never saw {what}")

    def windows(self, title):
        """Visible windows whose title matches the regular expression."""
        out = self.xdotool("search", "--onlyvisible", "--name", title, check=False)
        return out.split() if out else []

    def window(self, title, timeout=WAIT):
        return self.until(lambda: (self.windows(title) or [None])[0], f"a window {title!r}", timeout)

    def gone(self, window, timeout=WAIT):
        self.until(lambda: not self.viewable(window), f"window {window} leave the screen", timeout)

    def viewable(self, window):
        result = subprocess.run(["xwininfo", "-id", window], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=WAIT)
        return result.returncode == 0 and b"IsViewable" in result.stdout

    def geometry(self, window):
        """Width and height of the window's client side."""
        out = subprocess.run(["xwininfo", "-id", window], env=self.env, stdout=subprocess.PIPE,
                             timeout=WAIT, check=True).stdout.decode()
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return int(values["Width"]), int(values["Height"])

    def screenshot(self, window, save_as=None):
        width, height = self.geometry(window)
        if save_as:
            subprocess.run(["import", "-window", window, save_as], env=self.env, check=True,
                           timeout=WAIT)
        rgb = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=self.env,
                             stdout=subprocess.PIPE, check=True, timeout=WAIT).stdout
        if len(rgb) != width * height * 3:
            raise DesktopFailure(f"a screenshot of {len(rgb)} bytes for {width}x{height}")
        return Screenshot(width, height, rgb)

    def click(self, window, x, y, button=1):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", str(button))

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False)

    def keys(self, window, *keys):
        self.activate(window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, window, text):
        self.activate(window)
        self.xdotool("type", "--delay", "10", text)

    def choose_folder(self, title, folder):
        """Answers the folder chooser: the location typed, then Select."""
        chooser = self.window(title)
        self.keys(chooser, "ctrl+l")
        self.type(chooser, folder)
        self.keys(chooser, "Return")
        time.sleep(0.3)
        self.keys(chooser, "alt+s")
        self.gone(chooser)
