"""Checks of the deployed Windows application under Wine that wine_app_stage.py runs besides its own: Quit
from the tray (the process must end, not linger without a window) and what holds the foreground while a
compact window appears.

The tray menu is opened the way the shell does it: the probe sends the icon's callback message (a right
click's context-menu request) to Qt's tray window, and the menu's last entry, "Quit Velloquin", is clicked.
"""

import subprocess
import time

from wine_stage import Failure, expect, wait_for

# How long the process may take to end after Quit: the window and the stores close, then the process ends.
QUIT_LIMIT = 5.0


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
    subprocess.run(["xdotool", "mousemove", str(menu["x"] + menu["width"] // 2),
                    str(menu["y"] + menu["height"] - 12), "click", "1"], env=wine.env, check=True, timeout=30)
    try:
        code = app.process.wait(timeout=QUIT_LIMIT)
    except subprocess.TimeoutExpired:
        left = [w for w in wine.windows() if w["visible"]]
        raise Failure("Velloquin.exe still runs %.0f s after Quit from the tray (visible windows: %r)"
                      % (QUIT_LIMIT, left)) from None
    took = time.monotonic() - clicked
    print("  Quit from the tray: the process ended %.2f s after the click, exit code %d" % (took, code), flush=True)
    expect(code == 0, "Velloquin.exe ended with exit code 0 after Quit, not %d" % code)
