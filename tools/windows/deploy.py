#!/usr/bin/env python3
"""Lays out the Windows application as its installer leaves it, from a Windows build and the SDK.

    <out>/Velloquin.exe            the runner
    <out>/qt.conf                  points Qt at data/ (plug-ins and QML modules)
    <out>/data/app.dll             the application library the runner loads
    <out>/data/*.dll               every DLL these import that Windows does not ship
    <out>/data/plugins/<kind>/     the Qt plug-ins the application uses
    <out>/data/qml/<module>/       the QML modules its QML imports (as qmlimportscanner finds them)
    <out>/data/lib/gstreamer-1.0/  the GStreamer plug-ins of the calls and voice messages (GStreamer looks
                                   for them in lib/gstreamer-1.0 beside its own DLL's folder)

Every DLL and executable is stripped. Then each one's imports (objdump -p) are checked: every DLL it
names must be beside the runner or in data/ (the runner's DLL search) or be one of Windows' own (the DLLs Wine provides stand for those). A
missing one fails the run with the list of what is missing, and so does a Qt or GStreamer plug-in below that
the SDK lacks: the edition CI tests is then the one users get, not one quietly without echo cancellation or
network reachability.

Usage: deploy.py --app <libapp.dll> --runner <Velloquin.exe> --sdk <prefix> --qml-root <src> --out <dir>
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

HOST = "x86_64-w64-mingw32"
# The compiler's own runtime DLLs.
TOOLCHAIN_DLL_DIRS = [Path("/usr/lib/gcc/x86_64-w64-mingw32/12-posix"), Path("/usr/x86_64-w64-mingw32/lib")]
# Windows' own DLLs: Wine's list of them, and the API sets.
WINE_DLL_DIRS = [Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"), Path("/usr/lib/wine/x86_64-windows")]
WINDOWS_DLLS_WITHOUT_WINE = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "combase.dll", "crypt32.dll", "d3d11.dll", "d3d12.dll",
    "d3d9.dll", "d3dcompiler_47.dll", "dnsapi.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll",
    "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mf.dll", "mfplat.dll", "mfreadwrite.dll", "msvcrt.dll",
    "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "propsys.dll", "secur32.dll",
    "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "bcrypt.dll", "ksuser.dll", "avrt.dll",
    "mfuuid.dll", "runtimeobject.dll", "authz.dll", "winhttp.dll", "ncrypt.dll", "mpr.dll", "dbghelp.dll",
}

# The Qt plug-ins the application uses: the Windows platform, its style, images and icons, TLS through
# Schannel, network reachability and Media Foundation for sound effects.
QT_PLUGINS = {
    "platforms": ["qwindows.dll"],
    "styles": ["qwindowsvistastyle.dll"],
    "imageformats": ["qsvg.dll", "qico.dll", "qjpeg.dll", "qgif.dll"],
    "iconengines": ["qsvgicon.dll"],
    "tls": ["qschannelbackend.dll", "qcertonlybackend.dll"],
    "networkinformation": ["qnetworklistmanager.dll"],
    "multimedia": ["windowsmediaplugin.dll"],
}

# The GStreamer plug-ins of the calls' and the voice messages' pipelines ("debug" is gst-plugins-good's
# debugutils, which holds capssetter).
GST_PLUGINS = [
    "coreelements", "app", "audioconvert", "audioresample", "audiotestsrc", "volume", "videoconvertscale",
    "videorate", "playback", "typefindfunctions", "opus", "rtp", "rtpmanager", "dtmf", "vpx", "autodetect",
    "level", "isomp4", "debug", "directsound", "nice", "webrtc", "dtls", "srtp", "sctp", "wasapi", "winks",
    "webrtcdsp", "voaacenc",
]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def imports_of(path):
    return [name for name in re.findall(r"DLL Name: (\S+)", run(f"{HOST}-objdump", "-p", str(path)))]


def windows_dlls():
    names = {name.lower() for name in WINDOWS_DLLS_WITHOUT_WINE}
    for folder in WINE_DLL_DIRS:
        if folder.is_dir():
            names |= {entry.name.lower() for entry in folder.iterdir() if entry.suffix.lower() == ".dll"}
    return names


def is_windows_dll(name, system):
    lower = name.lower()
    return lower in system or lower.startswith("api-ms-win-") or lower.startswith("ext-ms-win-")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, type=Path, help="the application library (libapp.dll)")
    parser.add_argument("--runner", required=True, type=Path, help="the runner (Velloquin.exe)")
    parser.add_argument("--sdk", required=True, type=Path, help="the Windows SDK prefix")
    parser.add_argument("--qml-root", required=True, type=Path, help="the folder of the application's QML")
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()

    out = args.out
    data = out / "data"
    if out.exists():
        shutil.rmtree(out)
    data.mkdir(parents=True)
    shutil.copy2(args.runner, out / "Velloquin.exe")
    shutil.copy2(args.app, data / "app.dll")
    (out / "qt.conf").write_text("[Paths]\nPrefix = data\nPlugins = plugins\nQmlImports = qml\nQml2Imports = qml\n")

    sdk = args.sdk
    missing_parts = []
    for kind, names in QT_PLUGINS.items():
        for name in names:
            source = sdk / "plugins" / kind / name
            if source.exists():
                (data / "plugins" / kind).mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, data / "plugins" / kind / name)
            else:
                missing_parts.append(f"Qt plug-in {kind}/{name}")

    gst_dir = data / "lib" / "gstreamer-1.0"
    gst_dir.mkdir(parents=True)
    for plugin in GST_PLUGINS:
        source = sdk / "lib" / "gstreamer-1.0" / f"libgst{plugin}.dll"
        if source.exists():
            shutil.copy2(source, gst_dir / source.name)
        else:
            missing_parts.append(f"GStreamer plug-in {plugin}")

    # The QML modules: those the application's QML imports, with what they import in turn.
    scanner = Path("/usr/lib/qt6/libexec/qmlimportscanner")
    found = json.loads(run(str(scanner), "-rootPath", str(args.qml_root), "-importPath", str(sdk / "qml")))
    for module in found:
        path = module.get("path")
        if module.get("type") != "module" or not path or not path.startswith(str(sdk / "qml")):
            continue
        target = data / "qml" / Path(path).relative_to(sdk / "qml")
        if target.exists():
            continue
        shutil.copytree(path, target, ignore=shutil.ignore_patterns("*.qmltypes", "*.a", "*.prl", "*.cmake"))
        # Sub-modules that were copied along are taken as they are; their own plug-ins are walked below.

    # Every DLL the copied files import, from the SDK or the compiler's runtime, until none is missing.
    system = windows_dlls()
    search = [sdk / "bin", sdk / "lib"] + TOOLCHAIN_DLL_DIRS
    todo = [p for p in out.rglob("*") if p.suffix.lower() in (".dll", ".exe")]
    present = {p.name.lower() for p in data.glob("*.dll")}
    unresolved = {}
    while todo:
        binary = todo.pop()
        for name in imports_of(binary):
            lower = name.lower()
            if is_windows_dll(name, system) or lower in present:
                continue
            source = next((folder / name for folder in search if (folder / name).exists()), None)
            if source is None:
                unresolved.setdefault(name, []).append(str(binary.relative_to(out)))
                continue
            shutil.copy2(source, data / name)
            present.add(lower)
            todo.append(data / name)

    binaries = [p for p in out.rglob("*") if p.suffix.lower() in (".dll", ".exe")]
    for binary in binaries:
        subprocess.run([f"{HOST}-strip", "--strip-unneeded", str(binary)], check=True)

    # The check: every import of every binary is in Windows or where the loader looks for it, beside the
    # runner or in data\ (the runner adds that folder to the DLL search); a DLL that lies only in a
    # plug-in folder is not found by another binary's import.
    in_folder = {p.name.lower() for p in binaries if p.parent in (out, data)}
    for binary in binaries:
        for name in imports_of(binary):
            if not is_windows_dll(name, system) and name.lower() not in in_folder:
                unresolved.setdefault(name, []).append(str(binary.relative_to(out)))

    size = sum(p.stat().st_size for p in out.rglob("*") if p.is_file())
    print(f"deployed {len(binaries)} binaries into {out}: {size / 1e6:.1f} MB")
    for part in missing_parts:
        print(f"not in the SDK: {part}", file=sys.stderr)
    for name, users in sorted(unresolved.items()):
        print(f"missing DLL {name}, imported by {', '.join(sorted(set(users)))}", file=sys.stderr)
    return 1 if missing_parts or unresolved else 0


if __name__ == "__main__":
    sys.exit(main())
