#!/usr/bin/env python3
"""Checks the layering of src/ (docs/architecture.md): every #include "..." of a file under src/ and
every vq_ library an area's CMakeLists.txt links must belong to the file's own area or to an area it may
use, and an area's CMakeLists.txt builds only files of its own area. A private header (name_p.h: the
insides that the files of one class or room share, as a split file's pieces do) is included only by
files of its own folder. Prints each breach and exits 1 when there is one.

Usage: check_layering.py <source root>
"""
import pathlib
import re
import sys

# The areas from the bottom up: (name, folders under src/, the areas it uses directly). An area may
# use what those use, and so on down; never anything above. A file belongs to the area of the longest
# folder that holds it.
AREAS = [
    ("core", ["core"], []),
    ("l10n", ["l10n"], []),
    ("text", ["app/text"], ["core", "l10n"]),
    ("theme", ["app/theme"], ["core"]),
    ("kit", ["app/kit"], ["core", "theme", "text"]),
    ("router", ["app/router"], ["core"]),
    ("push", ["features/phone/push"], ["core"]),
    ("auth", ["features/auth"], ["core", "push"]),
    ("connect", ["features/connect"], ["core"]),
    ("account", ["features/account"], ["auth"]),
    # The QR camera, a module loaded with the scanner's first preview: Qt and the QR reader only.
    ("qr_camera", ["features/session_views/qr_camera"], []),
    # The screens of signing in, pairing, the offline page and the account.
    ("session_views", ["features/session_views"], ["text", "auth", "connect", "account", "qr_camera"]),
    ("presence", ["features/presence"], ["text", "theme"]),
    ("chatdata", ["features/chat/data"], ["core", "presence"]),
    # The sounds played through Qt Multimedia, a module loaded with the first sound: Qt only.
    ("sound", ["features/sound"], []),
    ("sip", ["features/phone/sip"], ["core"]),
    ("media", ["features/phone/media"], ["core"]),
    # The media engine, a module loaded when the phone line first needs it: GStreamer, libnice and the
    # media area's boundary, value types and rules (it implements the boundary the area declares), the
    # core's headers alone.
    ("media_engine", ["features/phone/media/engine"], ["core", "media"]),
    ("phone", ["features/phone"], ["auth", "push", "sip", "media", "text"]),
    ("contacts", ["features/contacts"], ["auth", "presence", "chatdata", "phone", "router"]),
    ("dialer", ["features/dialer"], ["phone", "contacts"]),
    ("files", ["features/files"], ["chatdata"]),
    # The calls area's PBX services: the call history, voicemail, conference rooms and call queues.
    ("history", ["features/history"], ["contacts"]),
    # The chat's rooms, from the bottom up; the chat library on top holds the list and the people
    # sheets and links every room (docs/architecture.md, "The chat's rooms").
    ("chatsync", ["features/chat/sync"], ["files", "chatdata", "contacts", "router"]),
    # The voice messages' GStreamer pipelines, a module loaded with the first recording or playback.
    ("voice_pipelines", ["features/chat/voice/pipelines"], []),
    ("chatvoice", ["features/chat/voice"], ["files", "chatdata", "voice_pipelines"]),
    ("chatcalls", ["features/chat/calls"], ["chatsync", "history"]),
    ("chattimeline", ["features/chat/timeline"], ["chatcalls"]),
    ("chatfind", ["features/chat/find"], ["chattimeline"]),
    ("chatcomposer", ["features/chat/composer"], ["chatfind", "chatvoice"]),
    ("chatconversation", ["features/chat/conversation"], ["chatcomposer"]),
    ("chat", ["features/chat"], ["chatconversation"]),
    ("voicemail", ["features/voicemail"], ["chatdata", "phone", "router", "sound"]),
    ("conferences", ["features/conferences"], ["contacts"]),
    ("queues", ["features/queues"], ["contacts"]),
    # What the shells read of voicemail and queues (the unheard count, whether the user has a queue).
    ("pbx_services", ["features/pbx_services"], ["voicemail", "queues"]),
    # The phone tab shell: above the features it reads, below the desktop whose narrow layout hosts it.
    ("shell", ["app/shell"], ["kit", "text", "auth", "phone", "chat", "pbx_services"]),
    ("desktop", ["desktop"], ["phone", "conferences", "theme", "shell", "router", "session_views", "sound"]),
    # The self-updater: above the desktop, whose window's quit ends the process for the installer.
    ("desktop_updates", ["desktop/updates"], ["desktop"]),
    # The composition root and the application library: the QML registration of every area (its
    # registration/ folder), the entry points.
    ("root", ["app/root", "app/registration", "app/qml", "main.cpp", "host"], "*"),
]
REGISTRATION = "registration"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.DOTALL)
ADD_LIBRARY = re.compile(r"add_library\(\s*(\w+)")
SOURCE_LISTS = re.compile(r"(?:add_library|target_sources|vq_qml_files)\(([^)]*)\)", re.DOTALL)


def allowed_closure():
    names = [name for name, _, _ in AREAS]
    closure = {}
    for name, _, uses in AREAS:
        if uses == "*":
            closure[name] = set(names)
            continue
        reach = {name}
        todo = list(uses)
        while todo:
            area = todo.pop()
            if area in reach:
                continue
            reach.add(area)
            todo.extend(closure.get(area, set()) - reach)
        closure[name] = reach
    return closure


def area_of(relative):
    """The area of a path relative to src/, or None when no area holds it."""
    text = relative.as_posix()
    if text in ("", "."):
        return "root"  # src/CMakeLists.txt: the application library
    if f"/{REGISTRATION}/" in f"/{text}":
        return "root"
    best, length = None, -1
    for name, folders, _ in AREAS:
        for folder in folders:
            if (text == folder or text.startswith(folder + "/")) and len(folder) > length:
                best, length = name, len(folder)
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    src = root / "src"
    closure = allowed_closure()
    breaches = []

    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        relative = path.relative_to(src)
        own = area_of(relative)
        if own is None:
            breaches.append(f"{relative}: in no area of the layering (add it to tools/lint/check_layering.py)")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            if included.endswith(".moc"):
                continue
            target = src / included
            if not target.exists():
                target = path.parent / included
            if not target.exists():
                continue  # a generated or third-party header
            other = area_of(target.resolve().relative_to(src))
            if other is not None and other not in closure[own]:
                breaches.append(f"{relative}: includes \"{included}\" of {other}, which {own} may not use")
            if target.name.endswith("_p.h") and target.resolve().parent != path.parent.resolve():
                breaches.append(f"{relative}: includes \"{included}\", a private header of another folder")

    libraries = {}
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        area = area_of(cmake.parent.relative_to(src))
        for name in ADD_LIBRARY.findall(cmake.read_text()):
            libraries[name] = (area, cmake)
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        area = area_of(cmake.parent.relative_to(src))
        for arguments in SOURCE_LISTS.findall(cmake.read_text()):
            for token in arguments.split():
                if not token.endswith((".h", ".cpp", ".qml")):
                    continue
                token = token.replace("${CMAKE_CURRENT_SOURCE_DIR}", str(cmake.parent))
                token = token.replace("${PROJECT_SOURCE_DIR}", str(root))
                source = (cmake.parent / token).resolve()
                if not source.is_relative_to(src):
                    continue
                other = area_of(source.relative_to(src))
                if other != area:
                    breaches.append(f"{cmake.relative_to(root)}: builds {token} of {other} into {area}")

    for name, (area, cmake) in libraries.items():
        for target, args in LINK.findall(cmake.read_text()):
            if target != name:
                continue
            for linked in re.findall(r"\bvq_\w+", args):
                other = libraries.get(linked, (None, None))[0]
                if other is not None and area is not None and other not in closure[area]:
                    breaches.append(f"{cmake.relative_to(root)}: {name} links {linked} of {other}, which {area} may not use")

    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} layering breach(es); see docs/architecture.md")
        return 1
    print("layering: every include and link goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
