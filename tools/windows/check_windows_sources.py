#!/usr/bin/env python3
"""Checks that the Windows build compiles every Windows-only line: each source under src/ that names
Q_OS_WIN or _WIN32, and each one a CMake file lists in an if(WIN32) block, must be in the build's
compile commands; a header counts when a compiled source includes it.

Usage: check_windows_sources.py <source dir> <build dir>
"""

import json
import re
import sys
from pathlib import Path

MARK = re.compile(r"\bQ_OS_WIN\b|\b_WIN32\b")
WIN32_BLOCK = re.compile(r"^(\s*)if\(WIN32\)\s*$(.*?)^\1(?:else|endif)\(", re.MULTILINE | re.DOTALL)
SOURCE = re.compile(r"[\w/.-]+\.(?:cpp|h)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    source_dir, build_dir = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    commands = json.loads((build_dir / "compile_commands.json").read_text())
    compiled = {Path(entry["directory"], entry["file"]).resolve() for entry in commands}
    src = source_dir / "src"
    marked = {p for p in src.rglob("*") if p.suffix in (".cpp", ".h") and MARK.search(p.read_text(errors="replace"))}
    # And the sources the CMake files list only for Windows (their if(WIN32) blocks).
    for cmake in src.rglob("CMakeLists.txt"):
        for block in WIN32_BLOCK.finditer(cmake.read_text()):
            for name in SOURCE.findall(block.group(2)):
                path = (cmake.parent / name).resolve()
                if path.exists():
                    marked.add(path)

    # Files reached from compiled sources (quoted includes, relative to src/ or to the including file):
    # headers, and in a unity build the sources each batch file includes by absolute path.
    reached = set()
    todo = [p for p in compiled if p.is_relative_to(src) or p.is_relative_to(build_dir)]
    while todo:
        path = todo.pop()
        if not path.exists():  # generated later in the build (moc's output)
            continue
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            for candidate in (src / name, path.parent / name):
                candidate = candidate.resolve()
                if candidate.exists() and candidate not in reached:
                    reached.add(candidate)
                    todo.append(candidate)
                    break

    missing = [p for p in marked if p not in compiled and p not in reached]
    for path in sorted(missing):
        print(f"not compiled by the Windows build: {path.relative_to(source_dir)}", file=sys.stderr)
    print(f"{len(marked) - len(missing)} of {len(marked)} Windows-only sources are compiled for Windows")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
