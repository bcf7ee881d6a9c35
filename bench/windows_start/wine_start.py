#!/usr/bin/env python3
"""The Windows edition's start under Wine beside a Qt Quick Controls floor window built with the same SDK.

    bench/windows_start/wine_start.py --deploy <deployed folder> --floor <bench_windows_floor.exe>
                                      --probe-dir <windows_runner build> [--runs 3]

The deployed folder is a release build (tools/windows/build-app without --ci: -O2, the QML compiled ahead);
the floor is bench_windows_floor.exe from the same build folder (cmake --build <build> --target
bench_windows_floor), run from the deployed folder's data\\ so that it loads the same Qt DLLs and plug-ins.
Both run in one fresh Wine prefix on a private Xvfb display with Qt Quick on OpenGL (what the application
chooses under Wine), one after the other, each --runs times (the first run of each is the prefix's first).

For each run it prints the wall time from the launch to the first frame with content on the screen (the
program's own "first content frame" line), the process's CPU time until then (as the program measures it),
and 5 s later its resident memory (RSS) and proportional share (PSS, shared pages divided among the
processes that map them) with its CPU time so far; then the medians. The machine is whatever else runs on
it: the figures are for comparing the two programs of one run, not for a budget.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "windows_runner", "tests"))
from wine_app_stage import AppWine  # noqa: E402
from wine_stage import windows_path  # noqa: E402

SETTLE = 5.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def kib(path, field):
    with open(path) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / CLOCK_TICKS


def processes_of(prefix, name):
    found = []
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
        if ("WINEPREFIX=" + prefix).encode() in environment and command[0].lower().endswith(name.lower().encode()):
            found.append(int(pid))
    return found


def one_run(wine, exe, cwd, name):
    output = []
    began = time.monotonic()
    process = subprocess.Popen(["wine", exe], env=wine.env, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    first = threading.Event()
    seen = {}

    def read():
        for line in process.stdout:
            output.append(line.rstrip("\n"))
            if "first content frame" in line and not first.is_set():
                seen["wall"] = time.monotonic() - began
                seen["line"] = line.strip()
                first.set()
    threading.Thread(target=read, daemon=True).start()
    try:
        if not first.wait(timeout=180):
            raise RuntimeError("%s drew nothing within 180 s:\n    %s" % (name, "\n    ".join(output[-15:])))
        time.sleep(SETTLE)
        pids = processes_of(wine.env["WINEPREFIX"], name)
        if not pids:
            raise RuntimeError("%s is not running %.0f s after its first frame" % (name, SETTLE))
        pid = pids[0]
        line = seen["line"]
        drawn_cpu = float(line.split("cpu ")[1].split(" ms")[0]) if "cpu " in line else None
        return {
            "wall": seen["wall"], "drawn_cpu": drawn_cpu,
            "rss": kib("/proc/%d/status" % pid, "VmRSS") / 1024.0,
            "pss": kib("/proc/%d/smaps_rollup" % pid, "Pss") / 1024.0,
            "cpu": cpu_ms(pid),
        }
    finally:
        for pid in processes_of(wine.env["WINEPREFIX"], name):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if process.poll() is None:
            process.kill()
        process.wait(timeout=60)


def describe(result):
    drawn = "%.0f ms" % result["drawn_cpu"] if result["drawn_cpu"] is not None else "not reported"
    return ("first frame %.2f s (cpu %s), 5 s later RSS %.0f MB, PSS %.0f MB, cpu %.0f ms"
            % (result["wall"], drawn, result["rss"], result["pss"], result["cpu"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--deploy", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--probe-dir", required=True)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    root = tempfile.mkdtemp(prefix="vq-wine-start.")
    wine = AppWine(options.deploy, options.probe_dir, root)
    floor = os.path.join(wine.app, "data", "bench_windows_floor.exe")
    shutil.copy(options.floor, floor)
    # Both on OpenGL: the application chooses it by itself under Wine, the floor is told.
    wine.env["QSG_RHI_BACKEND"] = "opengl"
    wine.env["WINEDEBUG"] = "-all"
    results = {"Velloquin": [], "floor": []}
    try:
        wine.start()
        for run in range(options.runs):
            for name, exe, cwd, key in (("Velloquin.exe", wine.exe, wine.app, "Velloquin"),
                                        ("bench_windows_floor.exe", windows_path(floor), os.path.dirname(floor),
                                         "floor")):
                result = one_run(wine, exe, cwd, name)
                results[key].append(result)
                print("run %d %-9s %s" % (run + 1, key, describe(result)), flush=True)
    finally:
        wine.stop()
        shutil.rmtree(root, ignore_errors=True)
    for key, runs in results.items():
        if runs:
            print("median %-9s first frame %.2f s, RSS %.0f MB, PSS %.0f MB (%d runs)"
                  % (key, statistics.median(r["wall"] for r in runs), statistics.median(r["rss"] for r in runs),
                     statistics.median(r["pss"] for r in runs), len(runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
