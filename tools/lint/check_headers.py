#!/usr/bin/env python3
"""Checks that no header of ours (src/, tests/, tools/, fuzz/, bench/, windows_runner/) opens an unnamed
namespace. Every file that includes such a header gets types and objects of its own under the same
names: an exception class thrown in one file and caught by name in another is then two types, and the
catch misses. Which files end up sharing one translation unit decides whether the fault shows (a unity
batch hides it), so it can pass with one compiler's build and fail with another's. Use a named
namespace (inline variables for constants) instead. Prints each breach and exits 1 when there is one.

Usage: check_headers.py <source root>
"""
import pathlib
import re
import sys

FOLDERS = ["src", "tests", "tools", "fuzz", "bench", "windows_runner"]
SUFFIXES = {".h", ".hpp", ".hh"}
# Comments and string or character literals, so that a namespace written in them is not taken for code.
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)
UNNAMED = re.compile(r"\bnamespace\s*\{")


def blank(match):
    # Keeps the line breaks so that the line numbers stay right.
    return "\n" * match.group(0).count("\n")


def breaches(text):
    code = NOISE.sub(blank, text)
    return [code.count("\n", 0, m.start()) + 1 for m in UNNAMED.finditer(code)]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    failed = 0
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            for line in breaches(path.read_text(encoding="utf-8", errors="replace")):
                failed += 1
                print(f"{path.relative_to(root).as_posix()}:{line}: an unnamed namespace in a header; "
                      "every file including it gets its own types (use a named namespace)")
    if failed:
        print(f"{failed} unnamed namespace(s) in headers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
