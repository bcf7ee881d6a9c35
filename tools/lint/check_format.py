#!/usr/bin/env python3
"""Checks that our C++ (src/, tests/, tools/, fuzz/) is formatted as .clang-format says.

Files listed in tools/lint/format-pending.txt were written before the format was checked and are
skipped until they are reformatted (then they leave the list; the check names listed files that
already pass). Every other file must pass `clang-format --dry-run --Werror`.

Usage: check_format.py <source root> [clang-format]
"""
import pathlib
import re
import subprocess
import sys

FOLDERS = ["src", "tests", "tools", "fuzz"]
SUFFIXES = {".cpp", ".h"}
FINDING = re.compile(r"^(.+?):\d+:\d+: (?:warning|error): ")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    tool = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
    pending_file = root / "tools/lint/format-pending.txt"
    pending = set()
    for line in pending_file.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            pending.add(line)

    files = sorted(p for folder in FOLDERS for p in (root / folder).rglob("*") if p.suffix in SUFFIXES)
    # One run over every file: starting clang-format per file costs most of the time. Each finding
    # names its file as "path:line:column: warning: ...".
    result = subprocess.run([tool, "--dry-run", *map(str, files)], capture_output=True, text=True)
    if result.returncode != 0 and not result.stderr:
        print(f"{tool} failed with exit code {result.returncode}")
        return 1
    findings = {}
    for line in result.stderr.splitlines():
        match = FINDING.match(line)
        if match:
            findings.setdefault(match.group(1), []).append(line)
    failed, clean_pending = [], []
    for path in files:
        relative = path.relative_to(root).as_posix()
        lines = findings.get(str(path), [])
        if relative in pending:
            if not lines:
                clean_pending.append(relative)
            continue
        if lines:
            failed.append(relative)
            print("\n".join(lines))

    missing = sorted(p for p in pending if not (root / p).exists())
    for relative in clean_pending:
        print(f"note: {relative} is formatted now; remove it from tools/lint/format-pending.txt")
    for relative in missing:
        print(f"note: {relative} no longer exists; remove it from tools/lint/format-pending.txt")
    if failed:
        print(f"{len(failed)} file(s) not formatted; run: clang-format -i " + " ".join(failed))
        return 1
    print(f"format: {len(files) - len(pending)} file(s) checked, {len(pending)} pending")
    return 0


if __name__ == "__main__":
    sys.exit(main())
