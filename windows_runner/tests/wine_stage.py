#!/usr/bin/env python3
"""The Windows runner under Wine, as one test.

Runs the cross-built Velloquin.exe with the stand-in application library (data\\app.dll) in a fresh Wine
prefix on a private Xvfb display, and checks single instance, hand-over, window, loop, exits and resources
with the Win32 probe. All launches of the run share the one prefix and display. Every wait is bounded;
events are awaited through the stand-in's record file, the probe's output and the processes' ends.
Ends with "N passed, N failed".
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

LOGICAL = (10, 10, 1280, 800)
SERVICES = [
    "deep-links", "audio-player", "network-connectivity", "file-drop", "file-picker", "secure-storage", "webrtc",
    "desktop-notifications", "permissions", "audio-recorder", "screen-information", "tray-icon", "url-opener",
    "window-manager",
]
LINK = "velloquin://pair?code=eyJraW5kIjoidmVsbG9xdWluLXBhaXJpbmcifQ&x=\u00fc"


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def hex_of(text):
    return text.encode("utf-8").hex() or "-"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Wine:
    """One Wine prefix and one Xvfb display for the whole run."""

    def __init__(self, runner_dir, root):
        self.root = root
        self.app = os.path.join(root, "app")
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy(os.path.join(runner_dir, "Velloquin.exe"), self.app)
        shutil.copy(os.path.join(runner_dir, "data", "app.dll"), os.path.join(self.app, "data"))
        shutil.copy(os.path.join(runner_dir, "probe.exe"), root)
        self.no_entry_points = os.path.join(runner_dir, "no-entry-points", "app.dll")
        self.exe_path = os.path.join(self.app, "Velloquin.exe")
        self.exe = windows_path(self.exe_path)
        self.probe_exe = os.path.join(root, "probe.exe")
        self.records = 0
        self.xvfb = None
        self.env = dict(os.environ)
        for name in ("WINELOADER", "WINESERVER", "DISPLAY", "VQ_STUB_RECORD", "VQ_STUB_EXIT"):
            self.env.pop(name, None)
        # Wine writes nothing outside the run's folder.
        home = os.path.join(root, "home")
        os.makedirs(home)
        self.env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.env.update(WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", WINEARCH="win64")

    # Large enough that a 1920 by 1200 window at 15,15 fits.
    screen = "2560x1600x24"

    def start(self):
        # -displayfd says when the server is ready.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        expect(number.strip(), "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        booted = self.run(["wineboot", "-i"], timeout=60)
        if booted.returncode != 0:
            self.tell_silence(["wineboot", "-i"], booted)
        expect(booted.returncode == 0, "wineboot failed")

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=20)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    def run(self, command, timeout=20, env=None):
        # Output goes through files: a process the command starts may keep a pipe open long after it ended.
        with tempfile.TemporaryFile(mode="w+", dir=self.root) as out, \
                tempfile.TemporaryFile(mode="w+", dir=self.root, errors="replace") as err:
            result = subprocess.run(command, env=env or self.env, stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            result.stdout = out.read()
            err.seek(0)
            result.stderr = err.read()
        return result

    @staticmethod
    def tell_silence(command, result):
        """A command that printed nothing leaves what Wine said, so that a broken prefix shows why."""
        said = result.stderr.strip().splitlines()[-8:]
        print("  %s printed nothing (exit %d)%s" % (" ".join(command[:3]), result.returncode,
                                                   "".join("\n    " + line for line in said)), flush=True)

    def probe(self, *args, timeout=20, env=None):
        """Runs the probe and returns its output lines (after the SID line)."""
        command = ["wine", self.probe_exe, *args]
        result = self.run(command, timeout=timeout, env=env)
        lines = result.stdout.splitlines()
        if not lines:
            self.tell_silence(command, result)
        if lines and lines[0].startswith("sid "):
            self.sid = lines[0][4:]
            lines = lines[1:]
        return result.returncode, lines

    def record(self):
        """A new record file for the stand-in: (Unix path, environment that names it)."""
        self.records += 1
        path = os.path.join(self.root, "record-%d.txt" % self.records)
        env = dict(self.env, VQ_STUB_RECORD=windows_path(path))
        return path, env

    def window(self):
        _, lines = self.probe("window", "0")
        return window_of(lines)

    def set_dpi(self, dpi):
        self.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                  "/d", str(dpi), "/f"])
        # A Wine process reads the DPI when it starts.


def window_of(lines):
    """The window the probe described among its output lines."""
    line = next((line for line in lines if line.startswith("window ")), None)
    expect(line, "no window of class VELLOQUIN_DESKTOP_WINDOW titled Velloquin: %r" % lines)
    fields = dict(item.split("=") for item in line.split()[1:])
    return {key: int(value) for key, value in fields.items()}


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def wait_for(predicate, what, timeout=15):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.02)


def run_checks(wine, checks, after_failure, stop_at_failure=False):
    """Runs each (name, check) on the prefix; a failed check does not stop the others, unless
    stop_at_failure (later checks that build on it then count as failed). after_failure(n) runs after the
    n-th failure. Returns (passed, failed)."""
    passed = failed = 0
    for name, check in checks:
        begun = time.monotonic()
        try:
            check(wine)
            passed += 1
            print("PASS %s (%.1f s)" % (name, time.monotonic() - begun), flush=True)
        except Exception as error:
            failed += 1
            print("FAIL %s: %s" % (name, error), flush=True)
            if not isinstance(error, Failure):
                traceback.print_exc()
            after_failure(failed)
            if stop_at_failure:
                return passed, len(checks) - passed
    return passed, failed


class FirstInstance:
    """A first launch. Arguments that Unix cannot carry (a lone surrogate) go through the probe's
    CreateProcessW, which then reports the exit code."""

    def __init__(self, wine, *args, env_extra=None, through_probe=False):
        self.wine = wine
        self.through_probe = through_probe
        self.path, env = wine.record()
        env.update(env_extra or {})
        command = ["wine", wine.probe_exe, "run", "40000", wine.exe] if through_probe else ["wine", wine.exe_path]
        self.process = subprocess.Popen(command + list(args), env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)

    def lines(self):
        return read_lines(self.path)

    def wait_running(self):
        wait_for(lambda: "running" in self.lines(), "the application's loop to run")

    def links(self):
        return [line[5:] for line in self.lines() if line.startswith("link ")]

    def close(self):
        code, _ = self.wine.probe("close")
        expect(code == 0, "no window to close")
        return self.exit_code()

    def exit_code(self):
        out, _ = self.process.communicate(timeout=20)
        if not self.through_probe:
            return self.process.returncode
        for line in out.splitlines():
            if line.startswith("exit "):
                return int(line[5:])
        raise Failure("the first instance did not end: " + out)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)


def check_first_launch(wine):
    first = FirstInstance(wine, "\u00dcn\u00ef \u2713", "\\uD834\\uDD1E", "\\uD800", through_probe=True)
    try:
        first.wait_running()
        lines = first.lines()
        expect(lines[0] == "register 32", "registration first, with the host record: %r" % lines[:1])
        expect(lines[1:15] == ["service " + name for name in SERVICES], "the 14 services in order: %r" % lines[1:15])
        expect("apartment sta" in lines, "a single-threaded apartment: %r" % lines)
        path = next(line[5:] for line in lines if line.startswith("path "))
        expect(path.lower() == (wine.exe[:-len("Velloquin.exe")] + "data\\app.dll").lower(),
               "the library from data\\app.dll beside the executable: " + path)
        arguments = [line[4:] for line in lines if line.startswith("arg ")]
        expect("argc 3" in lines and arguments == [hex_of("\u00dcn\u00ef \u2713"), hex_of("\U0001D11E"), "-"],
               "the arguments without the program name, in UTF-8, a lone surrogate empty: %r" % arguments)
        window = wine.window()
        expect(window["visible"] == 0, "the window stays hidden")
        expect((window["x"], window["y"], window["width"], window["height"], window["dpi"]) == (10, 10, 1280, 800, 96),
               "1280x800 at 10,10 at 96 DPI: %r" % window)

        # A link while the window is minimised: handed over, the window restored and in front.
        _, out = wine.probe("handover", wine.exe, LINK)
        expect("exit 0" in out, "a second launch exits with 0: %r" % out)
        elapsed = int(next(line[8:] for line in out if line.startswith("elapsed ")))
        expect(elapsed < 1000, "a second launch ends within a second (%d ms)" % elapsed)
        wait_for(lambda: first.links() == [hex_of(LINK)], "the exact link to arrive")
        window = window_of(out)
        expect(window["visible"] == 1 and window["iconic"] == 0 and window["foreground"] == 1,
               "the window restored and in front: %r" % window)

        # Without a link: raised, nothing delivered.
        _, out = wine.probe("handover", wine.exe)
        expect("exit 0" in out, "a second launch without a link exits with 0: %r" % out)
        window = window_of(out)
        expect(window["iconic"] == 0 and window["foreground"] == 1, "the window restored and in front: %r" % window)
        expect(first.links() == [hex_of(LINK)], "nothing delivered without a link: %r" % first.links())

        # The instance objects are for this user alone. (Reading the pipe's DACL holds the pipe briefly.)
        _, out = wine.probe("dacl")
        expected = "D:P(A;;GA;;;%s)" % wine.sid
        expect(out == ["mutex " + expected, "pipe " + expected], "DACLs for the user alone: %r" % out)

        expect(first.close() == 0, "WM_CLOSE ends the runner with 0")
    finally:
        first.kill()


def check_six_at_once(wine):
    path, env = wine.record()
    _, out = wine.probe("many", "6", "30000", wine.exe, "link-", timeout=40, env=env)
    expect(out.count("exit 0") == 5 and "still-running 1" in out, "one first instance, five exits with 0: %r" % out)
    def links():
        return [line[5:] for line in read_lines(path) if line.startswith("link ")]

    received = wait_for(lambda: len(links()) == 5 and links(), "five links")
    expect(len(set(received)) == 5 and all(bytes.fromhex(l).decode().startswith("link-") for l in received),
           "five different links: %r" % received)
    expect(wine.probe("close")[0] == 0, "closing the first instance")
    wait_for(lambda: "exit 0" in read_lines(path), "the first instance to end")


def check_launch_during_start(wine):
    path, env = wine.record()
    _, out = wine.probe("later", "200", wine.exe, LINK, env=env)
    expect("exit 0" in out, "the later launch exits with 0: %r" % out)
    wait_for(lambda: "link " + hex_of(LINK) in read_lines(path), "the link of a launch 0.2 s after the first")
    wine.probe("close")
    wait_for(lambda: "exit 0" in read_lines(path), "the first instance to end")


def check_squatted_pipe(wine):
    squatter = subprocess.Popen(["wine", wine.probe_exe, "squat"], env=wine.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        expect(squatter.stdout.readline().startswith("sid "), "the squatter starts")
        expect(squatter.stdout.readline().strip() == "squatting", "the squatter holds the pipe name")
        first = FirstInstance(wine)
        try:
            first.wait_running()
            _, out = wine.probe("run", "10000", wine.exe, LINK)
            expect("exit 0" in out, "a later launch still exits with 0: %r" % out)
            expect(first.links() == [], "no hand-over through a pipe this instance does not hold")
            expect(first.close() == 0, "the runner without hand-over ends with 0")
        finally:
            first.kill()
        squatter.stdin.close()
        rest = squatter.stdout.read()
        expect("instances 1" in rest, "the runner kept no instance of the squatted name: %r" % rest)
    finally:
        if squatter.poll() is None:
            squatter.kill()
        squatter.wait(timeout=10)


def check_exit_codes(wine):
    first = FirstInstance(wine, env_extra={"VQ_STUB_EXIT": "3"})
    try:
        first.wait_running()
        expect(first.close() == 3, "the application's exit code 3 is the runner's")
    finally:
        first.kill()

    env = dict(wine.env)
    del env["DISPLAY"]
    result = wine.run(["wine", windows_path(os.path.join(wine.app, "Velloquin.exe"))], env=env)
    expect(result.returncode == 1, "no display: exit 1 (got %d)" % result.returncode)

    for name, library in (("no data\\app.dll", None), ("an app.dll without the entry points", wine.no_entry_points)):
        folder = tempfile.mkdtemp(dir=wine.root)
        shutil.copy(os.path.join(wine.app, "Velloquin.exe"), folder)
        if library:
            os.makedirs(os.path.join(folder, "data"))
            shutil.copy(library, os.path.join(folder, "data"))
        result = wine.run(["wine", os.path.join(folder, "Velloquin.exe")])
        expect(result.returncode == 1, "%s: exit 1 (got %d)" % (name, result.returncode))


def check_after_kill(wine):
    path, env = wine.record()
    killed = subprocess.Popen(["wine", os.path.join(wine.app, "Velloquin.exe")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "running" in read_lines(path), "the first instance to run")
    os.kill(killed.pid, signal.SIGKILL)
    killed.wait(timeout=10)
    wait_for(lambda: wine.probe("window", "0")[0] != 0, "the killed instance's window to go")
    first = FirstInstance(wine, LINK)
    try:
        first.wait_running()
        expect(first.close() == 0, "the launch after kill -9 runs as the first instance")
    finally:
        first.kill()


def check_dpi(wine, dpi, expected):
    wine.set_dpi(dpi)
    first = FirstInstance(wine)
    try:
        first.wait_running()
        window = wine.window()
        got = (window["x"], window["y"], window["width"], window["height"])
        expect(got == expected and window["dpi"] == dpi, "at %d DPI %r, got %r" % (dpi, expected, window))
        first.close()
    finally:
        first.kill()


def check_resources(wine):
    _, out = wine.probe("resources", wine.exe)
    expect("icon 256x256x32 64x64x32 48x48x32 32x32x32 24x24x32 16x16x32" in out, "icon 101 in six sizes: %r" % out)
    manifest = next((line for line in out if line.startswith("manifest ")), "")
    for part in ('level="asInvoker"', "PerMonitorV2", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        expect(part in manifest, "the manifest holds " + part)
    for key in ("ProductName=Velloquin", "FileDescription=Velloquin", "InternalName=Velloquin",
                "OriginalFilename=Velloquin.exe"):
        expect("version " + key in out, "the version block holds " + key)
    expect(any(line.startswith("version FileVersion=") and len(line) > 20 for line in out), "a file version")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner-dir", required=True)
    options = parser.parse_args()
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="vq-wine.")
    wine = Wine(options.runner_dir, root)
    checks = [
        ("resources", check_resources),
        ("first launch and hand-over at 96 DPI", check_first_launch),
        ("six launches at once", check_six_at_once),
        ("a launch 0.2 s after the first", check_launch_during_start),
        ("a squatted pipe name", check_squatted_pipe),
        ("exit codes", check_exit_codes),
        ("a launch after kill -9", check_after_kill),
        ("144 DPI", lambda w: check_dpi(w, 144, (15, 15, 1920, 1200))),
        ("120 DPI", lambda w: check_dpi(w, 120, (12, 12, 1600, 1000))),
    ]
    passed = failed = 0
    try:
        wine.start()
        print("prefix ready after %.1f s" % (time.monotonic() - started), flush=True)
        # Whatever a failed check left running goes, so that the next one starts clean.
        passed, failed = run_checks(wine, checks, lambda _: wine.run(["wineserver", "-k"]))
    finally:
        wine.stop()
        shutil.rmtree(root, ignore_errors=True)
    print("stage took %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
