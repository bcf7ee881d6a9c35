#!/usr/bin/env python3
"""The Windows installer and the update loop under Wine, as one test.

Installs version N of the Windows edition with its installer (Velloquin-setup.exe, tools/windows/installer)
silently into a fresh Wine prefix on a private Xvfb display and starts it; a second installer started
meanwhile refuses. N pairs with tools/pbx-sim, whose update host offers, one after the other: the next
version N+1 signed with another key, N+1 cut short by the server, a downgrade (an older version under a
higher build number), and N+1 as released (signed with the simulator's test key). The three bad offers
leave N running and its files untouched, each with its reason on the screen. The good one is downloaded
during a call to 202 (tools/vq-peer), verified and held (another process can neither write nor delete the
held installer from then until it starts), waits for the call to end, counts down 8 seconds, starts the
installer with the updater's arguments and ends N; the installer replaces the files and starts N+1,
which comes up signed in and reports N+1. Last, the uninstaller removes what the installer installed and
leaves the user's data.

N+1 is the same deployed folder with a higher version stamped into Velloquin.exe's version resource (the
application reads its version and build number from there, and the installer takes its own from it),
packed by the same installer script. The application of a test build (build-app --test-updates) looks for
its updates at https://127.0.0.1:20443 and trusts the simulator's test key; so the stage runs in a network
namespace of its own, with a loopback nobody else uses, and the simulator listens on that port there.
The simulator's authority is added to the prefix's trusted roots: the update host is verified like any
HTTPS server.

Every wait follows what the user sees (the offer's and the dialog's filled buttons, the rail entry turning to
the danger colour, the download's progress bar), the simulator's request log, a file, a process's end or a
state the probe reports, with a generous cap. Screenshots go beside the deployed folder (wine-update-*.png).
Exits 77 (skipped) without a deployed test build. Ends with "N passed, N failed".
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import version_stamp  # noqa: E402
from wine_app_stage import (CONVERT, IMPORT, RAIL_SETTINGS, READY_DOT, SETTINGS_GENERAL,  # noqa: E402
                            SOURCE_DIR, WINDOW, AppWine, Application, Peer, Simulator, SoundServer,
                            check_pairing_link, click, dial, keep_window, pixel, shown_window)
from wine_stage import Failure, expect, run_checks, wait_for, windows_path  # noqa: E402

SKIPPED = 77
UPDATE_PORT = 20443
UPDATE_HOST = "https://127.0.0.1:%d" % UPDATE_PORT
BUILD_INSTALLER = os.path.join(SOURCE_DIR, "tools", "windows", "installer", "build-installer")
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velloquin"
UPDATER_ARGUMENTS = ["/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"]
# Windows' ERROR_SHARING_VIOLATION.
SHARING_VIOLATION = 32
COUNTDOWN_SECONDS = 8
# In the signed-in window of 1280 by 800: where the nudge card lies (96 from the content's left and the
# window's bottom), where the update dialog lies (in the middle), as (x, y, width, height), and the rail's
# update entry (directly above Settings, present while an update is pending).
NUDGE_REGION = (96, 540, 345, 170)
DIALOG_REGION = (340, 120, 600, 560)
RAIL_UPDATE = (42, 634)
RAIL_REGION = (8, 600, 68, 72)


def file_digests(folder):
    """Every file under folder: relative path to SHA-256."""
    digests = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                digests[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digests


def in_own_network():
    """Runs this stage again inside a network namespace of its own (loopback only), unless it is there."""
    if os.environ.get("VQ_UPDATE_STAGE_NETNS") == "1":
        return None
    command = ["unshare", "--net"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    command += ["--", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', sys.executable,
                os.path.abspath(__file__), *sys.argv[1:]]
    return subprocess.run(command, env=dict(os.environ, VQ_UPDATE_STAGE_NETNS="1")).returncode


class Stage:
    """What the checks share: the prefix, the simulator, the peer, the running application."""

    def __init__(self, options, root, artefacts):
        self.options = options
        self.root = root
        self.artefacts = artefacts
        self.wine = None
        self.sim = None
        self.peer = None
        self.sound = None
        self.app = None
        self.installed = None  # the installation folder, a Unix path
        self.data_dir = None  # the application's own folder under %LOCALAPPDATA%
        self.start_menu = None
        self.version = version_stamp.read(os.path.join(options.deploy, "Velloquin.exe"))
        numbers = self.version[0]
        self.next_numbers = (numbers[0], numbers[1], numbers[2] + 1, numbers[3] + 1)
        self.next_text = "%d.%d.%d" % self.next_numbers[:3]
        self.next_installer = os.path.join(root, "next", "Velloquin-setup.exe")
        self.measures = {}

    # Paths -------------------------------------------------------------------------------------------

    def windows_folder(self, variable):
        result = self.wine.run(["wine", "cmd", "/c", "echo", "%" + variable + "%"], timeout=60)
        value = result.stdout.strip().splitlines()[-1].strip()
        expect(value[1:3] == ":\\", "%%%s%% is %r" % (variable, value))
        return value

    def unix(self, path):
        """The Unix path of a path on the prefix's C: drive."""
        expect(path[:3].upper() == "C:\\", "not on C: %r" % path)
        return os.path.join(self.wine.env["WINEPREFIX"], "drive_c", *path[3:].split("\\"))

    # The simulator's update host ---------------------------------------------------------------------

    def offer(self, version, build, installer, sign="test", fault=None):
        """The feed offers one item: version and build, the installer file, signed as asked."""
        self.sim.control("DELETE", "/_sim/updates")
        self.sim.control("POST", "/_sim/updates/item",
                         {"build": build, "version": version, "installerFile": installer, "sign": sign,
                          "notes": {"en": "- Faster start\n- Fixes", "pl": "- Szybszy start\n- Poprawki"}})
        if fault:
            self.sim.control("POST", "/_sim/updates/installer", dict(fault, times=100))

    # The application ---------------------------------------------------------------------------------

    def start_application(self):
        self.app = Application(self.wine)
        self.app.wait_first_content()
        return self.app

    def untouched(self, before):
        expect(self.app.process.poll() is None, "N still runs")
        after = file_digests(self.installed)
        changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        expect(not changed, "the installation is untouched, but these changed: %r" % changed[:10])

    def screenshot(self, name):
        window = shown_window(self.wine)
        expect(window, "a window to photograph")
        keep_window(self.wine, self.artefacts, name, window)
        return window


# The checks ----------------------------------------------------------------------------------------------


def check_installers_made(stage):
    """The installer of N (made by build-app) and one of N+1, made here from the same folder."""
    numbers, text = stage.version
    print("  N is %s (build %d); N+1 is %s (build %d)" % (text, numbers[3], stage.next_text, stage.next_numbers[3]),
          flush=True)
    expect(os.path.isfile(stage.options.installer), "the installer of N exists: %s" % stage.options.installer)
    stage.measures["installer"] = os.path.getsize(stage.options.installer)
    print("  installer of N: %.1f MB" % (stage.measures["installer"] / 1e6), flush=True)
    folder = os.path.join(stage.root, "next", "Velloquin")
    shutil.copytree(stage.options.deploy, folder)
    version_stamp.stamp(os.path.join(folder, "Velloquin.exe"), stage.next_numbers, stage.next_text)
    made = subprocess.run([sys.executable, BUILD_INSTALLER, "--app", folder, "--out", stage.next_installer, "--fast"],
                          capture_output=True, text=True, timeout=900)
    expect(made.returncode == 0, "the installer of N+1 could not be made: %s" % made.stderr[-2000:])
    print("  " + made.stdout.strip(), flush=True)
    _, lines = stage.wine.probe("resources", windows_path(stage.next_installer), timeout=60)
    expect("version FileVersion=%s" % stage.next_text in lines, "the installer of N+1 says it is %s: %r"
           % (stage.next_text, lines))


def check_silent_install(stage):
    wine = stage.wine
    _, lines = wine.probe("resources", windows_path(stage.options.installer), timeout=60)
    expect("version ProductVersion=%s" % stage.version[1] in lines and "version ProductName=Velloquin" in lines,
           "the installer's properties name Velloquin %s: %r" % (stage.version[1], lines))
    local = stage.windows_folder("LOCALAPPDATA")
    stage.installed = stage.unix(local + "\\Programs\\Velloquin")
    stage.data_dir = stage.unix(local + "\\Velloquin")
    stage.start_menu = stage.unix(stage.windows_folder("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs")
    began = time.monotonic()
    # fixme+shell: Wine says when a shell link's property store is written to (it keeps nothing of it).
    result = wine.run(["wine", stage.options.installer, *UPDATER_ARGUMENTS], timeout=600,
                      env=dict(wine.env, WINEDEBUG="-all,fixme+shell"))
    stage.measures["install"] = time.monotonic() - began
    print("  silent install: %.1f s, exit %d" % (stage.measures["install"], result.returncode), flush=True)
    expect(result.returncode == 0, "the installer ends with 0: %d %s" % (result.returncode, result.stderr[-1000:]))
    deployed = file_digests(stage.options.deploy)
    installed = file_digests(stage.installed)
    expect(set(installed) == set(deployed) | {"Uninstall Velloquin.exe"},
           "the installation holds the deployed folder and the uninstaller: %r"
           % sorted(set(installed) ^ (set(deployed) | {"Uninstall Velloquin.exe"}))[:10])
    expect(all(installed[name] == digest for name, digest in deployed.items()), "every file as deployed")
    entry = wine.run(["wine", "reg", "query", UNINSTALL_KEY], timeout=60).stdout
    for expected in ("DisplayVersion    REG_SZ    %s" % stage.version[1],
                     '"%s\\Uninstall Velloquin.exe"' % (local + "\\Programs\\Velloquin")):
        expect(expected in entry, "the uninstall entry under the current user's key says %r: %s" % (expected, entry))
    shortcut = os.path.join(stage.start_menu, "Velloquin.lnk")
    expect(os.path.isfile(shortcut), "the Start-menu shortcut exists")
    with open(shortcut, "rb") as f:
        link = f.read()
    expect("Programs\\Velloquin\\Velloquin.exe".encode("utf-16-le") in link
           or b"Programs\\Velloquin\\Velloquin.exe" in link, "the shortcut starts the installed Velloquin.exe")
    # The app id goes into the shortcut's property store: Wine 8 accepts the value and stores nothing, so
    # what can be seen here is that it was handed over and committed.
    expect("propertystore_SetValue" in result.stderr and "propertystore_Commit" in result.stderr,
           "the installer sets the shortcut's app id through its property store")


def check_start(stage):
    wine = stage.wine
    # The first offer is on the feed when N starts: N+1 signed with a key that is not the release key.
    stage.offer(stage.next_text, stage.next_numbers[3], stage.next_installer, sign="other")
    local = stage.windows_folder("LOCALAPPDATA")
    wine.set_application(stage.installed, local + "\\Programs\\Velloquin\\Velloquin.exe")
    app = stage.start_application()
    expect(app.said("running version %s build %d" % (stage.version[1], stage.version[0][3])),
           "N reports its version: %s" % app.tail())


def check_second_installer(stage):
    # An update's installer waits while Velloquin runs (it does not touch a file before it has ended): it
    # holds the installers' mutex meanwhile, and a second installer refuses at once with exit code 2.
    # Until the first holds the mutex, a second one may take it first (and, N running, end with 3
    # without touching anything) while the first refuses: then the first is started again.
    before = file_digests(stage.installed)
    codes = []
    first = [None]

    def refused():
        if first[0] is None or first[0].poll() is not None:
            if first[0] is not None:
                codes.append("first %d" % first[0].returncode)
            first[0] = subprocess.Popen(["wine", stage.options.installer, *UPDATER_ARGUMENTS, "/VELLOQUINUPDATE=1"],
                                        env=stage.wine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        second = stage.wine.run(["wine", stage.options.installer, *UPDATER_ARGUMENTS], timeout=300)
        codes.append("second %d" % second.returncode)
        return second.returncode == 2 and first[0].poll() is None
    try:
        wait_for(refused, "a second installer to refuse while the first waits", timeout=300)
        print("  installers ended with %s" % ", ".join(codes), flush=True)
    finally:
        if first[0] is not None:
            first[0].kill()
            first[0].wait(timeout=60)
    stage.untouched(before)


def check_pairing(stage):
    check_pairing_link(stage.wine, stage.app, stage.sim)
    wait_for(lambda: (lambda w: w and (w["width"], w["height"]) == WINDOW)(shown_window(stage.wine)),
             "the signed-in window", timeout=90)


def region_pixels(stage, window, region):
    """The screen's pixels within region (x, y, width, height in the window) as RGB rows."""
    path = os.path.join(stage.root, "region.png")
    subprocess.run([IMPORT, "-window", "root", path], env=stage.wine.env, check=True, timeout=60)
    x0, y0 = window["x"] + region[0], window["y"] + region[1]
    raw = subprocess.run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (region[2], region[3], x0, y0), "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=60).stdout
    return [[tuple(raw[i:i + 3]) for i in range(row * region[2] * 3, (row + 1) * region[2] * 3, 3)]
            for row in range(len(raw) // (region[2] * 3))]


def accent_spot(stage, window, region):
    """The middle of the largest filled accent-blue area (a primary button) within region, in screen
    coordinates; None when there is none."""
    rows = [[x for x, (r, g, b) in enumerate(row) if b > 170 and r < 110 and g < 170 and b - r > 90]
            for row in region_pixels(stage, window, region)]
    # A filled button is a band of rows each with many blue pixels; an icon's strokes have few.
    band, best = [], []
    for y, xs in enumerate(rows + [[]]):
        if len(xs) >= 24:
            band.append(y)
            continue
        if len(band) > len(best):
            best = band
        band = []
    if len(best) < 12:
        return None
    xs = sorted(x for y in best for x in rows[y])
    return window["x"] + region[0] + xs[len(xs) // 2], window["y"] + region[1] + best[len(best) // 2]


def shows_failure(stage, window):
    """Whether the update flow shows a failure: the rail's update entry turns to the danger colour (an
    outline and the alert icon; the update dialog, when open, says the reason beside it)."""
    red = sum(1 for row in region_pixels(stage, window, RAIL_REGION) for (r, g, b) in row
              if r > 100 and g < 60 and b < 70)
    return red >= 20


def progress_bar(stage, window):
    """Whether the update dialog shows its download's progress: a thin, wide accent-blue bar."""
    rows = [sum(1 for (r, g, b) in row if b > 170 and r < 110 and g < 170 and b - r > 90)
            for row in region_pixels(stage, window, DIALOG_REGION)]
    return sum(1 for count in rows if count >= 300) >= 2


def dialog_open(stage, window):
    """Whether the update dialog is up: its filled primary button."""
    return accent_spot(stage, window, DIALOG_REGION) is not None


def click_primary(stage, region, what, timeout=60):
    """Clicks the filled button in region once it stands still (a dialog grows into place as it opens)."""
    window = shown_window(stage.wine)
    expect(window, "a window to click in")
    seen = [None]

    def settled():
        spot = accent_spot(stage, window, region)
        still = spot is not None and spot == seen[0]
        seen[0] = spot
        return spot if still else None
    spot = wait_for(settled, what, timeout=timeout)
    click(stage.wine, *spot)
    return spot


def click_primary_until(stage, region, what, done, what_done, timeout=180, again_after=30):
    """click_primary, then waits for done(). Under load the application under Wine has been seen to take a
    click late, or not at all; when done() has not come again_after seconds later and the same button
    still stands where it was, the click is repeated (and said). For a button that a second click cannot
    harm while it is still shown."""
    spot = click_primary(stage, region, what)
    window = shown_window(stage.wine)
    deadline = time.monotonic() + timeout
    while True:
        try:
            return wait_for(done, what_done, timeout=max(0.1, min(again_after, deadline - time.monotonic())))
        except Failure:
            if time.monotonic() >= deadline:
                raise
            if accent_spot(stage, window, region) != spot:
                continue
            print("  (no %s %d s after the click on %s: clicking again)" % (what_done, again_after, what),
                  flush=True)
            click(stage.wine, *spot)


def last_request(stage):
    return max((r["seq"] for r in stage.sim.requests()), default=0)


def served(stage, since, suffix):
    return [r for r in stage.sim.requests() if r["seq"] > since and r["path"].endswith(suffix)]


def refused(stage, name, since, asked_for, screenshot, before):
    """N took the offer to its refusal: the failure on the screen, N running, nothing of it kept or changed."""
    wait_for(lambda: served(stage, since, asked_for), "N to fetch %s for the %s" % (asked_for, name), timeout=180)
    window = shown_window(stage.wine)
    held = os.path.join(stage.data_dir, "updates", "Velloquin-setup.exe")
    wait_for(lambda: shows_failure(stage, window) and not os.path.exists(held),
             "the %s to be refused on the screen, nothing kept" % name, timeout=180)
    stage.screenshot(screenshot)
    stage.untouched(before)


def check_wrong_signature(stage):
    # The offer was on the feed when N started: the nudge card offers it, its button opens the update
    # dialog, whose button downloads it.
    before = file_digests(stage.installed)
    click_primary(stage, NUDGE_REGION, "the nudge card offering N+1", timeout=180)
    wait_for(lambda: dialog_open(stage, shown_window(stage.wine)), "the update dialog", timeout=60)
    stage.screenshot("wine-update-offer.png")
    since = last_request(stage)
    click_primary_until(stage, DIALOG_REGION, "the update dialog's button", lambda: served(stage, since, "-x64.exe"),
                        "N to fetch -x64.exe")
    refused(stage, "wrong signature", since, "-x64.exe", "wine-update-rejected-signature.png", before)


def retry(stage):
    """The dialog's Try again: a new check, and a download when it finds the offer."""
    since = last_request(stage)
    click_primary(stage, DIALOG_REGION, "the update dialog's Try again")
    return since


def check_truncated(stage):
    before = file_digests(stage.installed)
    size = os.path.getsize(stage.next_installer)
    stage.offer(stage.next_text, stage.next_numbers[3], stage.next_installer, fault={"cutAfter": size // 2})
    since = retry(stage)
    refused(stage, "truncated installer", since, "-x64.exe", "wine-update-rejected-truncated.png", before)


def check_downgrade(stage):
    # An older version under a higher build number, properly signed: the feed is refused as unusable
    # (every unusable feed is worded as a failed check), and nothing is downloaded.
    before = file_digests(stage.installed)
    numbers = stage.version[0]
    older = "%d.%d.%d" % (numbers[0], numbers[1] - 1, 9) if numbers[1] else "%d.0.0" % max(numbers[0] - 1, 0)
    stage.offer(older, stage.next_numbers[3] + 1, stage.options.installer)
    since = retry(stage)
    refused(stage, "downgrade", since, "/appcast.xml", "wine-update-rejected-downgrade.png", before)
    expect(not served(stage, since, "-x64.exe"), "nothing of the downgrade was downloaded")


def check_update(stage):
    wine = stage.wine
    stage.offer(stage.next_text, stage.next_numbers[3], stage.next_installer)
    # The dialog goes (Escape), a call to 202 comes up, and the dialog comes back from the rail.
    window = shown_window(wine)
    subprocess.run(["xdotool", "key", "Escape"], env=wine.env, check=True, timeout=30)
    wait_for(lambda: not dialog_open(stage, window), "the update dialog to close", timeout=60)
    pressed = dial(wine, "202")
    at, _ = stage.peer.wait("incoming 202", pressed, "the call to reach 202", timeout=90)
    stage.peer.wait("confirmed 202", at, "202 to answer")
    click(wine, window["x"] + RAIL_UPDATE[0], window["y"] + RAIL_UPDATE[1])
    wait_for(lambda: dialog_open(stage, window), "the update dialog from the rail", timeout=60)
    since = retry(stage)
    wait_for(lambda: served(stage, since, "-x64.exe"), "N to download N+1", timeout=180)
    held = os.path.join(stage.data_dir, "updates", "Velloquin-setup.exe")
    held_windows = stage.windows_folder("LOCALAPPDATA") + "\\Velloquin\\updates\\Velloquin-setup.exe"
    refusal = "tamper write=%d delete=%d" % (SHARING_VIOLATION, SHARING_VIOLATION)

    def tampered():
        _, lines = wine.probe("tamper", held_windows, timeout=60)
        return lines

    # Verified and held: the whole file, which no other process may write to or delete. (It is held
    # from before its verification; held while the call lasts is what a user's wait sees.)
    wait_for(lambda: os.path.exists(held) and os.path.getsize(held) == os.path.getsize(stage.next_installer)
             and refusal in tampered(), "N+1's installer downloaded and held", timeout=300)
    # Verified, the dialog says the update waits for the call: its progress bar gone.
    wait_for(lambda: not progress_bar(stage, window), "the dialog to say the update waits for the call", timeout=120)
    lines = tampered()
    expect(refusal in lines, "verified, the installer stays held: %r" % lines)
    stage.screenshot("wine-update-waiting-for-call.png")
    expect(stage.app.process.poll() is None, "N runs on while the call lasts")
    subprocess.run(["xdotool", "key", "Escape"], env=wine.env, check=True, timeout=30)
    hung_up = time.monotonic()
    stage.peer.tell("hangup 202")
    stage.peer.wait("ended 202", hung_up, "the call to end")
    # The countdown card (its Restart now button) in the nudge card's place.
    wait_for(lambda: accent_spot(stage, window, NUDGE_REGION), "the countdown after the call", timeout=60)
    counted = time.monotonic()
    lines = tampered()
    expect(refusal in lines, "during the countdown the installer stays held: %r" % lines)
    keep_window(wine, stage.artefacts, "wine-update-countdown.png", window)
    try:
        wait_for(lambda: stage.app.process.poll() is not None, "N to start the installer and end", timeout=180)
    except Failure:
        processes = subprocess.run(["ps", "-eo", "pid,ppid,stat,etime,args"], capture_output=True, text=True).stdout
        wine_processes = [line for line in processes.splitlines() if ".exe" in line.lower()]
        print("  processes:\n    " + "\n    ".join(wine_processes), flush=True)
        print("  windows: %r" % wine.windows(0), flush=True)
        raise
    ended = time.monotonic()
    expect(stage.app.process.returncode == 0, "N ended with 0: %s" % stage.app.process.returncode)
    print("  N ended %.1f s after the call (the countdown seen %.1f s after it)" % (ended - hung_up, counted - hung_up),
          flush=True)
    expect(ended - hung_up >= COUNTDOWN_SECONDS - 1, "the countdown took its 8 seconds: %.1f s" % (ended - hung_up))
    stage.measures["call end to N's end"] = "%.1f s" % (ended - hung_up)
    exe = os.path.join(stage.installed, "Velloquin.exe")
    def in_place():
        try:
            return version_stamp.read(exe)[1] == stage.next_text
        except (OSError, ValueError):  # not there yet, or being written
            return False
    wait_for(in_place, "the installer to put N+1 in place", timeout=300)
    placed = time.monotonic()
    windows = wait_for(lambda: [w for w in wine.windows(2000) if not w["host"] and w["visible"] and w["width"] > 1],
                       "N+1's window", timeout=300)
    first = time.monotonic()
    # "Install now" is the countdown's end, when N starts the installer and ends.
    stage.measures["install now (N's end) to N+1's first window"] = "%.1f s" % (first - ended)
    print("  N+1 in place %.1f s and its window %.1f s after N's end: %r" % (placed - ended, first - ended, windows),
          flush=True)


def check_next_version(stage):
    wine = stage.wine
    window = wait_for(lambda: (lambda w: w if w and (w["width"], w["height"]) == WINDOW else None)(shown_window(wine)),
                      "N+1's main window", timeout=120)
    # Signed in from the stored session: its line ready for calls (the dot turns green).
    dot = (window["x"] + READY_DOT[0], window["y"] + READY_DOT[1])
    wait_for(lambda: (lambda r, g, b: g > 120 and r < 100 and b < 140)(*pixel(wine, *dot)),
             "N+1's line to be ready for calls", timeout=120)
    keep_window(wine, stage.artefacts, "wine-update-next-version.png", window)
    folder = os.path.join(stage.root, "next", "Velloquin")
    expected = file_digests(folder)
    installed = file_digests(stage.installed)
    changed = sorted(n for n in expected if installed.get(n) != expected[n])
    expect(not changed, "the installation is N+1's folder: %r differ" % changed[:10])
    entry = wine.run(["wine", "reg", "query", UNINSTALL_KEY, "/v", "DisplayVersion"], timeout=60).stdout
    expect(stage.next_text in entry, "the uninstall entry says %s: %s" % (stage.next_text, entry))
    # N+1 reports its version: started again as the user would, it says so, and it is still signed in.
    wine.run(["wine", "taskkill", "/F", "/IM", "Velloquin.exe"], timeout=60)
    wait_for(lambda: not [w for w in wine.windows(0) if not w["host"]], "N+1 to end", timeout=60)
    app = stage.start_application()
    expect(app.said("running version %s build %d" % (stage.next_text, stage.next_numbers[3])),
           "N+1 reports %s: %s" % (stage.next_text, app.tail()))
    window = wait_for(lambda: (lambda w: w if w and (w["width"], w["height"]) == WINDOW else None)(shown_window(wine)),
                      "N+1 signed in", timeout=120)
    # Its settings name the version to the user (the update row: "Velloquin <version>").
    dot = (window["x"] + READY_DOT[0], window["y"] + READY_DOT[1])
    wait_for(lambda: (lambda r, g, b: g > 120 and r < 100 and b < 140)(*pixel(wine, *dot)),
             "N+1's line to be ready for calls", timeout=120)
    general = (window["x"] + SETTINGS_GENERAL[0], window["y"] + SETTINGS_GENERAL[1])
    wait_for(lambda: pixel(wine, *general) != (255, 255, 255)
             or click(wine, window["x"] + RAIL_SETTINGS[0], window["y"] + RAIL_SETTINGS[1]), "N+1's settings",
             timeout=60)
    # The General page holds the update row (its entry turns highlighted when chosen).
    unchosen = pixel(wine, *general)
    click(wine, *general)
    wait_for(lambda: pixel(wine, *general) != unchosen, "the General page", timeout=60)
    keep_window(wine, stage.artefacts, "wine-update-next-settings.png", window)


def check_uninstall(stage):
    wine = stage.wine
    wine.run(["wine", "taskkill", "/F", "/IM", "Velloquin.exe"], timeout=60)
    wait_for(lambda: stage.app.process.poll() is not None, "Velloquin to end", timeout=60)
    url_scheme = "HKCU\\Software\\Classes\\velloquin"
    expect(wine.run(["wine", "reg", "query", url_scheme], timeout=60).returncode == 0,
           "the application registered its URL scheme")
    local = stage.windows_folder("LOCALAPPDATA")
    # As the list of installed programs starts it: by its quiet uninstall command.
    wine.run(["wine", local + "\\Programs\\Velloquin\\Uninstall Velloquin.exe", "/S"], timeout=300)
    wait_for(lambda: not os.path.exists(stage.installed), "the installation folder to go", timeout=300)
    expect(wine.run(["wine", "reg", "query", UNINSTALL_KEY], timeout=60).returncode != 0, "the uninstall entry is gone")
    expect(not os.path.exists(os.path.join(stage.start_menu, "Velloquin.lnk")), "the shortcut is gone")
    expect(wine.run(["wine", "reg", "query", url_scheme], timeout=60).returncode != 0,
           "the URL scheme of this copy is gone")
    expect(os.path.isdir(stage.data_dir) and os.listdir(stage.data_dir), "the user's data stays: %s" % stage.data_dir)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deploy", required=True, help="the deployed folder (tools/windows/build-app)")
    parser.add_argument("--installer", required=True, help="its installer, Velloquin-setup.exe")
    parser.add_argument("--probe-dir", required=True, help="the runner's build folder, with probe.exe")
    parser.add_argument("--peer", required=True, help="tools/vq-peer, built for this host")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.deploy, "Velloquin.exe")):
        print("no deployed Windows application at %s: skipped" % options.deploy)
        return SKIPPED
    with open(os.path.join(options.deploy, "data", "app.dll"), "rb") as f:
        if UPDATE_HOST.encode("utf-16-le") not in f.read():
            print("the deployed application is not a test build (build-app --test-updates): skipped")
            return SKIPPED
    code = in_own_network()
    if code is not None:
        return code
    return run(options)


def run(options):
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="vq-wine-update.")
    artefacts = os.path.dirname(os.path.abspath(options.deploy))
    stage = Stage(options, root, artefacts)
    checks = [
        ("the installers of N and N+1", check_installers_made),
        ("a silent install of N, per user, with its shortcut and uninstall entry", check_silent_install),
        ("N starts from its installation and reports N", check_start),
        ("a second installer refuses while one runs", check_second_installer),
        ("N pairs with the PBX", check_pairing),
        ("an installer signed with another key is refused, N untouched", check_wrong_signature),
        ("a truncated installer is refused, N untouched", check_truncated),
        ("a downgrade is refused, N untouched", check_downgrade),
        ("the update to N+1 waits for the call, counts down, installs and starts N+1", check_update),
        ("N+1 runs, signed in, and reports N+1", check_next_version),
        ("the uninstaller removes what was installed and keeps the user's data", check_uninstall),
    ]
    passed = failed = 0
    try:
        stage.sound = SoundServer(root)
        stage.wine = AppWine(None, options.probe_dir, root)
        stage.wine.env["PULSE_SERVER"] = stage.sound.address
        # Qt's messages (the update flow's phases among them) on standard error, not the debugger's output.
        stage.wine.env["QT_FORCE_STDERR_LOGGING"] = "1"
        stage.wine.start()
        stage.sim = Simulator(root, port=UPDATE_PORT)
        code, lines = stage.wine.probe("trust-root", windows_path(stage.sim.ready["caFile"]), timeout=60)
        expect(code == 0 and "trusted" in lines, "the simulator's authority could not be trusted: %r" % lines)
        stage.peer = Peer(options.peer, stage.sim.ready, root)
        print("prefix ready after %.1f s" % (time.monotonic() - started), flush=True)

        def keep_screen(failures):
            shot = os.path.join(artefacts, "wine-update-failed.png")
            if subprocess.run([IMPORT, "-window", "root", shot], env=stage.wine.env, timeout=60).returncode == 0:
                print("  the screen then: %s" % shot, flush=True)
            if stage.app:
                said = [l for l in stage.app.output[-400:] if "GnuTLS" not in l and "fixme:" not in l]
                print("  the application said last:\n    %s" % "\n    ".join(said[-15:]), flush=True)

        # A failed check ends the run: the later ones build on it.
        passed, failed = run_checks(stage, checks, keep_screen, stop_at_failure=True)
    finally:
        if stage.wine:
            stage.wine.stop()
        if stage.peer:
            stage.peer.stop()
        if stage.sim:
            stage.sim.stop()
        if stage.sound:
            stage.sound.stop()
        if stage.app and stage.app.process.poll() is None:
            stage.app.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    for name, value in stage.measures.items():
        print("measured %s: %s" % (name, value))
    print("stage took %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
