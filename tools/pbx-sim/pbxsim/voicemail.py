"""Voicemail: GET /api/v1/mobile/voicemail (the mailboxes the number reads and their messages),
PATCH .../<id>/heard and .../<id>/unheard, DELETE .../<id>, GET .../<id>/audio (a 16-bit PCM WAV
recording, 8 kHz mono), and their controls.

By default the number has its own mailbox, a shared "Sales" mailbox and a third one the PBX cannot read
just now, with a few heard and unheard messages. Message ids are one percent-encoded path segment."""
import base64
import copy
import datetime
import math
import struct
import threading
import urllib.parse

from .directory import ApiError

LIST_PATH = "/api/v1/mobile/voicemail"

CONTROL_HELP = """POST   /_sim/voicemail              {"mailboxes": [...], "messages": [...]} replace the lists (records as the
                                     PBX writes them, "unread" and "total" are worked out); {"contentFrom": text
                                     or null}; {"audio": {"<id>": base64 bytes}} a recording of one's own;
                                     {"body": any JSON} answers the list with that value (null: the lists again)
DELETE /_sim/voicemail              back to the sample mailboxes"""

RATE = 8000


def wav(seconds, frequency=440.0, amplitude=0.4):
    """A 16-bit PCM mono WAV of a tone that fades in and out."""
    count = int(RATE * seconds)
    samples = bytearray()
    for i in range(count):
        envelope = math.sin(math.pi * i / max(count, 1))
        value = int(32767 * amplitude * envelope * math.sin(2 * math.pi * frequency * i / RATE))
        samples += struct.pack("<h", value)
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    return header + fmt + b"data" + struct.pack("<I", len(samples)) + bytes(samples)


def _iso(minutes_ago):
    moment = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=minutes_ago)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.%f") + "Z"


def _samples(own_number):
    mailboxes = [
        {"id": "mb-own", "label": "Mine", "number": own_number, "own": True, "shared": False},
        {"id": "mb-sales", "label": "Sales", "number": "200", "own": False, "shared": True},
        {"id": "mb-night", "label": "Night line", "number": "290", "own": False, "shared": True,
         "unavailable": True},
    ]
    messages = [
        {"id": "vm-1", "mailboxId": "mb-own", "callerName": "Adam Kowalski", "callerNumber": "202",
         "createdAt": _iso(25), "durationSeconds": 12, "heard": False},
        {"id": "vm-2", "mailboxId": "mb-sales", "callerNumber": "+48600100200", "createdAt": _iso(60 * 5),
         "durationSeconds": 40, "heard": False},
        {"id": "vm-3", "mailboxId": "mb-own", "createdAt": _iso(60 * 27), "durationSeconds": 7, "heard": True},
        {"id": "vm-4", "mailboxId": "mb-sales", "callerName": "Marta Wiśniewska", "callerNumber": "+48 600-100-200",
         "createdAt": _iso(60 * 24 * 6), "durationSeconds": 75, "heard": True, "actionsAvailable": False},
    ]
    return mailboxes, messages


class Voicemail:
    def __init__(self, own_number):
        self.lock = threading.Lock()
        self.mailboxes, self.messages = _samples(own_number)
        self.content_from = None
        self.audio = {}      # id -> bytes of one's own
        self.raw = None      # a JSON value answered instead of the lists


def state(directory, own_number="201"):
    with directory.lock:
        if not hasattr(directory, "voicemail"):
            directory.voicemail = Voicemail(own_number)
        return directory.voicemail


def handles(path):
    return path == LIST_PATH or path.startswith(LIST_PATH + "/")


def _list(v):
    with v.lock:
        if v.raw is not None:
            return copy.deepcopy(v.raw)
        boxes = []
        for box in v.mailboxes:
            box = dict(box)
            mine = [m for m in v.messages if m.get("mailboxId") == box.get("id")]
            box["unread"] = sum(1 for m in mine if not m.get("heard"))
            box["total"] = len(mine)
            boxes.append(box)
        return {"mailboxes": boxes, "items": copy.deepcopy(v.messages), "contentFrom": v.content_from}


def _find(v, message_id):
    for m in v.messages:
        if m.get("id") == message_id:
            return m
    raise ApiError(404, "VOICEMAIL_NOT_FOUND", "No such message.")


def dispatch(request, path, query, bearer):
    try:
        device = bearer(request)
        v = state(request.directory, device["number"])
        if path == LIST_PATH:
            if request.command != "GET":
                raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
            return request.send_json(200, _list(v))
        segments = path[len(LIST_PATH) + 1:].split("/")
        message_id = urllib.parse.unquote(segments[0])
        action = segments[1] if len(segments) > 1 else None
        if len(segments) > 2:
            raise ApiError(404, "NOT_FOUND", "No such API path: " + path)
        with v.lock:
            message = _find(v, message_id)
            if action is None and request.command == "DELETE":
                v.messages.remove(message)
                return request.send_json(200, {})
            if action in ("heard", "unheard") and request.command == "PATCH":
                message["heard"] = action == "heard"
                return request.send_json(200, copy.deepcopy(message))
            if action == "audio" and request.command == "GET":
                audio = v.audio.get(message_id) or wav(min(message.get("durationSeconds", 1), 60))
                return request.send(200, audio, "audio/wav")
        raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)


def handle_control(request, method, path, body):
    if path != "/_sim/voicemail":
        return None
    v = state(request.directory)
    if method == "DELETE":
        own = next((b.get("number") for b in v.mailboxes if b.get("own")), "201")
        with v.lock:
            v.mailboxes, v.messages = _samples(own)
            v.content_from, v.audio, v.raw = None, {}, None
        return 200, {}
    if method == "POST":
        body = body()
        with v.lock:
            if "mailboxes" in body:
                v.mailboxes = list(body["mailboxes"])
            if "messages" in body:
                v.messages = list(body["messages"])
            if "contentFrom" in body:
                v.content_from = body["contentFrom"]
            if "audio" in body:
                for key, data in body["audio"].items():
                    v.audio[key] = base64.b64decode(data)
            if "body" in body:
                v.raw = body["body"]
        return 200, {}
    return None
