"""Checks of the deployed Windows application under Wine that wine_app_stage.py runs besides its own: Quit
from the tray (the process must end, not linger without a window), what holds the foreground while a
compact window appears, the ring heard on the stage's sound server, a file attached in a conversation
through the system's file dialog, and the process's handles and threads before and after calls.

The tray menu is opened the way the shell does it: the probe sends the icon's callback message (a right
click's context-menu request) to Qt's tray window, and the menu's last entry, "Quit Velloquin", is clicked.
"""

import array
import hashlib
import os
import subprocess
import time

from wine_stage import Failure, expect, wait_for

# How long the process may take to end after the menu took Quit: the window and the stores close, then the
# process ends. A generous cap, as for every wait here: the check is that Quit ends the process, and the
# time it took is printed (under a second as a rule; a Quit signed in just after pairing has taken more
# than 5 s on a loaded machine).
QUIT_LIMIT = 30.0
# In the signed-in window of 1280 by 800 (from its top-left corner): the rail's Settings, the settings'
# "Sound and devices" and, in that section, "Play a test sound".
RAIL_SETTINGS = (42, 700)
SETTINGS_SOUND = (160, 158)
TEST_SOUND_BUTTON = (900, 403)


def click(wine, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=wine.env, check=True, timeout=30)


def foreground(wine):
    """The foreground window as the probe sees it: {"class": ..., "application": 0 or 1, "process": ...}."""
    _, lines = wine.probe("foreground")
    line = next((line for line in lines if line.startswith("foreground ")), "foreground class= application=0")
    fields = dict(item.split("=", 1) for item in line.split()[1:])
    fields["application"] = int(fields.get("application", "0"))
    return fields


def open_tray_menu(wine, point):
    """Opens the tray icon's menu at the point; returns the menu's window."""
    # The icon is made once the first page is on the screen: until then the probe finds no tray window.
    wait_for(lambda: wine.probe("tray-menu", str(point[0]), str(point[1]))[0] == 0, "the tray icon", timeout=60)
    return placed_menu(wine)


def shown_menu(wine):
    return next((w for w in wine.windows() if w["visible"] and "Popup" in w["class"]), None)


def placed_menu(wine):
    """The open menu's window once two looks in a row find it at the same place and size: a loaded machine
    has been seen to show it first elsewhere, and a click at the first place then hit no entry."""
    seen = [None]

    def settled():
        menu = shown_menu(wine)
        before, seen[0] = seen[0], menu
        return menu if menu and before == menu else None

    return wait_for(settled, "the tray menu", timeout=60)


def quit_entry(menu):
    """Where the menu's last entry, "Quit Velloquin", is: at its bottom edge."""
    return menu["x"] + menu["width"] // 2, menu["y"] + menu["height"] - 12


def quit_from_tray(wine, app, point=(1880, 1060)):
    """Chooses Quit in the tray menu and expects Velloquin.exe to end within QUIT_LIMIT seconds of the menu
    taking the click (the menu closes as it takes it). On a loaded machine Wine has handed the menu its click
    more than ten seconds late: while the process runs and the menu is still open 10 s after a click, the
    entry is clicked again, and that is said."""
    menu = open_tray_menu(wine, point)
    entry = quit_entry(menu)

    first = clicked = time.monotonic()
    click(wine, *entry)
    # The menu took the click after the last look that still saw it open began.
    taken = first
    while app.process.poll() is None:
        look = time.monotonic()
        if not shown_menu(wine):
            break
        taken = look
        if look - first >= 90:
            raise Failure("the tray menu is still open 90 s after clicking Quit, the process runs (the menu at %r, "
                          "clicked at %r)" % ((menu["x"], menu["y"], menu["width"], menu["height"]), entry))
        if look - clicked >= 10:
            menu = placed_menu(wine)
            entry = quit_entry(menu)
            print("  (the tray menu is still open 10 s after the click: clicking Quit again, the menu at %r)"
                  % ((menu["x"], menu["y"], menu["width"], menu["height"]),), flush=True)
            click(wine, *entry)
            clicked = time.monotonic()
        time.sleep(0.2)
    try:
        code = app.process.wait(timeout=max(0.1, taken + QUIT_LIMIT - time.monotonic()))
    except subprocess.TimeoutExpired:
        left = [w for w in wine.windows() if w["visible"]]
        raise Failure("Velloquin.exe still runs %.0f s after the tray menu took Quit (visible windows: %r)"
                      % (QUIT_LIMIT, left)) from None
    print("  Quit from the tray: the process ended %.2f s after the menu took the click (%.2f s after the "
          "first click), exit code %d" % (time.monotonic() - taken, time.monotonic() - first, code), flush=True)
    expect(code == 0, "Velloquin.exe ended with exit code 0 after Quit, not %d" % code)


def tone_heard(env, seconds=3.5, rate=16000):
    """What the stage's speaker played for a while, looking at its loud parts only (a ring is mostly
    silence): (seconds of sound, its loudness as the root mean square of 16-bit samples, the frequency its
    zero crossings give in Hz)."""
    recorded = subprocess.run(["timeout", str(seconds), "parec", "--device=speaker.monitor", "--format=s16le",
                               "--rate=%d" % rate, "--channels=1", "--raw"],
                              capture_output=True, env=env, timeout=60).stdout
    samples = array.array("h", recorded[:len(recorded) // 2 * 2])
    frame = rate // 50
    loud = []
    for start in range(0, len(samples) - frame + 1, frame):
        part = samples[start:start + frame]
        if (sum(value * value for value in part) / frame) ** 0.5 > 500:
            loud.append(part)
    if not loud:
        return 0.0, 0.0, 0.0
    count = sum(len(part) for part in loud)
    loudness = (sum(value * value for part in loud for value in part) / count) ** 0.5
    crossings = sum(1 for part in loud for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
    return count / rate, loudness, crossings / 2 / (count / rate)


def check_ring_heard(sound_env):
    """The ring (two bursts of 440 and 480 Hz in each 3-second cycle) reaches the stage's sound server."""
    heard = []
    wait_for(lambda: (lambda took, loud, hz: took >= 0.3 and loud > 1000 and 400 < hz < 520)(
        *heard.append(tone_heard(sound_env)) or heard[-1]), "the ring on the speaker", timeout=60)
    took, loud, hz = heard[-1]
    print("  the ring on the speaker: %.1f s of tone, loudness %.0f at %.0f Hz" % (took, loud, hz), flush=True)


def check_test_sound(wine, window, sound_env):
    """The settings' "Play a test sound" is heard on the stage's sound server (one ring cycle)."""
    click(wine, window["x"] + RAIL_SETTINGS[0], window["y"] + RAIL_SETTINGS[1])
    click(wine, window["x"] + SETTINGS_SOUND[0], window["y"] + SETTINGS_SOUND[1])
    button = (window["x"] + TEST_SOUND_BUTTON[0], window["y"] + TEST_SOUND_BUTTON[1])
    heard = []

    # The section reads the sound devices first; the button is clicked again until the sound is heard. The
    # sound plays one 3-s cycle: each listen lasts two, so that a late start is heard whole.
    def played():
        click(wine, *button)
        heard.append(tone_heard(sound_env, seconds=6.5))
        took, loud, hz = heard[-1]
        return took >= 0.3 and loud > 1000 and 400 < hz < 520

    wait_for(played, "the test sound on the speaker", timeout=90)
    took, loud, hz = heard[-1]
    print("  the test sound on the speaker: %.1f s of tone, loudness %.0f at %.0f Hz" % (took, loud, hz), flush=True)


# In the signed-in window of 1280 by 800: the rail's Conversations, the list's first conversation, the
# composer's paperclip and, in the "Add attachment" sheet it opens, "File"; a point of the conversation
# that the sheet's shade darkens.
RAIL_CONVERSATIONS = (42, 75)
FIRST_CONVERSATION = (250, 225)
PAPERCLIP = (444, 740)
SHEET_FILE = (505, 395)
SHADED = (1000, 250)


def documents_of(wine):
    """The Windows user's Documents folder in the prefix: (Unix path, Windows path)."""
    users = os.path.join(wine.env["WINEPREFIX"], "drive_c", "users")
    user = next(name for name in sorted(os.listdir(users)) if name != "Public")
    folder = os.path.join(users, user, "Documents")
    os.makedirs(folder, exist_ok=True)
    return folder, "C:\\users\\%s\\Documents" % user


def check_attach_through_file_dialog(wine, window, sim, pixel):
    """In a conversation, the paperclip's File opens the system's file dialog; the path pasted into its
    file name field and Open make the file the composer's attachment, uploaded to the PBX whole. pixel(wine,
    x, y) gives a point's colour."""
    folder, windows_folder = documents_of(wine)
    name = "offer-wine.txt"
    content = ("An offer chosen through the Windows dialog, %s.\n" % time.strftime("%H:%M:%S")).encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)
    at = lambda point: (window["x"] + point[0], window["y"] + point[1])  # noqa: E731
    click(wine, *at(RAIL_CONVERSATIONS))
    unshaded = pixel(wine, *at(SHADED))

    # The first conversation, then the paperclip, until the sheet shades the conversation.
    def sheet_up():
        return sum(pixel(wine, *at(SHADED))) < sum(unshaded) - 60

    def open_sheet():
        if sheet_up():
            return True
        click(wine, *at(FIRST_CONVERSATION))
        time.sleep(0.5)
        click(wine, *at(PAPERCLIP))
        return wait_for(sheet_up, "the attachment sheet", timeout=10)

    wait_for(lambda: _quietly(open_sheet), "the attachment sheet over a conversation", timeout=90)
    click(wine, *at(SHEET_FILE))
    # The probe reads a backslash and "u" as the start of a UTF-16 unit: backslashes go as units of their own.
    path = (windows_folder + "\\" + name).replace("\\", "\\u005c")
    code, lines = wine.probe("file-dialog", "60000", path, timeout=90)
    print("  the file dialog: %s" % "; ".join(line for line in lines if not line.startswith("control ")),
          flush=True)
    expect(code == 0 and "answered" in lines, "the system's file dialog took the path: %r" % lines)
    # It opened in the documents folder: its list shows the file put there (not the program's folder,
    # the working folder of a start from a shortcut).
    expect("item " + name in lines, "the dialog opened in the documents folder, showing %s: %r" % (name, lines))
    digest = hashlib.sha256(content).hexdigest()
    done = wait_for(lambda: next((c for c in sim.control("GET", "/_sim/files/state").get("completions", [])
                                  if c["name"] == name), None), "the attachment's upload to the PBX", timeout=90)
    expect(done["sha256"] == digest, "the whole file was uploaded: %r" % done)
    print("  uploaded: %s (%d bytes, sha256 %s...)" % (name, len(content), digest[:12]), flush=True)


def _quietly(step):
    try:
        return step()
    except Failure:
        return False


def process_counts(wine):
    """The application process's open handles and threads as the probe reads them: (handles, threads,
    the threads' names)."""
    code, lines = wine.probe("counts")
    line = next((line for line in lines if line.startswith("counts ")), None)
    expect(code == 0 and line, "the probe read the process's counts: %r" % lines)
    fields = {key: int(value) for key, value in (item.split("=", 1) for item in line.split()[1:])}
    names = [line.split(" name=", 1)[1] if " name=" in line else "" for line in lines if line.startswith("thread ")]
    return fields["handles"], fields["threads"], names


class CallCounts:
    """The process's handles and threads before the first call and after each call ends: a call gives
    back its media (its threads, their handles, its sockets). Measured under Wine 8: 142 handles and 11
    threads before the first call; at a call's end 153-156 and 19-20 (GLib's pool threads of the media,
    Wine's sound driver thread), after an unanswered one 143 and 12; after each, the same 142 and 11
    again, so no tolerance is allowed."""

    # How long after a call's end its media may take to be gone. Measured: 1-1.5 s after most calls; after
    # the first, Wine's sound driver thread (winepulse_mainloop, with 3 handles) stays 18-22 s.
    SETTLE = 45

    def __init__(self):
        self.before = None
        self.after = []

    def start(self, wine):
        handles, threads, self.names = process_counts(wine)
        self.before = (handles, threads)
        print("  before the first call: %d handles, %d threads" % self.before, flush=True)

    def ended(self, wine, call):
        """After a call: waits until the counts are back to those before the first call (or SETTLE
        seconds pass); records and prints them, with the names of the threads besides those before."""
        expect(self.before is not None, "the counts before the first call were read")
        started = time.monotonic()
        seen = [process_counts(wine)]

        def back():
            seen.append(process_counts(wine))
            return seen[-1][0] <= self.before[0] and seen[-1][1] <= self.before[1]

        try:
            wait_for(back, "the counts back", timeout=self.SETTLE)
        except Failure:
            pass
        self.after.append((call, seen[-1][:2]))
        last = seen[-2] if len(seen) > 1 else seen[-1]
        print("  after %s: at its end %d handles, %d threads (besides those before: %s); %.1f s later %d and %d "
              "(the reading before: %d and %d, %s)"
              % (call, seen[0][0], seen[0][1], self._extra(seen[0][2]), time.monotonic() - started, seen[-1][0],
                 seen[-1][1], last[0], last[1], self._extra(last[2])), flush=True)

    def _extra(self, names):
        extra = list(names)
        for name in self.names:
            if name in extra:
                extra.remove(name)
        return ", ".join(name or "(unnamed)" for name in extra) or "none"

    def check(self):
        expect(self.before is not None and self.after, "calls were counted")
        summary = ", ".join("%s %d/%d" % (call, h, t) for call, (h, t) in self.after)
        print("  handles/threads: before %d/%d; %s" % (self.before + (summary,)), flush=True)
        for call, (handles, threads) in self.after:
            expect(handles <= self.before[0] and threads <= self.before[1],
                   "after %s the process holds %d handles and %d threads, %d and %d before the first call"
                   % (call, handles, threads, self.before[0], self.before[1]))
