#!/usr/bin/env python3
"""Plays the real game under a private X server, as a player would.

Starts `trambeo` from a fresh profile, waits for the first route, turns the
sound off in the HUD's settings tab, leaves with Escape and OK, starts again
and finds the sound still off, wins the first route by a drag of the walker
and a click on the goal (the walker seen standing on it before the results
come up, and beside them once they have), walks it again from the results,
changes the window's size four times (the HUD's score pane must look as it
did), then closes the window in the middle of the route. A last start opens on the
city map: the introduction's tile, its second route's tile, the info tab
and Play lead into that route, where the walker is run down on the road;
the results try it again, and it is won (the pop-ups for what was picked
up and unlocked closed by their buttons), the story ends, and the map
shows both routes' tiles checked. The about page opens and closes, and the window goes to the full
screen (the X server's screen is 1920 x 1080), where the first route is
played from the map and starts with its walker and goal in view; it is won
by two drags, the second setting the walker down on the goal, where it is
seen standing beside the results; walked again, and the window goes back
before it is closed. Every step waits on what the program
logs or on the picture changing, never on a fixed delay, and leaves a
screenshot in <build>/playthrough/; the saved files are checked with the
data tool.

Where to click is worked out from the shipped layout files (the tab and
button sizes and paddings below are read from assets/xml/ui) and the window
size the X server reports, scaled by the display scale the program logs;
cells are placed through the camera matrix the program logs at rest.

Usage: playthrough.py <build dir>
"""

import ctypes
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

CONVERT = "/usr/bin/convert"
# The smallest window the program allows (engine/app/WindowSettings.h).
SMALLEST_WINDOW = (800, 480)
STEP_TIMEOUT = 60.0
START_TIMEOUT = 180.0


class Failure(Exception):
    pass


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


# ---------------------------------------------------------------- X server

class XServer:
    """A private Xvfb; its display number comes back through -displayfd."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        data = b""
        deadline = time.time() + 30
        while not data.endswith(b"\n"):
            if time.time() > deadline:
                raise Failure("Xvfb did not report its display")
            chunk = os.read(r, 16)
            if not chunk:
                raise Failure("Xvfb exited before reporting its display")
            data += chunk
        os.close(r)
        self.display = ":" + data.decode().strip()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# ---------------------------------------------------------------- the game

# A sanitizer's report in the program's stderr fails the run, whether or not
# the sanitizer also ends the program.
SANITIZER_REPORT = re.compile(
    r"WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:")


class Game:
    """One run of the program; its stderr is collected line by line."""

    started = []  # every run, so that a report seen by none of the checks still fails

    def __init__(self, build, env):
        Game.started.append(self)
        self.lines = []
        self.reports = []  # sanitizer report lines, in order
        self.reported = False  # a check has already failed on them
        self.cond = threading.Condition()
        self.proc = subprocess.Popen([os.path.join(build, "trambeo")], cwd=build, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            sys.stderr.write(f"    {time.strftime('%H:%M:%S')} | " + line)
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                if SANITIZER_REPORT.search(line):
                    self.reports.append(line.strip())
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def check_reports(self):
        """Fails on the first sanitizer report the program printed."""
        with self.cond:
            if self.reports:
                self.reported = True
                raise Failure(f"the program's stderr has a sanitizer report: {self.reports[0]}")

    def mark(self):
        """The number of lines so far: later waits look only past it."""
        with self.cond:
            return len(self.lines)

    def line_index(self, pattern, since=0):
        """The index of the first line at or after `since` that matches, or
        None."""
        rx = re.compile(pattern)
        with self.cond:
            for i in range(since, len(self.lines)):
                if rx.search(self.lines[i]):
                    return i
        return None

    def wait_log(self, pattern, since=0, timeout=STEP_TIMEOUT):
        rx = re.compile(pattern)
        deadline = time.time() + timeout
        with self.cond:
            while True:
                self.check_reports()
                for line in self.lines[since:]:
                    m = rx.search(line)
                    if m:
                        return m
                if self.proc.poll() is not None and not self.reader.is_alive():
                    raise Failure(f"the program ended (status {self.proc.returncode}) before logging /{pattern}/")
                left = deadline - time.time()
                if left <= 0:
                    raise Failure(f"no log line /{pattern}/ within {timeout:.0f} s")
                self.cond.wait(min(left, 0.5))

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(f"the program did not end within {timeout:.0f} s")
        self.reader.join(10)
        self.check_reports()
        return rc

    @staticmethod
    def check_alive():
        """For waits on the picture: fails at once when the newest run has
        ended (a sanitizer that stops the program, a crash) instead of
        waiting out the step's time."""
        if not Game.started:
            return
        game = Game.started[-1]
        if game.proc.poll() is not None:
            game.reader.join(5)
            game.check_reports()
            raise Failure(f"the program ended (status {game.proc.returncode}) while a picture was awaited")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(10)


def sanitizer_verdict(status):
    """The playthrough's status, failed when any run printed a sanitizer
    report that no check has failed on yet: one after the run's last check,
    in a run the steps left to be killed, or behind a step that failed
    otherwise (a sanitizer that ends the program leaves a wait for a
    picture to time out)."""
    for game in Game.started:
        if game.reported:
            continue
        try:
            game.check_reports()
        except Failure as e:
            log(f"FAILED: {e}")
            return status or 1
    return status


# ---------------------------------------------------------------- X input and pictures

def xdotool(display, *args):
    out = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display},
                         capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)}: {out.stderr.strip()}")
    return out.stdout


def find_window(display, timeout=STEP_TIMEOUT):
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Trambeo$"],
                             env={**os.environ, "DISPLAY": display}, capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    raise Failure("the game's window did not appear")


def window_geometry(display, wid):
    out = xdotool(display, "getwindowgeometry", "--shell", wid)
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.rgb[i:i + 3])


def grab(display, png=None, crop=None):
    """The whole screen; also written as PNG when a path is given, cut to
    crop = (x, y, width, height) when given."""
    xwd = subprocess.run(["xwd", "-silent", "-root", "-display", display], capture_output=True,
                         timeout=30, check=True).stdout
    args = [CONVERT, "xwd:-"]
    if png and crop:
        x, y, w, h = crop
        args += ["(", "+clone", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-write", png, "+delete", ")"]
    elif png:
        args += ["-write", png]
    args += ["-depth", "8", "ppm:-"]
    ppm = subprocess.run(args, input=xwd, capture_output=True, timeout=60, check=True).stdout
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    if not m:
        raise Failure("the screen grab is not a PPM")
    w, h = int(m.group(1)), int(m.group(2))
    return Picture(w, h, ppm[m.end():m.end() + w * h * 3])


def near(a, b, tol=40):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def wait_pixel(display, x, y, test, what, timeout=STEP_TIMEOUT):
    deadline = time.time() + timeout
    while True:
        Game.check_alive()
        p = grab(display).at(x, y)
        if test(p):
            return p
        if time.time() > deadline:
            raise Failure(f"{what}: the pixel at ({x:.0f}, {y:.0f}) stays {p}")
        time.sleep(0.1)


def wait_for(probe, what, timeout=STEP_TIMEOUT):
    """Waits until probe() gives something other than None, and returns it."""
    deadline = time.time() + timeout
    while True:
        Game.check_alive()
        found = probe()
        if found is not None:
            return found
        if time.time() > deadline:
            raise Failure(f"{what}: not within {timeout:.0f} s")
        time.sleep(0.1)


def share(pic, x, y, colour, half=20):
    """How much of a short row around (x, y) is of the given colour."""
    row = [pic.at(x + dx, y) for dx in range(-half, half + 1)]
    return sum(1 for p in row if colour(p)) / len(row)


def wait_row(display, x, y, colour, what, need=0.8, timeout=STEP_TIMEOUT):
    """Waits until most of a short row shows the colour (a button's face;
    a row through a caption needs less)."""
    deadline = time.time() + timeout
    while True:
        Game.check_alive()
        part = share(grab(display), x, y, colour)
        if part > need:
            return part
        if time.time() > deadline:
            raise Failure(f"{what}: only {part:.0%} of the row at ({x:.0f}, {y:.0f}) shows it")
        time.sleep(0.1)


def move_pointer(display, x, y):
    """Moves the pointer and waits until it has moved; xdotool's wait for
    the move never ends well when the pointer is there already."""
    here = dict(kv.split(":", 1) for kv in xdotool(display, "getmouselocation").split() if ":" in kv)
    if (int(here.get("x", -1)), int(here.get("y", -1))) == (int(x), int(y)):
        return
    xdotool(display, "mousemove", "--sync", str(int(x)), str(int(y)))


def click(display, x, y):
    """Press and release in one xdotool run: started one after the other,
    three runs put over half a second between them on a busy machine, and
    the game takes a press held for a quarter of a second as a hold."""
    move_pointer(display, x, y)
    xdotool(display, "mousedown", "1", "sleep", "0.05", "mouseup", "1")


def drag(display, x0, y0, x1, y1, hold=0.8, steps=12):
    """Presses, holds still until the game takes it for a hold (which lifts
    the piece under the pointer), moves slowly to the end and lets go."""
    move_pointer(display, x0, y0)
    xdotool(display, "mousedown", "1")
    time.sleep(hold)
    for i in range(1, steps + 1):
        x = x0 + (x1 - x0) * i / steps
        y = y0 + (y1 - y0) * i / steps
        move_pointer(display, x, y)
        time.sleep(0.04)
    time.sleep(0.2)
    xdotool(display, "mouseup", "1")


def teal_button(pic, xs, y0, y1):
    """The middle of the first teal button down the columns xs from row y0
    to y1 (a run of at least 6 teal pixels), or None. A pop-up's button is
    the first one below the middle: buttons of what it covers come lower."""
    best = None
    for x in xs:
        start = None
        for y in range(max(int(y0), 0), min(int(y1), pic.height)):
            if is_teal(pic.at(x, y)):
                if start is None:
                    start = y
            elif start is not None:
                if y - start >= 6:
                    break
                start = None
        else:
            if start is None or min(int(y1), pic.height) - start < 6:
                continue
            y = min(int(y1), pic.height)
        if start is None or y - start < 6:
            continue
        if best is None or start < best[2]:
            best = (x, (start + y - 1) / 2, start)
    return None if best is None else (best[0], best[1])


def close_window(display, wid):
    """Asks the window to close, as a window manager's close button does
    (WM_DELETE_WINDOW); xdotool's own windowclose destroys the window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure(f"cannot open {display} to close the window")
    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(wid)
    ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.l[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------- the route's camera

HEX_WIDTH = 3 ** 0.5 * 0.5   # a cell's width across its flats, in world units
ROW_SPACING = 0.75           # rows of pointy-topped cells, every other one shifted half a cell


def cell_centre(x, y):
    """A cell's centre on the ground plane (z = 0), rows along x."""
    return x * HEX_WIDTH + (HEX_WIDTH / 2 if y % 2 else 0.0), ROW_SPACING * y


CHECKMARK_HEIGHT = 0.4  # how high a tile's marker floats, in world units

# Logged once a route's opening flight is over and the player's camera
# stands at rest on the walker (its camera line comes just before).
PLAY_CAMERA = r"RouteView: the play camera takes over\."

CAMERA_LINE = r"GridCamera: at rest; ([0-9.]+)x([0-9.]+);((?: -?[0-9.]+){16})"


def resting_camera(game, since=0):
    """The last camera the program logged at rest since the mark: its
    logical size and its projection times view (column-major)."""
    rx = re.compile(CAMERA_LINE)
    with game.cond:
        found = [m for m in (rx.search(l) for l in game.lines[since:]) if m]
    if not found:
        raise Failure("the program logged no resting camera")
    m = found[-1]
    return float(m.group(1)), float(m.group(2)), [float(v) for v in m.group(3).split()]


def city_tile_centre(x, y):
    """A city tile's centre on the ground plane: the city's grid has its
    columns along x, every other column shifted half a cell along y."""
    return ROW_SPACING * x, y * HEX_WIDTH + (HEX_WIDTH / 2 if x % 2 else 0.0)


def project_point(camera, point, z=0.0):
    """Where a point (on the ground plane unless z is given) shows, in
    logical units from the top left."""
    w, h, m = camera
    x, y = point
    cx = m[0] * x + m[4] * y + m[8] * z + m[12]
    cy = m[1] * x + m[5] * y + m[9] * z + m[13]
    cw = m[3] * x + m[7] * y + m[11] * z + m[15]
    return (cx / cw + 1) / 2 * w, h - (cy / cw + 1) / 2 * h


def project_cell(camera, cell):
    """Where the cell's centre shows, in logical units from the top left."""
    w, h, m = camera
    x, y = cell_centre(*cell)
    cx = m[0] * x + m[4] * y + m[12]
    cy = m[1] * x + m[5] * y + m[13]
    cw = m[3] * x + m[7] * y + m[15]
    return (cx / cw + 1) / 2 * w, h - (cy / cw + 1) / 2 * h


# ---------------------------------------------------------------- layout

class Layout:
    """Positions of the HUD's settings tab, from the shipped layout files.

    Layout units have y growing upwards from the parent's bottom edge; a
    closed tab pane shows the top half of its handle above the screen's
    bottom edge, an open one stands its page on the bottom edge with the
    handle's lower half over the page's top.
    """

    def __init__(self, assets):
        def ui(name):
            return ET.parse(os.path.join(assets, "xml", "ui", name)).getroot()

        def lay(node):
            return {k: float(v) for k, v in node.find("UILayout").attrib.items()}

        tab = ui("settings_tab.xml").find("SettingsHUDTabPane")
        self.pane = lay(tab)
        page = tab.find("Pane[@TAG='Page']")
        self.page = lay(page)
        self.handle = lay(tab.find("Pane[@TAG='Tab']"))
        self.audio = lay(page.find("Toggle[@TAG='Audio']"))
        self.audio_label_size = float(page.find("Toggle[@TAG='Audio']/Label").get("FONTSIZE"))
        box = ui("confirm.xml").find(".//Pane[@TAG='MessageBox']")
        self.message_width = float(box.find("Label[@TAG='Message']/UILayout").get("XSIZE"))
        self.message_pad = float(box.find("Label[@TAG='Message']/UILayout").get("PADX"))
        self.ok_pad = float(box.find("Button[@TAG='RightButton']/UILayout").get("PADX"))
        self.panels = {}
        for name in ("level_complete.xml", "level_failed.xml"):
            panel = ui(name).find(".//Pane[@TAG='Panel']")
            row = panel.find("Pane[@TAG='ButtonRow']")
            self.panels[name] = (lay(panel), lay(row), {
                b.get("TAG"): float(b.find("UILayout").get("ALIGNX")) for b in row.findall("Button")})

        controls = ui("hud.xml").find(".//HUDTabPane[@TAG='ControlsTab']")
        self.controls_pane = lay(controls)
        self.controls_page = lay(controls.find("Pane[@TAG='Page']"))
        self.wait_button = lay(controls.find(".//Button[@TAG='WaitBtn']"))
        self.settings_buttons = {
            tag: (float(page.find(f"*[@TAG='{tag}']/UILayout").get("PADY")),
                  float(page.find(f"*[@TAG='{tag}']/Label").get("FONTSIZE")))
            for tag in ("About", "Audio", "Screen", "Exit")}
        screen = ui("screen.xml").find(".//Pane[@TAG='MessageBox']")
        self.screen_box = lay(screen)
        self.screen_switch = lay(screen.find("Toggle[@TAG='FullScreen']"))
        self.screen_switch_label = float(screen.find("Toggle[@TAG='FullScreen']/Label").get("FONTSIZE"))

        info = ui("map.xml").find(".//InfoHUDTabPane[@TAG='InfoTab']")
        self.info_pane = lay(info)
        info_page = info.find("Pane[@TAG='Page']")
        self.info_page = lay(info_page)
        self.info_handle = lay(info.find("Pane[@TAG='Tab']"))
        self.play_row = lay(info_page.find("Pane[@TAG='PlayRow']"))
        self.play_pad = float(info_page.find("Pane[@TAG='PlayRow']/Button[@TAG='PlayButton']/UILayout").get("PADX"))
        stories = ET.parse(os.path.join(assets, "xml", "stories.xml")).getroot()

        def coord(node):
            return tuple(int(v) for v in node.get("HexCoord").strip("()").split(","))

        self.stories = {n.get("Id"): coord(n) for n in stories.findall("Story")}
        self.story_routes = {n.get("Id"): coord(n) for n in stories.findall("StoryRoute")}

    def story_tile(self, story):
        return self.stories[story]

    def route_tile(self, story, route):
        """A route's tile stands at its story's tile moved by its own coordinate."""
        sx, sy = self.stories[story]
        rx, ry = self.story_routes[route]
        return sx + rx, sy + ry

    def info_handle_closed(self, height):
        """The visible half of the closed info handle (the pane stands on the
        left edge, moved by its PADX): its middle."""
        x = self.info_pane.get("PADX", 0) + self.info_handle["PADX"] + self.info_handle["XSIZE"] / 2
        return x, height - self.info_handle["YSIZE"] / 4

    def play_column(self):
        """A column through the Play button: it stands at the page's right
        edge, moved in by its PADX; its face reaches a little beyond, so a
        column a little inside its right edge crosses it."""
        right = self.info_pane.get("PADX", 0) + self.info_pane["XSIZE"] + self.play_pad
        return right - 12

    def play_rows(self, height):
        """The rows of the open info page's Play row, top and bottom."""
        bottom = height - self.play_row["PADY"]
        return bottom - self.play_row["YSIZE"], bottom

    def panel_button(self, width, height, button, failed=False):
        """The middle of a button of the results panel ("LeftButton": walk it
        again or try again; "RightButton": keep going or back to the map):
        the panel is centred, the button row stands PADY above its bottom."""
        p, row, aligns = self.panels["level_failed.xml" if failed else "level_complete.xml"]
        x = width / 2 - p["XSIZE"] / 2 + aligns[button] * p["XSIZE"]
        bottom = height / 2 + p["YSIZE"] / 2
        return x, bottom - row["PADY"] - row["YSIZE"] / 2

    def retry_button(self, width, height):
        return self.panel_button(width, height, "LeftButton")

    def end_turn_button(self, height):
        """The middle of the controls page's End turn button; the page is
        open during play and stands on the bottom edge."""
        b = self.wait_button
        x = self.controls_pane.get("PADX", 0) + self.controls_page.get("PADX", 0) + b["PADX"] + b["XSIZE"] / 2
        return x, height - self.controls_page.get("PADY", 0) - b["PADY"] - b["YSIZE"] / 2

    def settings_button(self, width, height, tag):
        """The middle of a button of the open settings page: centred in the
        page, as tall as its caption, PADY above the page's bottom."""
        pady, size = self.settings_buttons[tag]
        return self.pane_left(width) + self.pane["XSIZE"] / 2, height - pady - size / 2

    def full_screen_switch(self, width, height):
        """The middle of the screen settings' switch: the box is centred."""
        bottom = height / 2 + self.screen_box["YSIZE"] / 2
        return width / 2, bottom - self.screen_switch["PADY"] - self.screen_switch_label / 2

    def pane_left(self, width):
        # ALIGNX=1 JUSTIFYX=1: the pane's right edge on the parent's right, moved by PADX.
        return width - self.pane["XSIZE"] + self.pane.get("PADX", 0)

    def settings_handle(self, width, height):
        """The visible half of the closed settings handle: its middle."""
        x = self.pane_left(width) + self.handle["PADX"] + self.handle["XSIZE"] / 2
        return x, height - self.handle["YSIZE"] / 4

    def settings_handle_open(self, width, height):
        """The visible half of the open settings handle, above the page."""
        x, _ = self.settings_handle(width, height)
        return x, height - self.page["YSIZE"] - self.handle["YSIZE"] / 4

    def audio_toggle(self, width, height):
        """The middle of the sound toggle in the open settings page; the toggle
        is as tall as its caption and stands PADY above the page's bottom."""
        x = self.pane_left(width) + self.pane["XSIZE"] / 2
        return x, height - self.audio["PADY"] - self.audio_label_size / 2

    def audio_toggle_base(self, width, height):
        """A row just inside the toggle's bottom edge, below its caption's
        letters, where only the button's own colour shows."""
        x = self.pane_left(width) + self.pane["XSIZE"] / 2
        return x, height - self.audio["PADY"] - 1.5

    def ok_column(self, width):
        """A column through the confirmation's OK button: the box is centred
        and as wide as its message plus padding; OK sits at its right."""
        box_w = self.message_width + 2 * self.message_pad
        return width / 2 + box_w / 2 + self.ok_pad - 10


# ---------------------------------------------------------------- the playthrough

def is_teal(p):
    """The face of an "on" button (images/ui/button_teal.png)."""
    r, g, b = p
    return g > r + 50 and b > r + 40


def is_amber(p):
    """The face of the HUD's tab handles (images/ui/tab_amber.png)."""
    r, g, b = p
    return r > 200 and r > g + 30 and g > b + 40


def route_completions(dump, route):
    """How many times player.fb's dump says the route was completed."""
    m = re.search(r'string "Id" = "' + re.escape(route) + r'"\s+int "Plays" = -?\d+\s+int "Completion" = (\d+)', dump)
    return int(m.group(1)) if m else 0


# The walker's orange vest in play and as it shows under the results'
# dimming, and how high it stands above the walker's cell; a lifted walker
# is LIFT higher.
VEST = (0xD7, 0x64, 0x15)
DIMMED_VEST = (0x6B, 0x42, 0x2B)
VEST_HEIGHT = 0.35
LIFT = 1.0


def is_vest(p):
    return near(p, VEST, 30)


def is_dimmed_vest(p):
    return near(p, DIMMED_VEST, 20)


def check_walker_on(pic, camera, cell, wx, wy, scale, vest, where):
    """Fails unless the walker's vest (pixels that `vest` takes) shows round
    the cell, nearer where it shows on a walker standing there than where
    it shows on one held up over it."""
    def shown_at(z):
        lx, ly = project_point(camera, cell_centre(*cell), z)
        return wx + lx * scale, wy + ly * scale

    (sx, sy), (hx, hy) = shown_at(VEST_HEIGHT), shown_at(VEST_HEIGHT + LIFT)
    found = [(x, y) for y in range(int(sy) - 200, int(sy) + 201) for x in range(int(sx) - 200, int(sx) + 201)
             if 0 <= x < pic.width and 0 <= y < pic.height and vest(pic.at(x, y))]
    if len(found) < 50:
        raise Failure(f"the walker is not seen near {cell} {where} ({len(found)} vest pixels)")
    cx, cy = sum(x for x, _ in found) / len(found), sum(y for _, y in found) / len(found)
    log(f"the walker's vest shows at {cx:.0f},{cy:.0f} {where}; standing on {cell} it shows at {sx:.0f},{sy:.0f}, "
        f"held up at {hx:.0f},{hy:.0f}")
    if (cx - sx) ** 2 + (cy - sy) ** 2 > (cx - hx) ** 2 + (cy - hy) ** 2:
        raise Failure(f"the walker hangs in the air over {cell} {where}")


def results_up(pic, wx, wy, ww, wh):
    """Whether the results' panel (paper over most of the window's middle)
    is in the picture; a tip's small box is not."""
    points = [(wx + ww * (0.3 + 0.4 * i / 6), wy + wh * (0.3 + 0.4 * j / 6)) for i in range(7) for j in range(7)]
    return sum(1 for x, y in points if is_paper(pic.at(x, y))) > 0.6 * len(points)


def is_paper(p):
    """The cream fill of pages and boxes (images/ui/paper.png)."""
    r, g, b = p
    return r > 220 and g > 210 and 180 < b < 235 and r >= b + 10


def is_check_green(p):
    """The check mark over a walked route's tile."""
    r, g, b = p
    return g > 150 and g > r + 60 and g > b + 60


SLATE = (0x34, 0x46, 0x5E)  # images/ui/slate.png


def is_slate(p):
    """The fill of the score pane and of the counters' wells."""
    return near(p, SLATE, 12)


def box_of(pic, x0, y0, x1, y1, colour):
    """The smallest box (x0, y0, x1, y1) holding every pixel of the colour in
    the given rectangle, or None."""
    xs, ys = [], []
    for y in range(max(int(y0), 0), min(int(y1), pic.height)):
        for x in range(max(int(x0), 0), min(int(x1), pic.width)):
            if colour(pic.at(x, y)):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def score_pane(pic, wx, wy, ww, scale):
    """The score pane at the top centre of the window: the box of its slate
    fill, and inside it the boxes of the white caption ("Jerk points") and
    of the warm score. None when the pane is not showing."""
    cx = wx + ww / 2
    pane = box_of(pic, cx - 120 * scale, wy, cx + 120 * scale, wy + 60 * scale, is_slate)
    if pane is None or pane[2] - pane[0] < 60 * scale:
        return None
    caption = box_of(pic, *pane, lambda p: min(p) > 200)
    score = box_of(pic, *pane, lambda p: p[0] > 150 and p[0] > p[2] + 80)
    return {"pane": pane, "caption": caption, "score": score}


def steady_score_pane(display, wx, wy, ww, scale):
    """The score pane once it has come to rest: two grabs in a row agree."""
    first = score_pane(grab(display), wx, wy, ww, scale)
    if first is None:
        return None
    return first if score_pane(grab(display), wx, wy, ww, scale) == first else None


def is_mist(p):
    """The face of an "off" button (images/ui/button_mist.png): a cool grey."""
    r, g, b = p
    return 120 < r < 190 and 0 <= g - r <= 20 and 5 <= b - r <= 35


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    missing = [t for t in ("Xvfb", "xdotool", "xwd", CONVERT) if not shutil.which(t)]
    if missing:
        print(f"playthrough skipped: {', '.join(missing)} not installed (tools/install-deps.sh installs them)")
        return 77
    for f in ("trambeo", "tools/vq_datatool", "assets/xml/ui/settings_tab.xml"):
        if not os.path.exists(os.path.join(build, f)):
            print(f"playthrough: {os.path.join(build, f)} is missing; build the trambeo, assets and vq_datatool targets")
            return 1
    shots = os.path.join(build, "playthrough")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    layout = Layout(os.path.join(build, "assets"))
    datatool = os.path.join(build, "tools", "vq_datatool")
    profile = tempfile.mkdtemp(prefix="trambeo-playthrough-")
    xserver = XServer()
    display = xserver.display
    env = {**os.environ, "DISPLAY": display, "XDG_DATA_HOME": profile, "ALSOFT_DRIVERS": "null",
           "LIBGL_ALWAYS_SOFTWARE": "1"}
    save_dir = os.path.join(profile, "qor", "ts")
    shot_no = [0]
    window = [None]  # the game window's (x, y, width, height) once known

    def shot(name):
        shot_no[0] += 1
        path = os.path.join(shots, f"{shot_no[0]:02d}-{name}.png")
        pic = grab(display, path, window[0])
        log(f"screenshot {os.path.relpath(path, build)}")
        return pic

    running = []  # every run started, so that a failure ends it

    def start(name):
        game = Game(build, env)
        running.append(game)
        scale = float(game.wait_log(r"Scale: ([0-9.]+)", timeout=START_TIMEOUT).group(1))
        game.wait_log(r"TrambeoSim: data loaded", timeout=START_TIMEOUT)
        game.wait_log(r"TSViewManager: entering route intro_1 of story intro\.", timeout=START_TIMEOUT)
        game.wait_log(r"TSViewManager: arrived; play starts\.", timeout=START_TIMEOUT)
        game.wait_log(PLAY_CAMERA, timeout=START_TIMEOUT)
        game.wait_log(r"Screens: HUD\.", timeout=START_TIMEOUT)
        wid = find_window(display)
        wx, wy, ww, wh = window_geometry(display, wid)
        log(f"window {wid} at {wx},{wy} size {ww}x{wh}, scale {scale}")
        window[0] = (wx, wy, ww, wh)
        xdotool(display, "windowfocus", "--sync", wid)

        def screen(p):  # layout units inside the window -> screen pixels
            return wx + p[0] * scale, wy + p[1] * scale

        # The handle (amber, a white glyph in its middle) is drawn once the
        # HUD's first frame is up; probe it beside the glyph.
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        wait_pixel(display, hx - layout.handle["XSIZE"] * scale / 3, hy + 4 * scale, is_amber,
                   "the settings handle is drawn (amber)")
        shot(name)
        return game, wid, (wx, wy, ww, wh, scale), screen

    def dump_prefs():
        out = subprocess.run([datatool, "dump", os.path.join(save_dir, "preferences.fb")], capture_output=True,
                             text=True, timeout=30)
        if out.returncode != 0:
            raise Failure(f"vq_datatool dump preferences.fb: {out.stderr.strip()}")
        return out.stdout

    def datatool_dump(path):
        out = subprocess.run([datatool, "dump", path], capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise Failure(f"vq_datatool dump {os.path.basename(path)}: {out.stderr.strip()}")
        return out.stdout

    def digest(path):
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    game = None
    try:
        # 1. The first start: loading, then the first route of the introduction.
        log("step 1: first start")
        game, wid, (wx, wy, ww, wh, scale), screen = start("first-route")

        # 2. The settings tab: sound off.
        log("step 2: settings, sound off")
        sx, sy = screen(layout.audio_toggle(ww / scale, wh / scale))
        bx, by = screen(layout.audio_toggle_base(ww / scale, wh / scale))
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        click(display, hx, hy)
        wait_row(display, bx, by, is_teal, "the settings page opens with the sound toggle on (teal)")
        shot("settings-open")
        click(display, sx, sy)
        wait_row(display, bx, by, is_mist, "the sound toggle turns off (grey)")
        shot("sound-off")

        # 3. Escape, then OK: the program ends cleanly.
        log("step 3: Escape and OK")
        mark = game.mark()
        xdotool(display, "key", "Escape")
        game.wait_log(r"Screens: Confirmation UI_CONFIRM_EXIT\.", since=mark)
        ox = wx + layout.ok_column(ww / scale) * scale
        # Find OK down the column through it, from the screen's middle.
        pic = None
        deadline = time.time() + STEP_TIMEOUT
        oy = None
        while oy is None:
            pic = grab(display)
            for y in range(int(wy + wh / 2), int(wy + wh)):
                if all(is_teal(pic.at(ox, y + d)) for d in range(6)):
                    oy = y + 8
                    break
            if oy is None and time.time() > deadline:
                raise Failure(f"no OK button down the column x={ox:.0f}")
        shot("confirm-exit")
        click(display, ox, oy)
        rc = game.wait_exit()
        if rc != 0:
            raise Failure(f"the program ended with status {rc} after Escape and OK")
        game.wait_log(r"TrambeoSim: shut down\.")
        log("ended with status 0")
        prefs = dump_prefs()
        log("preferences.fb:\n" + prefs)

        # 4. The second start: the sound is still off.
        log("step 4: second start")
        m = re.search(r'"?SystemVolume"?\s*[:=]\s*([-0-9.eE]+)', prefs)
        if not m or float(m.group(1)) != 0.0:
            raise Failure("SystemVolume is not 0 after turning the sound off:\n" + prefs)
        game, wid, (wx, wy, ww, wh, scale), screen = start("second-start")
        prefs = dump_prefs()
        m = re.search(r'"?SystemVolume"?\s*[:=]\s*([-0-9.eE]+)', prefs)
        if not m or float(m.group(1)) != 0.0:
            raise Failure("SystemVolume is not 0 after the second start:\n" + prefs)
        # The settings page shows the sound off too.
        bx, by = screen(layout.audio_toggle_base(ww / scale, wh / scale))
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        click(display, hx, hy)
        wait_row(display, bx, by, is_mist, "the settings page opens with the sound toggle off (grey)")
        shot("sound-still-off")
        click(display, *screen(layout.settings_handle_open(ww / scale, wh / scale)))
        wait_row(display, bx, by, lambda p: not is_mist(p), "the settings page closes", need=0.9)

        # 5. Win "intro_1": a drag lifts the walker from its start at (0, 1)
        # and sets it down at (3, 0), round the kiosk at (3, 1) over the row
        # above; on the next turn a click on the goal at (5, 1) ends the
        # route. Cells are placed through the camera the program logs (a
        # drag towards the screen's edge would move the camera under the
        # pointer, so the drag stays in the middle). Then walk it again from
        # the results.
        log("step 5: win intro_1 by a drag and a click")

        def cell_point(cell):
            lx, ly = project_cell(resting_camera(game, 0), cell)
            return wx + lx * scale, wy + ly * scale

        def click_cell(cell):
            px, py = cell_point(cell)
            log(f"click cell {cell} at {px:.0f},{py:.0f}")
            click(display, px, py)

        def walk_to(cell, how, attempts=3):
            """Clicks or drags (how() does one try) until the program logs
            the walker's move to the cell; a press that lands while the
            route is busy is not taken, so it is tried again."""
            rx = re.escape(f"Route: the walker moves to ({cell[0]}, {cell[1]})")
            for attempt in range(attempts):
                mark = game.mark()
                how()
                try:
                    return game.wait_log(rx, since=mark, timeout=6)
                except Failure:
                    log(f"the walker did not move to {cell} (try {attempt + 1})")
                    if attempt == attempts - 1:
                        raise

        def drag_cells(a, b):
            (ax, ay), (bx_, by_) = cell_point(a), cell_point(b)
            log(f"drag cell {a} to {b}: {ax:.0f},{ay:.0f} to {bx_:.0f},{by_:.0f}")
            drag(display, ax, ay, bx_, by_)

        mark = game.mark()
        walk_to((3, 0), lambda: drag_cells((0, 1), (3, 0)))
        # The three steps end the turn; the others move, then it is the
        # player's turn again.
        game.wait_log(r"Route: the player's turn", since=mark)
        shot("dragged-round-the-kiosk")
        mark = game.mark()
        walk_to((5, 1), lambda: click_cell((5, 1)))
        # The winning move plays out in view, and the walker stands on the
        # goal a moment before the results come up; the camera keeps it in
        # sight, beside where the results stand rather than under them.
        game.wait_log(r"Route: play has stopped; the walker stands at \(5, 1\)\.", since=mark)
        pic = shot("intro_1-won-before-the-results")
        if results_up(pic, wx, wy, ww, wh):
            # So busy a machine that the results came first: the walker is
            # looked for beside them, as below.
            log("the results came up before the picture was taken")
        else:
            check_walker_on(pic, resting_camera(game, 0), (5, 1), wx, wy, scale, is_vest, "before the results")
        game.wait_log(r"Screens: LevelComplete intro_1\.", since=mark)
        game.wait_log(r"UIStack: LevelCompete shown\.", since=mark)
        stopped = game.line_index(r"Route: play has stopped", since=mark)
        shown = game.line_index(r"UIStack: LevelCompete shown\.", since=mark)
        if not stopped < shown:
            raise Failure("the results showed before play had stopped")
        rx, ry = screen(layout.retry_button(ww / scale, wh / scale))
        wait_row(display, rx, ry, is_amber, "the results show the amber walk-it-again button", need=0.35)
        pic = shot("intro_1-won")
        check_walker_on(pic, resting_camera(game, 0), (5, 1), wx, wy, scale, is_dimmed_vest, "beside the results")
        player = os.path.join(save_dir, "player.fb")
        dump = datatool_dump(player)
        log("player.fb:\n" + dump)
        if route_completions(dump, "intro_1") != 1:
            raise Failure(f"player.fb does not record intro_1 after winning it:\n{dump}")
        mark = game.mark()
        click(display, rx, ry)
        game.wait_log(r"TSViewManager: entering route intro_1 of story intro\.", since=mark)
        game.wait_log(r"TSViewManager: arrived; play starts\.", since=mark)
        game.wait_log(PLAY_CAMERA, since=mark)
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        wait_pixel(display, hx - layout.handle["XSIZE"] * scale / 3, hy + 4 * scale, is_amber,
                   "the settings handle is back (amber)")
        shot("intro_1-again")

        # Four size changes, the last back to the first size: the HUD is laid
        # out again at each, and the score pane shows as it did before, with
        # "Jerk points" and the score on the same pixels.
        log("step 5, then: four window size changes")
        hints = subprocess.run(["xprop", "-display", display, "-id", wid, "WM_NORMAL_HINTS"], capture_output=True,
                               text=True, timeout=30).stdout
        if f"program specified minimum size: {SMALLEST_WINDOW[0]} by {SMALLEST_WINDOW[1]}" not in hints:
            raise Failure(f"the window does not ask window managers for its smallest size:\n{hints}")
        before = wait_for(lambda: steady_score_pane(display, wx, wy, ww, scale), "the score pane shows")
        log(f"score pane before: {before}")
        for size in ((1024, 768), (900, 650), (1152, 864), (ww, wh)):
            xdotool(display, "windowsize", wid, str(size[0]), str(size[1]))
            wait_for(lambda: True if window_geometry(display, wid)[2:] == size else None,
                     f"the window takes the size {size}")
            window[0] = (wx, wy, *size)
            hx, hy = screen(layout.settings_handle(size[0] / scale, size[1] / scale))
            wait_pixel(display, hx - layout.handle["XSIZE"] * scale / 3, hy + 4 * scale, is_amber,
                       f"the settings handle stands at its place in a {size[0]}x{size[1]} window")
            log(f"window resized to {size[0]}x{size[1]}")
        after = wait_for(lambda: steady_score_pane(display, wx, wy, ww, scale), "the score pane shows again")
        shot("hud-after-four-size-changes")
        log(f"score pane after: {after}")
        for part in ("pane", "caption", "score"):
            a, b = before[part], after[part]
            if a is None or b is None or any(abs(u - v) > 1 for u, v in zip(a, b)):
                raise Failure(f"the score pane's {part} stood at {a} and stands at {b} after four size changes")


        # 6. Close the window mid-route: the progress stays as it was.
        log("step 6: close the window mid-route")
        player_before = digest(player)
        mark = game.mark()
        close_window(display, wid)
        game.wait_log(r"TrambeoSim: the window closes\.", since=mark)
        rc = game.wait_exit()
        if rc != 0:
            raise Failure(f"the program ended with status {rc} after its window was closed")
        if digest(player) != player_before:
            raise Failure("player.fb changed when the window was closed mid-route")
        log(f"ended with status 0; player.fb {'absent' if player_before is None else 'unchanged'}")

        # 7. A start on this profile opens on the city map: the introduction's
        # tile, then its second route's tile, the info tab, and Play.
        log("step 7: the city map, on to intro_2")
        game = Game(build, env)
        running.append(game)
        scale = float(game.wait_log(r"Scale: ([0-9.]+)", timeout=START_TIMEOUT).group(1))
        game.wait_log(r"TSViewManager: entering the city map\.", timeout=START_TIMEOUT)
        city_mark = game.mark()
        game.wait_log(CAMERA_LINE, since=city_mark - 1, timeout=START_TIMEOUT)
        wid = find_window(display)
        wx, wy, ww, wh = window_geometry(display, wid)
        window[0] = (wx, wy, ww, wh)
        log(f"window {wid} at {wx},{wy} size {ww}x{wh}, scale {scale}")
        xdotool(display, "windowfocus", "--sync", wid)
        # The camera jumps to the map's origin, then glides to the middle of
        # the tiles: clicks are placed on the camera at rest after the glide.
        def camera_lines(since):
            with game.cond:
                return sum(1 for l in game.lines[since:] if re.search(CAMERA_LINE, l))

        def wait_camera_lines(since, count, timeout=10):
            deadline = time.time() + timeout
            while camera_lines(since) < count and time.time() < deadline:
                time.sleep(0.1)

        wait_camera_lines(city_mark - 1, 2)
        shot("city-map")

        def click_tile(coord, since):
            lx, ly = project_point(resting_camera(game, since), city_tile_centre(*coord))
            log(f"click city tile {coord} at {lx:.0f},{ly:.0f}")
            click(display, wx + lx * scale, wy + ly * scale)

        def open_story(tile):
            """Clicks a story's tile: it lays out its routes and the camera
            glides to their middle (waited for a while; a click that missed
            leaves the camera still, and the caller tries again)."""
            mark = game.mark()
            click_tile(tile, 0)
            try:
                game.wait_log(CAMERA_LINE, since=mark, timeout=8)
            except Failure:
                pass

        def play_from_map(story, route, name):
            """Clicks the story's tile and the route's tile until the info
            tab shows, opens it and clicks Play; returns the mark taken
            before Play once the route's play has started."""
            story_tile = layout.story_tile(story)
            route_tile = layout.route_tile(story, route)
            ix, iy = layout.info_handle_closed(wh / scale)
            probe = (wx + (ix - layout.info_handle["XSIZE"] / 3) * scale, wy + iy * scale + 4 * scale)
            handle_shown = False
            for attempt in range(6):
                # The route's tile is placed on the camera at rest.
                open_story(story_tile)
                click_tile(route_tile, 0)
                try:
                    wait_pixel(display, *probe, is_teal, "the info tab's handle shows (teal)", timeout=5)
                    handle_shown = True
                    break
                except Failure:
                    log(f"no info tab yet (attempt {attempt + 1})")
            if not handle_shown:
                raise Failure("the info tab did not show after clicks on the story's and the route's tiles")
            shot(f"{name}-selected")
            click(display, wx + ix * scale, wy + iy * scale)
            # Find the Play button down its column, once the page has come to rest.
            px = wx + layout.play_column() * scale
            top, bottom = layout.play_rows(wh / scale)
            deadline = time.time() + STEP_TIMEOUT
            last = None
            py = None
            while py is None:
                pic = grab(display)
                run = [y for y in range(int(wy + top * scale), int(wy + bottom * scale)) if is_teal(pic.at(px, y))]
                found = (min(run), max(run)) if len(run) >= 6 else None
                if found and found == last:
                    py = (found[0] + found[1]) / 2
                    break
                last = found
                if time.time() > deadline:
                    raise Failure(f"no Play button down the column x={px:.0f}")
                time.sleep(0.2)
            shot(f"{name}-info-open")
            mark = game.mark()
            for attempt in range(3):
                log(f"click Play at {px:.0f},{py:.0f}")
                click(display, px, py)
                try:
                    game.wait_log(rf"TSViewManager: entering route {route} of story {story}\.", since=mark, timeout=10)
                    break
                except Failure:
                    if attempt == 2:
                        raise
            game.wait_log(r"TSViewManager: arrived; play starts\.", since=mark)
            game.wait_log(PLAY_CAMERA, since=mark)
            shot(name)
            return mark

        mark = play_from_map("intro", "intro_2", "intro_2")

        def screen(p):  # layout units inside the window -> screen pixels
            return wx + p[0] * scale, wy + p[1] * scale

        def end_turn():
            ex, ey = screen(layout.end_turn_button(wh / scale))
            wait_row(display, ex, ey + 8 * scale, is_amber, "the End turn button shows (amber)", need=0.5)
            log(f"click End turn at {ex:.0f},{ey:.0f}")
            click(display, ex, ey)

        def press_panel_button(button, failed, colour, what):
            bx_, by_ = screen(layout.panel_button(ww / scale, wh / scale, button, failed))
            wait_row(display, bx_, by_, colour, what, need=0.35)
            log(f"click {button} at {bx_:.0f},{by_:.0f}")
            click(display, bx_, by_)

        def press_popup_button(what):
            """Closes the pop-up in the middle of the window by its teal
            button, the lowest teal thing down the middle columns."""
            xs = [int(wx + ww / 2 + d * scale) for d in (-12, -6, 0, 6, 12)]
            deadline = time.time() + STEP_TIMEOUT
            found = last = None
            while found is None:
                here = teal_button(grab(display), xs, wy + wh / 2, wy + wh)
                if here and here == last:
                    found = here
                    break
                last = here
                if time.time() > deadline:
                    raise Failure(f"{what}: no teal button down the middle")
                time.sleep(0.2)
            shot(what)
            log(f"click the {what} button at {found[0]:.0f},{found[1]:.0f}")
            click(display, *found)

        def close_unlock_popup(since):
            """Routes may start or end by unlocking an ability (intro_2's
            slip as its first walk starts, its shove the first time it ends,
            won or lost): its pop-up stands over the route or the results
            until closed."""
            try:
                game.wait_log(r"Screens: AbilityUnlocked ", since=since, timeout=3)
            except Failure:
                return
            press_popup_button("ability-unlocked")
            game.wait_log(r"UIStack: AbilityUnlocked closed\.", since=since)

        # The first walk of "intro_2" teaches slipping as play starts: its
        # pop-up stands over the route until closed.
        close_unlock_popup(mark)

        # 8. Lose "intro_2": onto the eastbound lane, then wait two turns for
        # the car. The results offer another try, which starts it again.
        log("step 8: lose intro_2 on the road, then try again")
        mark = game.mark()
        walk_to((2, 2), lambda: click_cell((2, 2)))
        end_turn()
        game.wait_log(r"Route: the player's turn", since=mark)
        mark_turn = game.mark()
        end_turn()
        game.wait_log(r"Screens: LevelComplete intro_2\.", since=mark_turn)
        close_unlock_popup(mark_turn)
        rx, ry = screen(layout.panel_button(ww / scale, wh / scale, "LeftButton", failed=True))
        wait_row(display, rx, ry, is_amber, "the results show the amber try-again button", need=0.35)
        shot("intro_2-knocked-flat")
        dump = datatool_dump(player)
        if route_completions(dump, "intro_2") != 0 or route_completions(dump, "intro_1") != 1:
            raise Failure("player.fb records a completion of intro_2 after losing it:\n" + dump)
        mark = game.mark()
        press_panel_button("LeftButton", True, is_amber, "try again")
        game.wait_log(r"TSViewManager: entering route intro_2 of story intro\.", since=mark)
        game.wait_log(r"TSViewManager: arrived; play starts\.", since=mark)
        game.wait_log(PLAY_CAMERA, since=mark)
        shot("intro_2-again")

        # 9. Win "intro_2": a drag over the road while it is still empty,
        # a click on the energy bar (a pop-up shows what was picked up), a
        # click on the goal; the story is complete, and the map shows the
        # route's tile done.
        log("step 9: win intro_2")
        mark = game.mark()
        walk_to((2, 3), lambda: drag_cells((0, 1), (2, 3)))
        game.wait_log(r"Route: the player's turn", since=mark)
        shot("intro_2-over-the-road")
        mark = game.mark()
        walk_to((3, 4), lambda: click_cell((3, 4)))
        game.wait_log(r"Screens: CollectedItem energy_bar", since=mark)
        press_popup_button("picked-up-the-energy-bar")
        game.wait_log(r"UIStack: CollectedItem closed\.", since=mark)
        mark = game.mark()
        end_turn()
        game.wait_log(r"Route: the player's turn", since=mark)
        mark = game.mark()
        walk_to((3, 5), lambda: click_cell((3, 5)))
        game.wait_log(r"Screens: LevelComplete intro_2\.", since=mark)
        close_unlock_popup(mark)
        rx, ry = screen(layout.panel_button(ww / scale, wh / scale, "RightButton"))
        wait_row(display, rx, ry, is_teal, "the results show the teal keep-going button", need=0.35)
        shot("intro_2-won")
        dump = datatool_dump(player)
        if route_completions(dump, "intro_2") != 1:
            raise Failure("player.fb does not record intro_2 after winning it:\n" + dump)
        mark = game.mark()
        press_panel_button("RightButton", False, is_teal, "keep going")
        game.wait_log(r"TSViewManager: entering the city map\.", since=mark)
        map_mark = game.mark()
        game.wait_log(r"Screens: StoryComplete intro", since=mark)
        press_popup_button("story-complete")
        game.wait_log(r"UIStack: StoryComplete closed\.", since=mark)
        # The introduction's tile lays out its routes again; a check mark
        # (green) stands over the tile of each route walked. Clicks wait for
        # the camera's glide over the map to end.
        wait_camera_lines(map_mark - 1, 2)

        def green_over(pic, cam, route):
            lx, ly = project_point(cam, city_tile_centre(*layout.route_tile("intro", route)), CHECKMARK_HEIGHT)
            px, py = wx + lx * scale, wy + ly * scale
            box = [pic.at(px + dx, py + dy) for dx in range(-12, 13, 2) for dy in range(-30, 13, 2)
                   if 0 <= px + dx < pic.width and 0 <= py + dy < pic.height]
            return sum(1 for p in box if is_check_green(p))

        for attempt in range(4):
            open_story(layout.story_tile("intro"))
            cam = resting_camera(game, 0)
            # The marks turn on the spot (a turn in 3 s) and show little
            # green edge on: look until each has shown its face.
            done = [0, 0]
            deadline = time.time() + 8
            while not all(n >= 5 for n in done) and time.time() < deadline:
                pic = grab(display)
                done = [max(n, green_over(pic, cam, route)) for n, route in zip(done, ("intro_1", "intro_2"))]
            log(f"green pixels over the route tiles: {done}")
            if all(n >= 5 for n in done):
                break
            if attempt == 3:
                raise Failure(f"no check mark over both walked routes' tiles (green pixels {done})")
        shot("intro-story-done")

        # 10. The about page and the screen settings, from the map's
        # settings tab: the about page closes on a click outside it; the
        # window goes to the full screen and back.
        log("step 10: about page, full screen and back")
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        ax, ay = screen(layout.settings_button(ww / scale, wh / scale, "About"))
        mark = game.mark()
        click(display, hx, hy)
        wait_row(display, ax, ay + 6 * scale, is_teal, "the settings page opens with the About button", need=0.3)
        click(display, ax, ay)
        game.wait_log(r"Screens: About\.", since=mark)
        wait_pixel(display, wx + ww / 2, wy + wh / 2, is_paper, "the about page covers the middle")
        shot("about")
        click(display, wx + 20 * scale, wy + wh / 2)
        game.wait_log(r"UIStack: About closed\.", since=mark)
        sx, sy = screen(layout.settings_button(ww / scale, wh / scale, "Screen"))
        wait_row(display, sx, sy + 6 * scale, is_teal, "the settings page shows the Screen button", need=0.3)
        click(display, sx, sy)
        game.wait_log(r"Screens: Screen\.", since=mark)
        fx, fy = screen(layout.full_screen_switch(ww / scale, wh / scale))
        wait_row(display, fx, fy + 8 * scale, is_mist, "the full-screen switch shows off (grey)", need=0.3)
        shot("screen-settings")

        def switch_window_mode(switch_line, switch_colour, what, name):
            """Presses the switch, waits for the window to take the size the
            program logs, and finds the switch in the middle of the window
            again, showing the new mode."""
            nonlocal wx, wy, ww, wh
            mark = game.mark()
            click(display, *screen(layout.full_screen_switch(ww / scale, wh / scale)))
            m = game.wait_log(switch_line, since=mark)
            size = (int(m.group(1)), int(m.group(2)))
            deadline = time.time() + STEP_TIMEOUT
            while window_geometry(display, wid)[2:] != size:
                if time.time() > deadline:
                    raise Failure(f"the window is {window_geometry(display, wid)[2:]}, not {size}, {what}")
                time.sleep(0.1)
            wx, wy, ww, wh = window_geometry(display, wid)
            window[0] = (wx, wy, ww, wh)
            fx, fy = screen(layout.full_screen_switch(ww / scale, wh / scale))
            wait_row(display, fx, fy + 8 * scale, switch_colour, f"the full-screen switch shows the mode {what}",
                     need=0.3)
            shot(name)

        switch_window_mode(r"MainThread: switching to full screen at (\d+)x(\d+)\.", is_teal, "in full screen",
                           "full-screen")

        # In full screen, the first route from the map: play starts with the
        # walker and its goal inside the screen and above the controls
        # (placed through the camera the program logs at rest).
        mark = game.mark()
        click(display, wx + 20 * scale, wy + wh / 2)
        game.wait_log(r"UIStack: Screen closed\.", since=mark)
        mark = play_from_map("intro", "intro_1", "full-screen-intro_1-starts")
        cam = resting_camera(game, mark)
        controls_top = wh / scale - layout.controls_page["YSIZE"]
        for what, cell in (("walker", (0, 1)), ("goal", (5, 1))):
            lx, ly = project_cell(cam, cell)
            log(f"the {what} at {cell} shows at {lx:.0f},{ly:.0f} of {ww / scale:.0f}x{wh / scale:.0f}")
            if not (0 < lx < ww / scale and 0 < ly < controls_top):
                raise Failure(f"the {what} at {cell} shows at {lx:.0f},{ly:.0f}, outside the screen or under the "
                              f"controls (their top at {controls_top:.0f})")
        hx, hy = screen(layout.settings_handle(ww / scale, wh / scale))
        wait_pixel(display, hx - layout.handle["XSIZE"] * scale / 3, hy + 4 * scale, is_amber,
                   "the HUD's settings handle is drawn (amber)")
        wait_for(lambda: steady_score_pane(display, wx, wy, ww, scale), "the score pane comes to rest")
        shot("full-screen-intro_1-in-play")

        # Won there by drags: the drop onto the goal plays out before the
        # results, and the walker (its orange vest) stands on the goal,
        # which the full screen shows beside the results' panel.
        log("step 10, then: win intro_1 in full screen, the last move a drop")
        mark = game.mark()
        walk_to((3, 0), lambda: drag_cells((0, 1), (3, 0)))
        game.wait_log(r"Route: the player's turn", since=mark)
        mark = game.mark()
        walk_to((5, 1), lambda: drag_cells((3, 0), (5, 1)))
        game.wait_log(r"Screens: LevelComplete intro_1\.", since=mark)
        game.wait_log(r"Route: play has stopped; the walker stands at \(5, 1\)\.", since=mark)
        rx, ry = screen(layout.retry_button(ww / scale, wh / scale))
        wait_row(display, rx, ry, is_amber, "the results show the amber walk-it-again button", need=0.35)
        pic = shot("full-screen-intro_1-won-by-a-drop")
        # A walker left hanging where the drag held it would show its vest
        # LIFT higher.
        check_walker_on(pic, resting_camera(game, 0), (5, 1), wx, wy, scale, is_dimmed_vest, "beside the results")
        mark = game.mark()
        click(display, rx, ry)
        game.wait_log(r"TSViewManager: entering route intro_1 of story intro\.", since=mark)
        game.wait_log(r"TSViewManager: arrived; play starts\.", since=mark)
        game.wait_log(PLAY_CAMERA, since=mark)
        wait_pixel(display, hx - layout.handle["XSIZE"] * scale / 3, hy + 4 * scale, is_amber,
                   "the HUD's settings handle is back (amber)")
        mark = game.mark()
        click(display, hx, hy)
        sx, sy = screen(layout.settings_button(ww / scale, wh / scale, "Screen"))
        wait_row(display, sx, sy + 6 * scale, is_teal, "the HUD's settings page shows the Screen button", need=0.3)
        click(display, sx, sy)
        game.wait_log(r"Screens: Screen\.", since=mark)
        switch_window_mode(r"MainThread: switching to a (\d+)x(\d+) window\.", is_mist, "after full screen",
                           "windowed-again")

        close_window(display, wid)
        rc = game.wait_exit()
        if rc != 0:
            raise Failure(f"the program ended with status {rc} after its window was closed")
        log("playthrough passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        try:
            shot("failure")
        except Exception:
            pass
        return 1
    finally:
        for run in running:
            run.kill()
        xserver.stop()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(sanitizer_verdict(main()))
