"""Colleague presence and outbound calling: GET /api/v1/mobile/presence (a versioned table with an
"etag" header and 304 for a matching "If-None-Match"), GET /api/v1/mobile/outbound-calling and
POST /api/v1/mobile/outbound-calling/dial, and their controls.

The presence table lists the members of the generated team (team.py) with their presence; a change
made through the control bumps the version and, on the chat event stream, sends the "presence" event
{"version", "previousVersion", "changes"} to every listener."""
import json

from . import team
from .directory import ApiError

PRESENCE_PATH = "/api/v1/mobile/presence"
OUTBOUND_PATH = "/api/v1/mobile/outbound-calling"
DIAL_PATH = "/api/v1/mobile/outbound-calling/dial"

CONTROL_HELP = """POST   /_sim/colleague-presence     {"number", "presence"}: a colleague's presence changes (new version, and a
                                     "presence" event on the chat event stream unless "event" is false);
                                     {"changes": [{"number", "presence"}]} for several at once
POST   /_sim/colleague-presence/refresh   sends a "presence" event asking for a full read (new version)
POST   /_sim/colleague-presence/frame     {"data": text}: sends that text as a "presence" event's data
POST   /_sim/colleague-presence/settings  {"etag": false} answers without the "etag" header;
                                     {"body": text} answers that raw body (null: the table again)
DELETE /_sim/colleague-presence     back to the start
POST   /_sim/outbound-calling       {"available": bool or any JSON}, {"destinations": {"<destination>":
                                     {"outcome", "dialString"}}}, {"default": {"outcome", "dialString"}}
DELETE /_sim/outbound-calling       back to the start"""

DEFAULT_DIAL = {"outcome": "pbx"}


class PresenceTable:
    def __init__(self):
        self.serial = 1
        self.presence = {}     # number -> wire word
        self.with_etag = True
        self.raw_body = None   # a broken body to answer instead of the table
        self.outbound_available = True
        self.destinations = {}  # destination -> {"outcome", "dialString"}
        self.default_dial = None

    @property
    def version(self):
        return "v%d" % self.serial


def table(directory):
    with directory.lock:
        if not hasattr(directory, "presence_table"):
            directory.presence_table = PresenceTable()
        return directory.presence_table


def _colleagues(directory, own_number):
    t = table(directory)
    members = team.book(directory).team(directory, own_number)
    out = []
    if not isinstance(members, list):
        return out
    for m in members:
        if not isinstance(m, dict) or "primaryNumber" not in m:
            continue
        number = m["primaryNumber"]
        out.append({"subscriberId": m.get("subscriberId", "sub-" + number), "number": number,
                    "presence": t.presence.get(number, m.get("presence", "available"))})
    return out


def handles(path):
    return path in (PRESENCE_PATH, OUTBOUND_PATH, DIAL_PATH)


def dispatch(request, path, bearer):
    """Answers one request of these paths itself (the presence answer carries headers)."""
    d = request.directory
    try:
        device = bearer(request)
        if path == PRESENCE_PATH and request.command == "GET":
            return _presence(request, d, device)
        if path == OUTBOUND_PATH and request.command == "GET":
            t = table(d)
            return request.send_json(200, {"available": t.outbound_available})
        if path == DIAL_PATH and request.command == "POST":
            return request.send_json(200, _dial(d, request.json_body()))
        raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)


def _presence(request, d, device):
    t = table(d)
    with d.lock:
        version, with_etag, raw = t.version, t.with_etag, t.raw_body
    tag = '"%s"' % version
    headers = {"ETag": tag} if with_etag else {}
    if raw is not None:
        return request.send(200, raw.encode("utf-8"), "application/json", headers)
    if request.headers_map.get("if-none-match") == tag:
        return request.send(304, b"", "", headers)
    body = {"version": version, "colleagues": _colleagues(d, device["number"])}
    return request.send(200, json.dumps(body).encode("utf-8"), "application/json", headers)


def _dial(d, body):
    if not isinstance(body, dict) or not isinstance(body.get("destination"), str):
        raise ApiError(400, "MOBILE_INVALID_REQUEST", '"destination" must be a text.')
    t = table(d)
    with d.lock:
        answer = t.destinations.get(body["destination"], t.default_dial)
    if answer is None:
        answer = dict(DEFAULT_DIAL, dialString="9" + body["destination"].lstrip("+"))
    return answer


def _send_event(sim, data):
    world = sim.chat
    with world.cond:
        world.broadcast.append(("presence", data))
        world.cond.notify_all()


def _subscriber_of(d, number):
    for c in _colleagues(d, None):
        if c["number"] == number:
            return c["subscriberId"]
    return "sub-" + number


def handle_control(request, method, path, body):
    """The controls of presence and outbound calling; None for other paths."""
    sim = request.simulator
    d = request.directory
    t = table(d)
    if (method, path) == ("POST", "/_sim/colleague-presence"):
        body = body()
        changes = body.get("changes", [{"number": body.get("number"), "presence": body.get("presence")}])
        for c in changes:
            if not isinstance(c.get("number"), str) or not c["number"]:
                raise ValueError('"number" must be a non-empty text')
        frame_changes = [{"subscriberId": _subscriber_of(d, c["number"]), "presence": c.get("presence")}
                         for c in changes]
        with d.lock:
            previous = t.version
            for c in changes:
                t.presence[c["number"]] = c.get("presence")
            t.serial += 1
            version = t.version
        if body.get("event", True):
            _send_event(sim, json.dumps({"version": version, "previousVersion": previous,
                                         "changes": frame_changes}))
        return 200, {"version": version, "previousVersion": previous}
    if (method, path) == ("POST", "/_sim/colleague-presence/refresh"):
        with d.lock:
            previous = t.version
            t.serial += 1
            version = t.version
        _send_event(sim, json.dumps({"version": version, "previousVersion": previous, "refresh": True}))
        return 200, {"version": version}
    if (method, path) == ("POST", "/_sim/colleague-presence/frame"):
        data = body().get("data")
        if not isinstance(data, str):
            raise ValueError('"data" must be a text')
        _send_event(sim, data)
        return 200, {}
    if (method, path) == ("POST", "/_sim/colleague-presence/settings"):
        body = body()
        with d.lock:
            if "etag" in body:
                t.with_etag = bool(body["etag"])
            if "body" in body:
                t.raw_body = body["body"]
        return 200, {"version": t.version}
    if (method, path) == ("DELETE", "/_sim/colleague-presence"):
        with d.lock:
            t.presence, t.with_etag, t.raw_body = {}, True, None
            t.serial += 1
        return 200, {}
    if (method, path) == ("POST", "/_sim/outbound-calling"):
        body = body()
        with d.lock:
            if "available" in body:
                t.outbound_available = body["available"]
            if "destinations" in body:
                t.destinations = dict(body["destinations"])
            if "default" in body:
                t.default_dial = body["default"]
        return 200, {}
    if (method, path) == ("DELETE", "/_sim/outbound-calling"):
        with d.lock:
            t.outbound_available, t.destinations, t.default_dial = True, {}, None
        return 200, {}
    return None
