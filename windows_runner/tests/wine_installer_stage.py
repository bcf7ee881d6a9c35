#!/usr/bin/env python3
"""The Windows installer run by a user, under Wine, as one test.

Runs Velloquin-setup.exe (tools/windows/installer) without arguments in a fresh Wine prefix on a private
Xvfb display and follows its wizard with the installer probe (installer_probe.exe), which reads each
page's controls and clicks its buttons: the first page names the folder it installs into
(%LOCALAPPDATA%\\Programs\\Velloquin), Install copies the files there, and the last page's "Start
Velloquin", checked, starts the installed application on Finish. A second run in Polish (a Windows whose
language is Polish: the installer speaks it) offers the folder of the installation there is, and with
"Uruchom Velloquin" cleared it ends without starting anything. Last, the uninstaller removes the
installation. The silent runs the updater makes are the update stage's (wine_update_stage.py).

Every wait follows the wizard's pages, a process or a file, with a generous cap. A failed check ends the
run (the later ones build on it); a screenshot of the screen then goes beside the installer
(wine-installer-failed.png). Exits 77 (skipped) without an installer. Ends with "N passed, N failed".
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_app_stage import IMPORT, AppWine  # noqa: E402
from wine_stage import Failure, expect, run_checks, wait_for  # noqa: E402

SKIPPED = 77
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velloquin"
# The wizard's caption says which installer it is, in either language.
CAPTION = "Velloquin"


def escaped(text):
    """The text as the probe's arguments carry it: outside ASCII as \\uXXXX."""
    return "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in text)


class Stage:
    def __init__(self, options, root):
        self.options = options
        self.root = root
        self.wine = None
        self.installer = None
        self.measures = {}

    def probe(self, *args, timeout=60, env=None):
        command = ["wine", self.probe_exe, *args]
        result = self.wine.run(command, timeout=timeout, env=env)
        return result.returncode, result.stdout.splitlines()

    def page(self, env=None, timeout_ms=60000):
        """The wizard's controls now: a list of dicts (class, id, visible, enabled, checked, text)."""
        code, lines = self.probe("dialog", str(timeout_ms), CAPTION, timeout=timeout_ms / 1000 + 60, env=env)
        expect(code == 0, "the installer's wizard did not appear: %r" % lines)
        controls = []
        for line in lines:
            if line.startswith("control "):
                head, text = line.split(" text=", 1)
                fields = dict(item.split("=", 1) for item in head.split()[1:])
                fields["text"] = text.replace("\\n", "\n")
                controls.append(fields)
        return controls

    def wait_page(self, what, shown, env=None, timeout=180):
        """Waits until shown(controls) holds for the wizard's visible controls; returns them."""
        seen = []

        def arrived():
            controls = [c for c in self.page(env) if c["visible"] == "1"]
            seen[:] = controls
            return controls if shown(controls) else None
        try:
            return wait_for(arrived, what, timeout=timeout)
        except Failure:
            raise Failure("timed out waiting for %s; the wizard showed: %r"
                          % (what, [c["text"] for c in seen if c["text"]])) from None

    def click(self, label, env=None):
        code, lines = self.probe("click", "60000", CAPTION, escaped(label), timeout=120, env=env)
        expect(code == 0 and "clicked" in lines, "the wizard's %s could not be clicked: %r" % (label, lines))

    def screenshot(self, name):
        """The screen as it is, beside the installer."""
        shot = os.path.join(os.path.dirname(os.path.abspath(self.options.installer)), name)
        subprocess.run([IMPORT, "-window", "root", shot], env=self.wine.env, timeout=60)

    def windows_folder(self, variable):
        result = self.wine.run(["wine", "cmd", "/c", "echo", "%" + variable + "%"], timeout=60)
        value = result.stdout.strip().splitlines()[-1].strip()
        expect(value[1:3] == ":\\", "%%%s%% is %r" % (variable, value))
        return value

    def unix(self, path):
        return os.path.join(self.wine.env["WINEPREFIX"], "drive_c", *path[3:].split("\\"))

    def velloquin_processes(self):
        """The ids of the Velloquin.exe processes of this prefix, with the path each was started from."""
        found = {}
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read().split(b"\0")
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environment = f.read().split(b"\0")
            except OSError:
                continue
            prefix = ("WINEPREFIX=" + self.wine.env["WINEPREFIX"]).encode()
            if prefix in environment and command and command[0].lower().endswith(b"velloquin.exe"):
                found[int(pid)] = command[0].decode(errors="replace")
        return found

    def end_velloquin(self):
        for pid in self.velloquin_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for(lambda: not self.velloquin_processes(), "Velloquin to end", timeout=60)


def button(controls, label):
    return next((c for c in controls if c["class"].lower() == "button" and c["text"].replace("&", "") == label),
                None)


def edit_text(controls):
    return next((c["text"] for c in controls if c["class"].lower() == "edit"), None)


def wizard(stage, env=None):
    """Starts the installer as a user does, with no arguments."""
    stage.installer = subprocess.Popen(["wine", stage.options.installer], env=env or stage.wine.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def check_english_install(stage):
    local = stage.windows_folder("LOCALAPPDATA")
    folder = local + "\\Programs\\Velloquin"
    stage.installed = stage.unix(folder)
    began = time.monotonic()
    wizard(stage)
    # The first page: where it installs, said before anything is copied.
    controls = stage.wait_page("the page naming the folder", lambda c: button(c, "Install") and edit_text(c))
    expect(edit_text(controls) == folder, "the page names the folder %s: %r" % (folder, edit_text(controls)))
    expect(any("without administrator rights" in c["text"] for c in controls),
           "the page says it installs for this user alone: %r" % [c["text"] for c in controls])
    expect(not os.path.exists(stage.installed), "nothing is installed before Install")
    stage.screenshot("wine-installer-folder.png")
    stage.click("Install")
    # The last page: installed, where, and Start Velloquin offered, checked.
    controls = stage.wait_page("the last page", lambda c: button(c, "Finish") and button(c, "Start Velloquin"))
    start = button(controls, "Start Velloquin")
    expect(start["checked"] == "1", "Start Velloquin is checked: %r" % start)
    expect(any(folder in c["text"] for c in controls),
           "the last page says where Velloquin was installed: %r" % [c["text"] for c in controls])
    expect(os.path.isfile(os.path.join(stage.installed, "Velloquin.exe")), "Velloquin.exe is installed there")
    expect(not stage.velloquin_processes(), "nothing runs before Finish")
    stage.screenshot("wine-installer-finish.png")
    stage.click("Finish")
    wait_for(lambda: stage.installer.poll() is not None, "the installer to end", timeout=120)
    expect(stage.installer.returncode == 0, "the installer ends with 0: %d" % stage.installer.returncode)
    stage.measures["interactive install"] = "%.1f s" % (time.monotonic() - began)
    # Finish started the installed Velloquin: its window comes up, its process runs from the folder.
    code, lines = stage.wine.probe("window", "120000", timeout=180)
    expect(code == 0 and any(line.startswith("window ") for line in lines),
           "Velloquin's window appears after Finish: %r" % lines)
    started = list(stage.velloquin_processes().values())
    expect(any(path.lower() == (folder + "\\Velloquin.exe").lower() for path in started),
           "the Velloquin running is the installed one: %r" % started)
    stage.end_velloquin()


def check_polish_reinstall(stage):
    # A Windows in Polish: the locale the installer's process runs in, made for this run.
    locales = os.path.join(stage.root, "locale")
    os.makedirs(locales)
    made = subprocess.run(["localedef", "-i", "pl_PL", "-f", "UTF-8", os.path.join(locales, "pl_PL.UTF-8")],
                          capture_output=True, text=True, timeout=120)
    expect(made.returncode in (0, 1) and os.path.isdir(os.path.join(locales, "pl_PL.UTF-8")),
           "the Polish locale could not be made: %s" % made.stderr[-500:])
    polish = dict(stage.wine.env, LOCPATH=locales, LC_ALL="pl_PL.UTF-8", LANG="pl_PL.UTF-8")
    folder = stage.windows_folder("LOCALAPPDATA") + "\\Programs\\Velloquin"
    wizard(stage, env=polish)
    controls = stage.wait_page("the Polish page naming the folder",
                               lambda c: button(c, "Zainstaluj") and edit_text(c), env=polish)
    # (NSIS ends a folder it read from the registry with a backslash.)
    expect(edit_text(controls).rstrip("\\") == folder, "the folder of the installation there is: %r"
           % edit_text(controls))
    stage.screenshot("wine-installer-folder-pl.png")
    expect(any("bez uprawnień administratora" in c["text"] for c in controls),
           "the page says in Polish that it installs for this user alone: %r" % [c["text"] for c in controls])
    stage.click("Zainstaluj", env=polish)
    controls = stage.wait_page("the Polish last page",
                               lambda c: button(c, "Zakończ") and button(c, "Uruchom Velloquin"), env=polish)
    expect(button(controls, "Uruchom Velloquin")["checked"] == "1", "Uruchom Velloquin is checked")
    expect(any("Velloquin został zainstalowany w folderze " + folder in c["text"] for c in controls),
           "the last page says in Polish where: %r" % [c["text"] for c in controls])
    stage.screenshot("wine-installer-finish-pl.png")
    # Cleared, Finish starts nothing.
    stage.click("Uruchom Velloquin", env=polish)
    stage.wait_page("Uruchom Velloquin cleared",
                    lambda c: button(c, "Uruchom Velloquin") and button(c, "Uruchom Velloquin")["checked"] == "0",
                    env=polish, timeout=60)
    stage.click("Zakończ", env=polish)
    wait_for(lambda: stage.installer.poll() is not None, "the installer to end", timeout=120)
    expect(stage.installer.returncode == 0, "the installer ends with 0: %d" % stage.installer.returncode)
    expect(not stage.velloquin_processes(), "with Uruchom Velloquin cleared nothing was started")


def check_uninstall(stage):
    wine = stage.wine
    wine.run(["wine", stage.windows_folder("LOCALAPPDATA") + "\\Programs\\Velloquin\\Uninstall Velloquin.exe", "/S"],
             timeout=300)
    wait_for(lambda: not os.path.exists(stage.installed), "the installation folder to go", timeout=300)
    expect(wine.run(["wine", "reg", "query", UNINSTALL_KEY], timeout=60).returncode != 0, "the uninstall entry is gone")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True, help="Velloquin-setup.exe (tools/windows/installer)")
    parser.add_argument("--probe-dir", required=True, help="the runner's build folder, with installer_probe.exe")
    options = parser.parse_args()
    if not os.path.isfile(options.installer):
        print("no Windows installer at %s: skipped" % options.installer)
        return SKIPPED
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="vq-wine-installer.")
    stage = Stage(options, root)
    checks = [
        ("the wizard names its folder, installs there and starts Velloquin from its last page",
         check_english_install),
        ("in Polish: the installed folder offered, and nothing started with Uruchom Velloquin cleared",
         check_polish_reinstall),
        ("the uninstaller removes the installation", check_uninstall),
    ]
    passed = failed = 0
    try:
        stage.wine = AppWine(None, options.probe_dir, root)
        stage.probe_exe = os.path.join(root, "installer_probe.exe")
        shutil.copy(os.path.join(options.probe_dir, "installer_probe.exe"), stage.probe_exe)
        stage.wine.start()
        print("prefix ready after %.1f s" % (time.monotonic() - started), flush=True)

        def keep_screen(failures):
            shot = os.path.join(os.path.dirname(os.path.abspath(options.installer)), "wine-installer-failed.png")
            if subprocess.run([IMPORT, "-window", "root", shot], env=stage.wine.env, timeout=60).returncode == 0:
                print("  the screen then: %s" % shot, flush=True)

        passed, failed = run_checks(stage, checks, keep_screen, stop_at_failure=True)
    finally:
        if stage.installer and stage.installer.poll() is None:
            stage.installer.kill()
        if stage.wine:
            stage.wine.stop()
        shutil.rmtree(root, ignore_errors=True)
    for name, value in stage.measures.items():
        print("measured %s: %s" % (name, value))
    print("stage took %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
