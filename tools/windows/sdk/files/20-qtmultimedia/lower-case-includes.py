#!/usr/bin/env python3
"""Rewrites the #include lines of a source tree whose file name does not exist as written but does in
lower case: sources written on Windows' case-blind file system name headers like <Mferror.h> or
"QUrl.h", which mingw-w64 (and Qt) install as mferror.h and qurl.h.

Usage: lower-case-includes.py <source tree> <include dir>...

A name counts as existing when it is found, exactly as written, beside the including file, under one of
the include dirs, or as a file's name or trailing path anywhere in the source tree. Prints each rewrite."""
import os
import re
import sys

INCLUDE = re.compile(r'^(\s*#\s*include\s*)([<"])([^>"]+)([>"])', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".mm", ".m")


def known_names(root):
    """Every file under root by its path relative to root, and every trailing part of that path."""
    names = set()
    for folder, _, files in os.walk(root):
        for name in files:
            parts = os.path.relpath(os.path.join(folder, name), root).split(os.sep)
            for i in range(len(parts)):
                names.add("/".join(parts[i:]))
    return names


def main():
    tree, include_dirs = sys.argv[1], sys.argv[2:]
    names = known_names(tree)
    for folder in include_dirs:
        names |= known_names(folder)

    def exists(name, beside):
        return name in names or os.path.isfile(os.path.join(beside, name))

    for folder, _, files in os.walk(tree):
        for file in files:
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()

            def fix(match):
                name = match.group(3)
                lower = name.lower()
                if name == lower or exists(name, folder) or not exists(lower, folder):
                    return match.group(0)
                print(f"{os.path.relpath(path, tree)}: {name} -> {lower}")
                return match.group(1) + match.group(2) + lower + match.group(4)

            fixed = INCLUDE.sub(fix, text)
            if fixed != text:
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(fixed)


if __name__ == "__main__":
    main()
