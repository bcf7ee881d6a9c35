#!/usr/bin/env python3
"""The deployed Windows application under Wine, as one test.

Runs the deployed folder that tools/windows/build-app lays out (Velloquin.exe with the real application
library) in a fresh Wine prefix on a private Xvfb display, and checks what a Windows user meets first: the
first page drawn in the application's own top-level window (one title bar, ours; the runner's host window
hidden; 1280 by 800 in the middle of the screen), the URL scheme written under the current user's key, a
later launch bringing the window back from the taskbar and from the tray, closing the window hiding it
to the tray, a later launch with a pairing link pairing the running instance with tools/pbx-sim over its
pinned TLS (Qt's Schannel backend), the session kept in the Credential Manager and restored by the next
start, a call through the simulator's SIP server to tools/vq-peer with sound both ways through Wine's
WASAPI (a sound server of the stage's own behind it) and a tone from the keypad, the window turning into
the mini call window when it is closed during a call and into the incoming card when a call rings while
it is not in front, the process's handles and threads back to those before the first call after each of
three calls, a file attached in a conversation through the system's file dialog and uploaded, Quit from
the tray ending the process signed out and signed in, and our title bar's buttons. The Win32 view of the
windows comes from the runner's probe; the pages are kept as screenshots beside the deployed folder
(wine-*.png).

Qt Quick draws through OpenGL here (Wine's OpenGL over Mesa): under Wine 8.0 its default Direct3D 11
backend and the software backend leave the window white. The application chooses OpenGL by itself when it
runs under Wine, so the stage sets no QSG_RHI_BACKEND (a user's start has none).
A real Windows keeps Qt's default.

Every wait follows the application's output, a process's end or a state the probe reports, with a
generous cap, so that the stage holds on a loaded machine. Exits 77 (skipped) when there is no deployed
folder (no Windows SDK at hand). Ends with "N passed, N failed".
"""

import argparse
import array
import glob
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_stage import Failure, Wine, expect, run_checks, wait_for, windows_path  # noqa: E402
from wine_app_checks import (CallCounts, check_attach_through_file_dialog, check_ring_heard,  # noqa: E402
                             check_test_sound, foreground, quit_from_tray)

SCREEN = (1920, 1080)
WINDOW = (1280, 800)
SKIPPED = 77
# A point of the "Connect the computer" button (its left end, away from its text) in the 1280 by 800 window
# of the pairing confirmation.
CONNECT_BUTTON = (430, 704)
# In the signed-in window of 1280 by 800: the number field of the phone dock, the dot of its line's state
# (green when ready for calls), and, during a call, the dock's keypad button, the keypad's "5" and the
# "End call" button.
NUMBER_FIELD = (243, 473)
READY_DOT = (100, 416)
DOCK_KEYPAD = (244, 601)
KEYPAD_FIVE = (583, 604)
DOCK_END = (243, 753)
# The simulator's access tokens: longer than one Credential Manager entry holds (2,560 bytes), so that the
# session is kept in parts and read back whole.
ACCESS_TOKEN_LENGTH = 3000
# The rail's Settings and Files, the settings' General page and its "Open at sign-in to Windows" switch;
# in Files the collaboration notice's "I understand", the seeded notes.txt of "My files" and the file
# details' "Open".
RAIL_SETTINGS = (42, 700)
RAIL_FILES = (42, 270)
SETTINGS_GENERAL = (160, 283)
LAUNCH_SWITCH = (961, 282)
NOTICE_UNDERSTOOD = (821, 751)
NOTES_ROW = (461, 217)
DETAILS_OPEN = (990, 415)
# The compact windows: the mini call window and the incoming card.
MINI_WINDOW = (340, 206)
INCOMING_CARD = (384, 204)
# The title bar's buttons, from the window's right edge and top (our title bar: the window has no caption).
TITLE_MINIMISE = (117, 18)
TITLE_MAXIMISE = (70, 18)
# Debian's ImageMagick, not another "convert" earlier on the path.
IMPORT = shutil.which("import", path="/usr/bin") or "import"
CONVERT = shutil.which("convert", path="/usr/bin") or "convert"
COMPARE = shutil.which("compare", path="/usr/bin") or "compare"
# How far the first page under Wine may differ from the same page drawn on Linux, as ImageMagick's
# normalised root-mean-square difference of the two pictures softened by a 3-pixel blur. The same page
# differs by about 0.02 (Windows' GDI draws the glyphs a little heavier); the page moved by 40 pixels,
# or another page, differs by 0.2 and more.
SAME_PAGE = 0.06
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class AppWine(Wine):
    """The prefix and display of the stage, with a copy of the deployed folder in it (none when deploy_dir
    is None: the application is installed into the prefix later, and set_application says where)."""

    # The screen the window is centred on.
    screen = "%dx%dx24" % SCREEN

    def __init__(self, deploy_dir, probe_dir, root):  # pylint: disable=super-init-not-called
        self.root = root
        if deploy_dir:
            self.app = os.path.join(root, "Velloquin")
            shutil.copytree(deploy_dir, self.app)
            self.set_application(self.app, windows_path(os.path.join(self.app, "Velloquin.exe")))
        self.probe_exe = os.path.join(root, "probe.exe")
        shutil.copy(os.path.join(probe_dir, "probe.exe"), self.probe_exe)
        self.records = 0
        self.xvfb = None
        self.env = dict(os.environ)
        for name in ("WINELOADER", "WINESERVER", "DISPLAY"):
            self.env.pop(name, None)
        home = os.path.join(root, "home")
        os.makedirs(home)
        self.env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        # +debugstr: what the application logs (Qt sends a GUI program's messages to the debugger's output)
        # comes out in the stage's log.
        self.env.update(WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all,+debugstr",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", WINEARCH="win64",
                        VELLOQUIN_REPORT_FIRST_CONTENT="1")
        self.env.pop("QSG_RHI_BACKEND", None)

    def set_application(self, folder, exe):
        """The folder the application runs from (a Unix path) and its Velloquin.exe as Windows names it."""
        self.app = folder
        self.exe_path = os.path.join(folder, "Velloquin.exe")
        self.exe = exe

    def start(self):
        super().start()
        # Wine's own desktop, as large as the screen: Wine then places, maximises and minimises windows
        # itself, as Windows does (on a bare X server it leaves that to a window manager there is none of).
        for key, name, value in (("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", "%dx%d" % SCREEN),
                                 ("HKCU\\Software\\Wine\\Explorer", "Desktop", "Default")):
            added = self.run(["wine", "reg", "add", key, "/v", name, "/d", value, "/f"], timeout=60)
            expect(added.returncode == 0, "the desktop's setting %s could not be written" % name)
        self.run(["wineserver", "-w"], timeout=60)

    def windows(self, timeout_ms=0):
        """The top-level windows of the running application, as the probe describes them."""
        _, lines = self.probe("app-windows", str(timeout_ms), timeout=timeout_ms / 1000 + 30)
        windows = []
        for line in lines:
            if line.startswith("top-level "):
                fields = dict(item.split("=", 1) for item in line.split()[1:])
                windows.append({key: value if key == "class" else int(value) for key, value in fields.items()})
        return windows


class Application:
    """The first launch: its standard output read on a thread of its own."""

    def __init__(self, wine, *args):
        self.wine = wine
        self.output = []
        self.process = subprocess.Popen(["wine", wine.exe, *args], env=wine.env, cwd=wine.app,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line.rstrip("\n"))

    def said(self, text):
        return any(text in line for line in self.output)

    def tail(self):
        return "\n    ".join(self.output[-15:])

    def wait_first_content(self):
        started = time.monotonic()
        try:
            wait_for(lambda: self.said("first content frame") or self.process.poll() is not None,
                     "the first content frame", timeout=180)
        except Failure as failure:
            raise Failure("%s; the application said:\n    %s" % (failure, self.tail())) from None
        expect(self.said("first content frame"),
               "the application ended (%s) before its first frame:\n    %s" % (self.process.poll(), self.tail()))
        return time.monotonic() - started


class Simulator:
    """tools/pbx-sim on loopback with its SIP server, its TLS servers sending their chain: Windows' chain
    engine under Wine 8 finds a certificate's issuer only among the certificates the server sent, not
    among the authorities the application pins (a real Windows finds them there too)."""

    def __init__(self, root, port=0):
        self.state_dir = os.path.join(root, "sim")
        os.makedirs(self.state_dir)
        self.log = open(os.path.join(root, "sim.log"), "w")
        self.process = subprocess.Popen([os.path.join(SOURCE_DIR, "tools", "pbx-sim", "pbx-sim"), "--port", str(port),
                                         "--send-chain", "--sip-server", "--access-token-length",
                                         str(ACCESS_TOKEN_LENGTH), "--state-dir", self.state_dir],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        ready = os.path.join(self.state_dir, "ready.json")
        wait_for(lambda: os.path.exists(ready) and os.path.getsize(ready) > 0 or self.process.poll() is not None,
                 "the PBX simulator to start", timeout=60)
        expect(self.process.poll() is None, "the PBX simulator ended at its start")
        with open(ready) as f:
            self.ready = json.load(f)
        self.context = ssl.create_default_context(cafile=self.ready["caFile"])

    def get(self, path):
        with urllib.request.urlopen(self.ready["baseUrl"] + path, context=self.context, timeout=30) as answer:
            return json.load(answer)

    def control(self, method, path, body=None):
        """A request to the simulator's controls (/_sim/...): its answer."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.ready["baseUrl"] + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.context, timeout=120) as answer:
            return json.load(answer)

    def devices(self):
        return self.get("/_sim/state").get("devices", [])

    def requests(self):
        return self.get("/_sim/requests")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class SoundServer:
    """A sound server of the stage's own with a silent microphone and a speaker nobody hears. Wine's WASAPI
    plays and records through it (its PulseAudio driver), and the stage listens to what the application
    played on the speaker."""

    def __init__(self, root):
        self.dir = os.path.join(root, "pulse")
        os.makedirs(self.dir)
        self.address = "unix:%s/native" % self.dir
        self.log = open(os.path.join(root, "pulse.log"), "w")
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
             "--load=module-native-protocol-unix socket=%s/native" % self.dir,
             "--load=module-null-sink sink_name=speaker", "--load=module-null-source source_name=microphone"],
            env=dict(os.environ, PULSE_RUNTIME_PATH=self.dir), stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.process.poll() is not None or self._answers(), "the sound server to start", timeout=60)
        expect(self.process.poll() is None, "the sound server ended at its start")

    def env(self):
        return dict(os.environ, PULSE_SERVER=self.address)

    def _answers(self):
        return subprocess.run(["pactl", "info"], env=self.env(), capture_output=True, timeout=30).returncode == 0

    def heard(self, seconds=2):
        """What the speaker played for a while: (loudness as the root mean square of 16-bit samples, the
        frequency its zero crossings give in Hz)."""
        rate = 16000
        recorded = subprocess.run(["timeout", str(seconds), "parec", "--device=speaker.monitor", "--format=s16le",
                                   "--rate=%d" % rate, "--channels=1", "--raw"],
                                  capture_output=True, env=self.env(), timeout=60).stdout
        samples = array.array("h", recorded[:len(recorded) // 2 * 2])
        if len(samples) < rate // 4:
            return 0.0, 0.0
        loudness = (sum(value * value for value in samples) / len(samples)) ** 0.5
        crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
        return loudness, crossings / 2 / (len(samples) / rate)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class Peer:
    """tools/vq-peer: the colleagues of the simulator's directory (202 answers after a ring) on its SIP
    server. Its reports are kept with the moment each arrived."""

    def __init__(self, binary, ready, root):
        args = ["--server", ready["sipUrl"], "--ca", ready["caFile"]]
        for person in ready["peers"]:
            args += ["--user", "%s:%s:%s" % (person["number"], person["password"], person["displayName"])]
        self.lines = []
        self.log = open(os.path.join(root, "peer.log"), "w")
        self.process = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        for person in ready["peers"]:
            self.wait("registered %s" % person["number"], 0, "%s to register" % person["number"])

    def _read(self):
        for line in self.process.stdout:
            self.lines.append((time.monotonic(), line.rstrip("\n")))

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def wait(self, prefix, since, what, timeout=60):
        """The first report beginning with prefix that arrived after the moment since: (moment, words)."""
        def found():
            return next(((at, line.split()) for at, line in list(self.lines) if at > since and line.startswith(prefix)),
                        None)
        try:
            return wait_for(found, what, timeout=timeout)
        except Failure:
            raise Failure("%s; the peer said: %s" % (what, [line for _, line in self.lines[-8:]])) from None

    def stop(self):
        if self.process.poll() is None:
            try:
                self.tell("quit")
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
        self.log.close()


def visible_application_windows(windows):
    return [w for w in windows if not w["host"] and w["visible"] and w["width"] > 1]


def screenshot(wine, path, window):
    """The screen as the user sees it, and whether the window's area holds a drawn page: a page has many
    colours (text, icons, shades), a window that never drew has one or two."""
    subprocess.run([IMPORT, "-window", "root", path], env=wine.env, check=True, timeout=60)
    crop = "%dx%d+%d+%d" % (window["width"], window["height"], window["x"], window["y"])
    colours = subprocess.run([CONVERT, path, "-crop", crop, "+repage", "-format", "%k", "info:"],
                             capture_output=True, text=True, check=True, timeout=60).stdout.strip()
    return int(colours or 0)


def difference_from_linux(render, shot, window, artefacts):
    """The window's area of the Wine screenshot against the same page drawn on Linux at the same size,
    in the same language and theme (vq-render, offscreen): a number for compare_pictures' metric."""
    linux = os.path.join(artefacts, "linux-first-page.png")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([render, "--auth", "out", "--lang", "en", "--theme", "light",
                    "--size", "%dx%d" % WINDOW, "--out", linux], env=env, capture_output=True, timeout=300)
    expect(os.path.isfile(linux), "vq-render drew the first page on Linux (%s)" % linux)
    crop = "%dx%d+%d+%d" % (window["width"], window["height"], window["x"], window["y"])
    soft = []
    for source, name in ((shot, "wine"), (linux, "linux")):
        out = os.path.join(artefacts, "first-page-%s-soft.png" % name)
        extra = ["-crop", crop, "+repage"] if source == shot else []
        subprocess.run([CONVERT, source] + extra + ["-blur", "0x3", out], check=True, timeout=120)
        soft.append(out)
    # compare writes its metric to stderr and exits 1 when the pictures differ at all.
    said = subprocess.run([COMPARE, "-metric", "RMSE"] + soft + ["null:"], capture_output=True, text=True,
                          timeout=120).stderr
    for path in soft:
        os.remove(path)
    match = re.search(r"\(([0-9.e+-]+)\)", said)
    expect(match, "compare gave a metric: %r" % said)
    return float(match.group(1))


def check_first_page(wine, app, artefacts, render=None):
    took = app.wait_first_content()
    print("  first content frame %.1f s after the launch" % took, flush=True)
    # Drawn below with no QSG_RHI_BACKEND: the application chose OpenGL by itself.
    expect("QSG_RHI_BACKEND" not in wine.env, "the stage starts the application as a user does, with no "
           "QSG_RHI_BACKEND")
    windows = wine.windows(60000)
    shown = visible_application_windows(windows)
    expect(len(shown) == 1, "one visible application window, got %r" % windows)
    window = shown[0]
    host = [w for w in windows if w["host"]]
    expect(host and not host[0]["visible"], "the runner's host window stays hidden: %r" % host)
    expect(window["caption"] == 0, "the window has no system caption (one title bar, ours): %r" % window)
    expect((window["width"], window["height"]) == WINDOW, "the first size is 1280 by 800: %r" % window)
    expected = ((SCREEN[0] - WINDOW[0]) // 2, (SCREEN[1] - WINDOW[1]) // 2)
    expect(abs(window["x"] - expected[0]) <= 2 and abs(window["y"] - expected[1]) <= 2,
           "the window is centred at %r: %r" % (expected, window))
    path = os.path.join(artefacts, "wine-first-page.png")
    # The first frame is reported when it is shown; the screen may still lag it by a frame or two.
    colours = wait_for(lambda: (lambda n: n if n > 200 else 0)(screenshot(wine, path, window)),
                       "a drawn page in the window (a screenshot with many colours)", timeout=60)
    print("  screenshot %s: %d colours in the window" % (path, colours), flush=True)
    if render:
        difference = difference_from_linux(render, path, window, artefacts)
        print("  against the page drawn on Linux (linux-first-page.png): difference %.3f" % difference, flush=True)
        expect(difference <= SAME_PAGE, "the first page looks as on Linux: layout, text and icons (difference "
               "%.3f, at most %.2f)" % (difference, SAME_PAGE))


def start_again(wine, app):
    again = Application(wine)
    app.process = again.process
    app.output = again.output
    again.wait_first_content()


def quit_and_start_again(wine, app):
    """Quit from the tray, then the next start, for the checks that follow. Should Quit fail, the process is
    ended by force and started again all the same, so that the later checks do not each report that one
    fault again."""
    try:
        quit_from_tray(wine, app)
    except Exception:
        if app.process.poll() is None:
            app.process.kill()
            app.process.wait(timeout=30)
        try:
            wait_for(lambda: not visible_application_windows(wine.windows()), "the ended instance's windows to go",
                     timeout=60)
            start_again(wine, app)
        except Failure as failure:
            print("  (the start after the failed Quit: %s)" % failure, flush=True)
        raise
    start_again(wine, app)


def check_quit_signed_out(wine, app):
    # Before anyone signed in: Quit from the tray ends the process; the next start comes up as the first did.
    quit_and_start_again(wine, app)


def check_url_scheme(wine, app):
    result = wine.run(["wine", "reg", "query", "HKCU\\Software\\Classes\\velloquin\\shell\\open\\command"],
                      timeout=60)
    expect(result.returncode == 0, "the URL scheme's open command is registered: %s" % result.stdout)
    expect('Velloquin.exe" "%1"' in result.stdout and wine.exe in result.stdout,
           "the open command starts this Velloquin.exe with the link: %s" % result.stdout)


def launch_again(wine, *args):
    code, lines = wine.probe("run", "60000", wine.exe, *args, timeout=90)
    expect(code == 0 and "exit 0" in lines, "a second launch ends with 0: %r" % lines)


def check_later_launch_from_taskbar(wine, app):
    code, _ = wine.probe("app-minimise")
    expect(code == 0, "the application's window could be minimised")
    wait_for(lambda: any(w["iconic"] for w in visible_application_windows(wine.windows())),
             "the window to be minimised", timeout=60)
    launch_again(wine)
    window = wait_for(lambda: next((w for w in visible_application_windows(wine.windows()) if not w["iconic"]),
                                   None), "the window to come back from the taskbar", timeout=60)
    expect((window["width"], window["height"]) == WINDOW, "it comes back at its size: %r" % window)
    expect(app.process.poll() is None, "the first instance still runs")


def click(wine, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=wine.env, check=True, timeout=30)


def click_until(wine, point, done, what, timeout=90, again_after=10):
    """Clicks at point until done() holds, for a click that may safely land twice. On a loaded machine the
    application under Wine has been seen to take its clicks ten seconds and more late; a click is repeated
    only after again_after seconds without its effect, and said."""
    deadline = time.monotonic() + timeout
    while True:
        click(wine, *point)
        try:
            return wait_for(done, what, timeout=max(0.1, min(again_after, deadline - time.monotonic())))
        except Failure:
            if time.monotonic() >= deadline:
                raise
            print("  (no %s %d s after the click: clicking again)" % (what, again_after), flush=True)


def check_title_bar_buttons(wine, app):
    def shown():
        return next(iter(visible_application_windows(wine.windows())), None)

    def title_button(window, button):
        return window["x"] + window["width"] - button[0], window["y"] + button[1]

    window = shown()
    expect(window and not window["zoomed"], "the window is shown at its normal size: %r" % window)
    click(wine, *title_button(window, TITLE_MAXIMISE))
    maximised = wait_for(lambda: (lambda w: w if w and w["zoomed"] else None)(shown()),
                         "the window to maximise from the title bar", timeout=60)
    expect(maximised["width"] >= SCREEN[0] - 8, "maximised, it fills the screen's width: %r" % maximised)
    # Maximised over the whole screen (Wine's desktop keeps no room for its taskbar) the window is also
    # reported full-screen: the button restores it all the same.
    click(wine, *title_button(maximised, TITLE_MAXIMISE))
    restored = wait_for(lambda: (lambda w: w if w and not w["zoomed"] else None)(shown()),
                        "the window to be restored from the title bar", timeout=60)
    expect((restored["width"], restored["height"]) == WINDOW, "restored, it has its size again: %r" % restored)
    # Two clicks on one spot within the system's double-click time (500 ms) are a double click, which the
    # title bar takes for its own toggle: let the time pass, as between a user's two clicks.
    time.sleep(0.6)
    click(wine, *title_button(restored, TITLE_MAXIMISE))
    maximised = wait_for(lambda: (lambda w: w if w and w["zoomed"] else None)(shown()),
                         "the window to maximise again", timeout=60)
    click(wine, *title_button(maximised, TITLE_MINIMISE))
    wait_for(lambda: (lambda w: w and w["iconic"])(shown()), "the window to minimise from the title bar",
             timeout=60)
    launch_again(wine)
    wait_for(lambda: (lambda w: w and not w["iconic"])(shown()), "a later launch to bring it back", timeout=60)


def check_close_to_tray_and_back(wine, app):
    # WM_CLOSE to the host window is the system's close request (the taskbar's Close window): the
    # application decides, and with a tray it hides its window there.
    code, _ = wine.probe("close")
    expect(code == 0, "the close request was sent")
    wait_for(lambda: not visible_application_windows(wine.windows()), "the window to hide to the tray", timeout=60)
    expect(app.process.poll() is None, "closing the window does not end the application")
    launch_again(wine)
    wait_for(lambda: visible_application_windows(wine.windows()), "the window to come back from the tray",
             timeout=60)


def pixel(wine, x, y):
    """The colour at a point of the screen, as (red, green, blue)."""
    path = os.path.join(wine.root, "screen.png")
    subprocess.run([IMPORT, "-window", "root", path], env=wine.env, check=True, timeout=60)
    text = subprocess.run([CONVERT, path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-format",
                           "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"],
                          capture_output=True, text=True, check=True, timeout=60).stdout.split()
    return tuple(int(value) for value in text)


# The settings' Account and, in its section, the column of the "Sign out" button (right under the device
# list, whose length the PBX decides).
SETTINGS_ACCOUNT = (160, 116)
SIGN_OUT_COLUMN = 743


def check_quit_after_sign_out(wine, app):
    # Signed out from the settings, then Quit from the tray: the process ends as well.
    window = shown_window(wine)
    click(wine, window["x"] + RAIL_SETTINGS[0], window["y"] + RAIL_SETTINGS[1])
    click(wine, window["x"] + SETTINGS_ACCOUNT[0], window["y"] + SETTINGS_ACCOUNT[1])
    time.sleep(1)

    def signed_out():
        # The first page's dark side panel.
        return (lambda r, g, b: r < 60 and g < 60 and b < 80)(*pixel(wine, window["x"] + 100, window["y"] + 400))

    for y in range(330, 620, 14):
        if signed_out():
            break
        click(wine, window["x"] + SIGN_OUT_COLUMN, window["y"] + y)
        time.sleep(0.5)
    wait_for(signed_out, "the signed-out first page", timeout=60)
    quit_and_start_again(wine, app)


def credential_targets(wine):
    try:
        _, lines = wine.probe("credentials", timeout=30)
    except subprocess.TimeoutExpired:
        # Seen once on a loaded machine: a probe that Wine never started. The caller's wait asks again.
        print("  (the probe listing the credentials did not answer within 30 s)", flush=True)
        return []
    return [line.split()[1][len("target="):] for line in lines if line.startswith("credential ")]


def check_pairing_link(wine, app, sim):
    # The link a browser would hand over: a later launch gives it to the running instance.
    launch_again(wine, sim.ready["pairingLink"])
    window = wait_for(lambda: next(iter(visible_application_windows(wine.windows())), None),
                      "the window to come forward with the link", timeout=60)
    button = (window["x"] + CONNECT_BUTTON[0], window["y"] + CONNECT_BUTTON[1])
    # The confirmation is up when its button, blue, is where it belongs; nothing is sent before it.
    seen = []
    try:
        wait_for(lambda: filled_blue(seen.append(pixel(wine, *button)) or seen[-1]),
                 "the pairing confirmation with its button", timeout=60)
    except Failure:
        raise Failure("no pairing confirmation: at %r in %r the colour is %r" % (button, window, seen[-1:])) from None
    expect(not sim.devices(), "nothing is paired before the user confirms")
    since = max((r["seq"] for r in sim.requests()), default=0)
    devices = confirm_pairing(wine, sim, button, since)
    expect(devices[0]["platform"] == "windows", "the device says it is Windows: %r" % devices)
    # The token is longer than one entry holds: it is kept in numbered parts beside the entry naming them.
    targets = wait_for(lambda: (lambda ts: ts if {"access_token", "access_token#1", "access_token#2"} <= {
        t.rsplit(".", 1)[-1] for t in ts} else None)([t for t in credential_targets(wine) if "velloquin" in t.lower()]),
        "the session's access token in the Credential Manager, in parts", timeout=120)
    print("  Credential Manager: %s" % ", ".join(sorted(targets)), flush=True)


def filled_blue(colour):
    """Whether a pixel shows an enabled button's filled blue (the pairing confirmation, the notice's
    "I understand", the file details' "Open")."""
    r, g, b = colour
    return b > 150 and r < 100


def confirm_pairing(wine, sim, button, since, timeout=90, again_after=15):
    """Clicks the confirmation's button until the PBX lists this computer. From the click until the
    pairing ends the button is disabled (grey); still blue and no device means that the click has not
    reached the application (on a loaded machine Wine has been seen to hand clicks over ten seconds and
    more late) or that the pairing failed and says why above it: then it is clicked again, and said. A
    late first click and the second both reach the page: the first disables the button."""
    deadline = time.monotonic() + timeout
    press = True
    while True:
        if press:
            click(wine, *button)
        waited = time.monotonic()
        while time.monotonic() < min(deadline, waited + again_after):
            devices = sim.devices()
            if devices:
                return devices
            time.sleep(0.25)
        seen = ["%s %s" % (r["method"], r["path"]) for r in sim.requests() if r["seq"] > since][-12:]
        colour = pixel(wine, *button)
        if time.monotonic() >= deadline:
            raise Failure("timed out waiting for the PBX to list this computer: the button's colour is %r, "
                          "the PBX was asked %r" % (colour, seen))
        press = filled_blue(colour)
        print("  (no device %d s on; the button is %s, the PBX was asked %r)"
              % (again_after, "enabled: clicking again" if press else "disabled %r: waiting" % (colour,), seen),
              flush=True)


def check_session_restored(wine, app, sim):
    before = max((r["seq"] for r in sim.requests()), default=0)
    # Signed in: Quit from the tray ends the process, with its stores closed.
    quit_and_start_again(wine, app)

    # Signed in from the stored session: the next start asks the PBX with the stored token, read back whole
    # from its parts.
    def authorizations():
        return [value for r in sim.requests() if r["seq"] > before
                for key, value in r["headers"].items() if key.lower() == "authorization"]
    sent = wait_for(authorizations, "a request with the stored session", timeout=90)
    expect(all(value.startswith("Bearer ") and len(value) == len("Bearer ") + ACCESS_TOKEN_LENGTH
               for value in sent), "the whole token is sent: lengths %r" % [len(value) for value in sent])


def shown_window(wine):
    return next(iter(visible_application_windows(wine.windows())), None)


def window_of_size(wine, size):
    return next((w for w in visible_application_windows(wine.windows()) if (w["width"], w["height"]) == size), None)


def keep_window(wine, artefacts, name, window, least_colours=50):
    path = os.path.join(artefacts, name)
    colours = wait_for(lambda: (lambda n: n if n > least_colours else 0)(screenshot(wine, path, window)),
                       "a drawn %s (a screenshot with many colours)" % name, timeout=60)
    print("  screenshot %s: %d colours in the window" % (path, colours), flush=True)


def line_ready(wine):
    """Waits until the phone line is ready for calls; returns the main window."""
    window = shown_window(wine)
    expect(window and (window["width"], window["height"]) == WINDOW, "the main window is shown: %r" % window)
    dot = (window["x"] + READY_DOT[0], window["y"] + READY_DOT[1])
    wait_for(lambda: (lambda r, g, b: g > 120 and r < 100 and b < 140)(*pixel(wine, *dot)),
             "the line to be ready for calls (its green dot)", timeout=90)
    return window


def dial(wine, number):
    """Types the number into the phone dock and presses Enter; returns the moment of the key press."""
    window = line_ready(wine)
    click(wine, window["x"] + NUMBER_FIELD[0], window["y"] + NUMBER_FIELD[1])
    subprocess.run(["xdotool", "type", "--delay", "120", number], env=wine.env, check=True, timeout=30)
    pressed = time.monotonic()
    subprocess.run(["xdotool", "key", "Return"], env=wine.env, check=True, timeout=30)
    return pressed


def check_call(wine, peer, sound, artefacts, timings):
    pressed = dial(wine, "202")
    at, words = peer.wait("incoming 202", pressed, "the call to reach 202", timeout=90)
    timings.append(at - pressed)
    print("  first call: %.2f s from Enter to the INVITE at 202" % (at - pressed), flush=True)
    expect(words[2] == "201", "the call comes from this line, 201: %r" % words)
    peer.wait("confirmed 202", at, "202 to answer")
    # Our sound at the other side: its audio packets arrive (once the media's handshake is through) and
    # keep arriving.
    def audio_packets():
        asked = time.monotonic()
        peer.tell("stats 202")
        return int(peer.wait("stats 202", asked, "the peer's media counts")[1][3])

    first = wait_for(audio_packets, "our audio packets to reach 202", timeout=60)
    later = wait_for(lambda: (lambda n: n if n >= first + 25 else None)(audio_packets()),
                     "more of our audio packets at 202", timeout=60)
    print("  audio packets at 202: %d, then %d" % (first, later), flush=True)
    # Its sound at ours: the peer sends a 440 Hz tone, which Wine's WASAPI plays on the stage's speaker.
    heard = []
    wait_for(lambda: (lambda loud, hz: loud > 300 and 400 < hz < 480)(*heard.append(sound.heard()) or heard[-1]),
             "the other side's 440 Hz tone on the speaker", timeout=60)
    print("  heard on the speaker: loudness %.0f at %.0f Hz" % heard[-1], flush=True)
    # A tone from the dock's keypad, as an event and in the sound.
    window = shown_window(wine)
    click(wine, window["x"] + DOCK_KEYPAD[0], window["y"] + DOCK_KEYPAD[1])
    key = (window["x"] + KEYPAD_FIVE[0], window["y"] + KEYPAD_FIVE[1])
    wait_for(lambda: (lambda r, g, b: r < 242 and b > 240)(*pixel(wine, *key)), "the keypad panel", timeout=60)
    pressed = time.monotonic()
    click(wine, *key)
    peer.wait("tone 202 5", pressed, "the tone 5 at 202")
    peer.wait("heard 202 5", pressed, "the tone 5 heard in the sound at 202")
    keep_window(wine, artefacts, "wine-call.png", window)
    subprocess.run(["xdotool", "key", "Escape"], env=wine.env, check=True, timeout=30)


def check_close_during_call(wine, peer, artefacts):
    # The system's close request during a call turns the window into the mini call window, always on top,
    # in the bottom-right corner; when the call ends the window comes back as it was.
    code, _ = wine.probe("close")
    expect(code == 0, "the close request was sent")
    mini = wait_for(lambda: window_of_size(wine, MINI_WINDOW), "the mini call window", timeout=60)
    expect(mini["topmost"] == 1 and mini["caption"] == 0, "the mini window is on top, with no caption: %r" % mini)
    expect(mini["x"] + mini["width"] == SCREEN[0] and SCREEN[1] - 80 <= mini["y"] + mini["height"] <= SCREEN[1],
           "the mini window sits in the bottom-right corner: %r" % mini)
    keep_window(wine, artefacts, "wine-mini-call.png", mini)
    hung_up = time.monotonic()
    peer.tell("hangup 202")
    peer.wait("ended 202", hung_up, "the call to end")
    window = wait_for(lambda: window_of_size(wine, WINDOW), "the main window back after the call", timeout=60)
    expect(window["topmost"] == 0, "the main window is not on top of others: %r" % window)


def check_later_call(wine, peer, timings):
    pressed = dial(wine, "202")
    at, _ = peer.wait("incoming 202", pressed, "the later call to reach 202", timeout=90)
    timings.append(at - pressed)
    print("  later call: %.2f s from Enter to the INVITE (the first call: %.2f s)" % (at - pressed, timings[0]),
          flush=True)
    confirmed, _ = peer.wait("confirmed 202", at, "202 to answer the later call")
    window = shown_window(wine)
    click(wine, window["x"] + DOCK_END[0], window["y"] + DOCK_END[1])
    peer.wait("ended 202", confirmed, "our End call to end the call")


def check_incoming_card(wine, peer, sound, artefacts):
    # A call that rings while the window is not in front (here: minimised) turns it into the incoming card,
    # always on top, in the top-right corner; the card goes when the caller gives up.
    code, _ = wine.probe("app-minimise")
    expect(code == 0, "the application's window could be minimised")
    wait_for(lambda: (lambda w: w and w["iconic"])(shown_window(wine)), "the window to be minimised", timeout=60)
    # Wine leaves a minimised window the foreground when nothing else is open: another program takes it
    # (as the user's work would), and the card must leave it there.
    print("  the foreground with the window minimised: %r" % foreground(wine), flush=True)
    notepad = subprocess.Popen(["wine", "notepad"], env=wine.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: foreground(wine)["class"] == "Notepad", "another program in front", timeout=60)
        card_without_focus(wine, peer, sound, artefacts)
    finally:
        notepad.kill()
        wine.run(["wine", "taskkill", "/F", "/IM", "notepad.exe"], timeout=60)


def card_without_focus(wine, peer, sound, artefacts):
    peer.tell("call 203 201")
    card = wait_for(lambda: window_of_size(wine, INCOMING_CARD), "the incoming card", timeout=60)
    expect(card["topmost"] == 1 and card["caption"] == 0 and not card["iconic"],
           "the card is shown on top, with no caption: %r" % card)
    # Shown without taking the focus: the other program keeps the foreground.
    front = foreground(wine)
    print("  the foreground with the card up: %r" % front, flush=True)
    expect(not card["foreground"] and front["class"] == "Notepad", "the card left the foreground alone: %r" % front)
    # The ring plays through the media framework the call's sound takes, on the chosen speaker.
    check_ring_heard(sound.env())
    expect(card["x"] + card["width"] == SCREEN[0] and card["y"] <= 80,
           "the card sits in the top-right corner: %r" % card)
    keep_window(wine, artefacts, "wine-incoming-card.png", card)
    gave_up = time.monotonic()
    peer.tell("hangup 203")
    peer.wait("ended 203", gave_up, "the caller to give up")
    wait_for(lambda: not window_of_size(wine, INCOMING_CARD), "the card to go", timeout=60)
    launch_again(wine)
    window = wait_for(lambda: (lambda w: w if w and not w["iconic"] else None)(shown_window(wine)),
                      "a later launch to bring the window back", timeout=60)
    expect((window["width"], window["height"]) == WINDOW and window["topmost"] == 0,
           "the window is back at its size, not on top: %r" % window)


# The shell link's property-store block (signature 0xA0000009) and the format id of the
# System.AppUserModel properties, {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, as they lie in the file.
PROPERTY_STORE_BLOCK = bytes.fromhex("090000a0")
APP_USER_MODEL_FORMAT = bytes.fromhex("55284c9f799f394ba8d0e1d42de1d5f3")


def check_notice_shortcut(wine):
    # Windows shows a toast only for an application id that a Start-menu shortcut carries; the call's
    # notice (shown with the incoming card) made the shortcut first. Wine has no toast platform, so the
    # toast itself is not checked here: its service fails to start and the call rings through the card.
    pattern = os.path.join(wine.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming", "Microsoft",
                           "Windows", "Start Menu", "Programs", "Velloquin.lnk")
    link = wait_for(lambda: next(iter(glob.glob(pattern)), None), "the Start-menu shortcut Velloquin.lnk", timeout=60)
    data = open(link, "rb").read()
    target = "Velloquin.exe".encode("utf-16-le")
    expect(target in data or b"Velloquin.exe" in data, "the shortcut starts Velloquin.exe")
    block = data.find(PROPERTY_STORE_BLOCK)
    if block < 0:
        # Wine 8.0's shell link takes the application id through its property store and saves the link
        # without it: the id is checked where the shell keeps it, on Windows.
        print("  %s: %d bytes, no property-store block (Wine's shell link does not save one)"
              % (os.path.basename(link), len(data)), flush=True)
        return
    store = data[block:]
    expect(APP_USER_MODEL_FORMAT in store, "the shortcut's properties include the application-id set")
    expect("Velloquin".encode("utf-16-le") in store[store.find(APP_USER_MODEL_FORMAT):],
           "the shortcut carries the application id Velloquin")


def check_launch_at_sign_in(wine):
    # The settings' switch writes and removes the start-up registration under the current user's key.
    run_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"

    def registered():
        return "Velloquin" in wine.run(["wine", "reg", "query", run_key], timeout=60).stdout

    window = shown_window(wine)
    click(wine, window["x"] + RAIL_SETTINGS[0], window["y"] + RAIL_SETTINGS[1])
    general = (window["x"] + SETTINGS_GENERAL[0], window["y"] + SETTINGS_GENERAL[1])
    wait_for(lambda: pixel(wine, *general) != (255, 255, 255) and (click(wine, *general) or True),
             "the settings page", timeout=60)
    switch = (window["x"] + LAUNCH_SWITCH[0], window["y"] + LAUNCH_SWITCH[1])
    # The switch, off: a grey knob on a light track.
    wait_for(lambda: (lambda r, g, b: 100 < r < 200 and abs(r - b) < 40)(*pixel(wine, switch[0] - 10, switch[1])),
             "the start-up switch, off", timeout=60)
    expect(not registered(), "nothing starts at sign-in before the user asks")
    click(wine, *switch)
    wait_for(registered, "the start-up registration", timeout=60)
    value = wine.run(["wine", "reg", "query", run_key, "/v", "Velloquin"], timeout=60).stdout
    expect('"%s" --background' % wine.exe in value, "it starts this Velloquin.exe in the background: %s" % value)
    click(wine, *switch)
    wait_for(lambda: not registered(), "the registration to go when switched off", timeout=60)


def check_open_downloaded_file(wine, artefacts):
    # Wine's fresh prefix maps no program to ".txt" (Windows maps Notepad): the stage maps a command that
    # writes down the path it was given, so that the shell's hand-over is seen.
    opened = os.path.join(wine.env["WINEPREFIX"], "drive_c", "opened.txt")
    for key, value in (("HKCR\\.txt", "velloquintest.txt"),
                       ("HKCR\\velloquintest.txt\\shell\\open\\command", "C:\\windows\\system32\\cmd.exe /c echo %1> C:\\opened.txt")):
        added = wine.run(["wine", "reg", "add", key, "/ve", "/d", value, "/f"], timeout=60)
        expect(added.returncode == 0, "the stage's file type could not be written: %s" % added.stdout)
    window = shown_window(wine)
    click(wine, window["x"] + RAIL_FILES[0], window["y"] + RAIL_FILES[1])
    understood = (window["x"] + NOTICE_UNDERSTOOD[0], window["y"] + NOTICE_UNDERSTOOD[1])
    wait_for(lambda: filled_blue(pixel(wine, *understood)), "the collaboration notice", timeout=60)
    # The notice gone, the list is where the row is looked for: a click on the row's place before then (or
    # clicks handed over late in a row) has opened the folder drawn there, and the one inside it.
    click_until(wine, understood, lambda: not filled_blue(pixel(wine, *understood)),
                "the collaboration notice to close", timeout=60)
    row = (window["x"] + NOTES_ROW[0], window["y"] + NOTES_ROW[1])
    open_button = (window["x"] + DETAILS_OPEN[0], window["y"] + DETAILS_OPEN[1])
    # The file's row, then its details with their blue "Open"; the row is clicked again only after 10 s
    # without them.
    click_until(wine, row, lambda: filled_blue(pixel(wine, *open_button)), "the details of notes.txt", timeout=60)
    downloads = os.path.join(wine.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local", "Velloquin",
                             "cache", "collab-downloads", "*", "*")
    try:
        path = click_until(wine, open_button,
                           lambda: os.path.exists(opened) and open(opened, errors="replace").read().strip(),
                           "the shell to open the downloaded file", timeout=120, again_after=30)
    except Failure as failure:
        # Which half did not happen: the download, or the shell's hand-over.
        raise Failure("%s; downloaded then: %r" % (failure, sorted(glob.glob(downloads)))) from None
    print("  opened: %s" % path, flush=True)
    expect(path.lower().endswith("\\notes.txt"), "the downloaded notes.txt was opened: %r" % path)
    unix = os.path.join(wine.env["WINEPREFIX"], "drive_c", *path[3:].split("\\"))
    expect(os.path.getsize(unix) == 19, "the whole file was downloaded: %d bytes" % os.path.getsize(unix))
    # Wine keeps no alternate data streams: the mark becomes a file of its own beside the download.
    with open(unix + ":Zone.Identifier") as mark:
        text = mark.read()
    expect("[ZoneTransfer]" in text and "ZoneId=3" in text, "the download is marked as from the internet: %r" % text)
    keep_window(wine, artefacts, "wine-files.png", window)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deploy", required=True, help="the deployed folder (tools/windows/build-app)")
    parser.add_argument("--probe-dir", required=True, help="the runner's build folder, with probe.exe")
    parser.add_argument("--peer", required=True, help="tools/vq-peer, built for this host")
    parser.add_argument("--render", help="vq-render, built for this host: the first page is compared with it")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.deploy, "Velloquin.exe")):
        print("no deployed Windows application at %s: skipped" % options.deploy)
        return SKIPPED
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="vq-wine-app.")
    artefacts = os.path.dirname(os.path.abspath(options.deploy))
    sound = SoundServer(root)
    wine = AppWine(options.deploy, options.probe_dir, root)
    wine.env["PULSE_SERVER"] = sound.address
    app = None
    sim = None
    peer = None
    timings = []
    counts = CallCounts()
    checks = [
        ("Quit from the tray ends the process (signed out)", lambda w: check_quit_signed_out(w, app)),
        ("the URL scheme under the current user's key", lambda w: check_url_scheme(w, app)),
        ("a later launch brings the window back from the taskbar", lambda w: check_later_launch_from_taskbar(w, app)),
        ("closing hides to the tray, a later launch brings it back", lambda w: check_close_to_tray_and_back(w, app)),
        ("a pairing link handed over by a later launch pairs over pinned TLS", lambda w: check_pairing_link(w, app, sim)),
        ("Quit from the tray ends the process (signed in); the next start is signed in from the Credential "
         "Manager", lambda w: check_session_restored(w, app, sim)),
        ("a call to 202 with sound both ways and a tone from the keypad",
         lambda w: (line_ready(w), counts.start(w), check_call(w, peer, sound, artefacts, timings))),
        ("closing the window during a call gives the mini call window",
         lambda w: (check_close_during_call(w, peer, artefacts), counts.ended(w, "the first call"))),
        ("a later call, ended from the dock",
         lambda w: (check_later_call(w, peer, timings), counts.ended(w, "the later call"))),
        ("a call ringing behind other windows gives the incoming card, and the ring is heard",
         lambda w: (check_incoming_card(w, peer, sound, artefacts), counts.ended(w, "the unanswered call"))),
        ("after three calls the process holds the handles and threads it held before the first",
         lambda w: counts.check()),
        ("the notices' Start-menu shortcut (its application id where the shell keeps it)", check_notice_shortcut),
        ("the settings' start-up switch writes the current user's Run value", check_launch_at_sign_in),
        ("the settings' test sound is heard", lambda w: check_test_sound(w, shown_window(w), sound.env())),
        ("a downloaded file is marked and opened by the shell", lambda w: check_open_downloaded_file(w, artefacts)),
        ("a file chosen in the system's file dialog is attached in a conversation and uploaded",
         lambda w: check_attach_through_file_dialog(w, shown_window(w), sim, pixel)),
        ("Quit from the tray ends the process after sign-out", lambda w: check_quit_after_sign_out(w, app)),
        ("the title bar maximises, restores and minimises the window", lambda w: check_title_bar_buttons(w, app)),
    ]
    passed = failed = 0
    try:
        wine.start()
        sim = Simulator(root)
        peer = Peer(options.peer, sim.ready, root)
        print("prefix ready after %.1f s" % (time.monotonic() - started), flush=True)
        app = Application(wine)
        try:
            check_first_page(wine, app, artefacts, options.render)
            passed += 1
            print("PASS the first page, drawn in the application's own window", flush=True)
        except Exception as error:
            failed += 1
            print("FAIL the first page: %s" % error, flush=True)
            if not isinstance(error, Failure):
                traceback.print_exc()
            checks = []  # the others need the window
        def keep_screen(failures):
            shot = os.path.join(artefacts, "wine-failed-%d.png" % failures)
            if subprocess.run([IMPORT, "-window", "root", shot], env=wine.env, timeout=60).returncode == 0:
                print("  the screen then: %s" % shot, flush=True)
            said = [line for line in app.output[-400:] if "GnuTLS" not in line and "fixme:" not in line]
            print("  the application said last:\n    %s" % "\n    ".join(said[-12:]), flush=True)

        more_passed, more_failed = run_checks(wine, checks, keep_screen)
        passed += more_passed
        failed += more_failed
    finally:
        wine.stop()
        if peer:
            peer.stop()
        if sim:
            sim.stop()
        sound.stop()
        if app and app.process.poll() is None:
            app.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    print("stage took %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
