"""Checks of the deployed Windows application under Wine that wine_app_stage.py runs besides its own: Quit
from the tray (the process must end, not linger without a window), what holds the foreground while a
compact window appears, and the ring heard on the stage's sound server.

The tray menu is opened the way the shell does it: the probe sends the icon's callback message (a right
click's context-menu request) to Qt's tray window, and the menu's last entry, "Quit Velloquin", is clicked.
"""

import array
import subprocess
import time

from wine_stage import Failure, expect, wait_for

# How long the process may take to end after Quit: the window and the stores close, then the process ends.
QUIT_LIMIT = 5.0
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
    return wait_for(lambda: next((w for w in wine.windows() if w["visible"] and "Popup" in w["class"]), None),
                    "the tray menu", timeout=60)


def quit_from_tray(wine, app, point=(1880, 1060)):
    """Chooses Quit in the tray menu and expects Velloquin.exe to end within QUIT_LIMIT seconds."""
    menu = open_tray_menu(wine, point)
    clicked = time.monotonic()
    # The last entry, at the menu's bottom edge.
    click(wine, menu["x"] + menu["width"] // 2, menu["y"] + menu["height"] - 12)
    try:
        code = app.process.wait(timeout=QUIT_LIMIT)
    except subprocess.TimeoutExpired:
        left = [w for w in wine.windows() if w["visible"]]
        raise Failure("Velloquin.exe still runs %.0f s after Quit from the tray (visible windows: %r)"
                      % (QUIT_LIMIT, left)) from None
    took = time.monotonic() - clicked
    print("  Quit from the tray: the process ended %.2f s after the click, exit code %d" % (took, code), flush=True)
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
