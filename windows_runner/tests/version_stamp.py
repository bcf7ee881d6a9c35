"""Reading and changing the version of a built Windows executable, for the update stage's later version.

The version resource (VS_VERSION_INFO) holds the version twice: as numbers in its fixed part
(VS_FIXEDFILEINFO: file and product version, major.minor.patch.build) and as the texts "FileVersion" and
"ProductVersion". stamp() rewrites both in place, so the text must keep its length ("0.1.0" to "0.1.1"):
the executable is otherwise the same program, as a release of the next version built from the same
sources would be.
"""

import struct

FIXED_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
KEY = "VS_VERSION_INFO".encode("utf-16-le") + b"\0\0"


def _resource(data):
    """(start, end, offset of the fixed part) of the version resource in the executable's bytes."""
    key = data.find(KEY)
    if key < 6:
        raise ValueError("no version resource")
    start = key - 6
    length = struct.unpack_from("<H", data, start)[0]
    fixed = data.find(FIXED_SIGNATURE, key, start + length)
    if fixed < 0:
        raise ValueError("the version resource has no fixed part")
    return start, start + length, fixed


def read(path):
    """((major, minor, patch, build) of the file version, its FileVersion text)."""
    with open(path, "rb") as f:
        data = f.read()
    start, end, fixed = _resource(data)
    ms, ls = struct.unpack_from("<II", data, fixed + 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    key = "FileVersion".encode("utf-16-le") + b"\0\0"
    at = data.find(key, start, end)
    text = ""
    if at >= 0:
        value = at + len(key)
        value += (-value) % 4
        stop = data.find(b"\0\0", value, end)
        while stop >= 0 and (stop - value) % 2:
            stop = data.find(b"\0\0", stop + 1, end)
        text = data[value:stop].decode("utf-16-le")
    return numbers, text


def stamp(path, numbers, text):
    """Gives the executable the version numbers (major, minor, patch, build) and the version text."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    start, end, fixed = _resource(bytes(data))
    _, old_text = read(path)
    if len(old_text) != len(text):
        raise ValueError("the version text %r cannot become %r in place" % (old_text, text))
    ms = (numbers[0] << 16) | numbers[1]
    ls = (numbers[2] << 16) | numbers[3]
    # dwFileVersionMS/LS and dwProductVersionMS/LS follow the signature and the structure's version.
    struct.pack_into("<IIII", data, fixed + 8, ms, ls, ms, ls)
    old = old_text.encode("utf-16-le") + b"\0\0"
    new = text.encode("utf-16-le") + b"\0\0"
    region = bytes(data[start:end])
    if region.count(old) < 2:
        raise ValueError("the version texts were not found")
    data[start:end] = region.replace(old, new)
    with open(path, "wb") as f:
        f.write(data)
