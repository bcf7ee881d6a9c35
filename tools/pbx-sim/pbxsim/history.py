"""The call history: GET /api/v1/mobile/calls (pages of the employee's calls, newest first, filtered by
"counterpart" numbers and a "from" instant), and its controls.

By default the history holds a handful of sample calls of the last days; a test replaces them with its
own records or with a number of generated ones, and can report the call records as unavailable. With
--sip-server, every call of the test employee that the SIP server carries is added once it ended
(`record_sip_call`)."""
import datetime
import threading
import urllib.parse
import uuid

from .directory import ApiError

CALLS_PATH = "/api/v1/mobile/calls"

CONTROL_HELP = """POST   /_sim/calls                  {"calls": [call records as the PBX writes them]} replaces the history;
                                     {"generate": n} makes n calls, one every 30 minutes back from now;
                                     {"add": [{"counterparty", "direction", "disposition", "minutesAgo",
                                               "billableSeconds"}]} adds calls (with a colleague, say);
                                     {"sourceAvailable": bool} what the answers say
DELETE /_sim/calls                  back to the sample calls"""

_SAMPLES = [
    # minutes ago, direction, disposition, counterparty, seconds, destination name
    (12, "inbound", "answered", "202", 185, None),
    (55, "inbound", "no_answer", "+48 600 100 200", 0, None),
    (130, "outbound", "answered", "203", 65, "Ewa Nowak"),
    (60 * 20, "outbound", "no_answer", "+48 22 123 45 67", 0, None),
    (60 * 26, "inbound", "no_answer", "", 0, None),
    (60 * 50, "inbound", "answered", "+48 600 100 200", 312, None),
    (60 * 24 * 9, "outbound", "busy", "700", 0, "Reception"),
]


def _iso(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f") + "Z"


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


def _record(index, minutes_ago, direction, disposition, counterparty, seconds, name=None):
    call = {"id": "call-%d" % index, "direction": direction, "disposition": disposition,
            "counterparty": counterparty, "startedAt": _iso(_now() - datetime.timedelta(minutes=minutes_ago)),
            "billableSeconds": seconds}
    if name is not None:
        call["destinationName"] = name
    return call


def _samples():
    return [_record(i + 1, *s) for i, s in enumerate(_SAMPLES)]


def _generated(n):
    out = []
    for i in range(n):
        answered = i % 3 != 1
        direction = "inbound" if i % 2 == 0 else "outbound"
        out.append(_record(i + 1, 30 * i + 5, direction, "answered" if answered else "no_answer",
                           "60%d" % (i % 7), 60 + i if answered else 0))
    return out


class History:
    def __init__(self):
        self.lock = threading.Lock()
        self.calls = _samples()
        self.source_available = True


def state(directory):
    """The history of a directory (made on first use; a reset makes a new directory and so a new one)."""
    with directory.lock:
        if not hasattr(directory, "call_history"):
            directory.call_history = History()
        return directory.call_history


def record_sip_call(directory, employee, call):
    """Adds a call the SIP server carried (sipserver.CallLog) to the history when the employee (their SIP
    user or address of record) is one of its parties: outbound when they called, inbound when they
    were called. An unanswered call is "busy" when the far end said so, else "no_answer"."""
    own = {employee["sip"]["username"], employee["sip"]["addressOfRecord"], employee["number"]}
    if call["from"] in own:
        direction, counterparty = "outbound", call["to"]
    elif call["to"] in own:
        direction, counterparty = "inbound", call["from"]
    else:
        return None
    if call["answered"]:
        disposition = "answered"
    elif call["status"] in (486, 600):
        disposition = "busy"
    else:
        disposition = "no_answer"
    started = datetime.datetime.fromtimestamp(call["startedAt"], datetime.timezone.utc)
    h = state(directory)
    with h.lock:
        record = {"id": "call-sip-" + uuid.uuid4().hex, "direction": direction, "disposition": disposition,
                  "counterparty": counterparty, "startedAt": _iso(started), "billableSeconds": call["seconds"]}
        h.calls.append(record)
    return record


def _parse_time(text):
    text = text.replace("Z", "+00:00")
    return datetime.datetime.fromisoformat(text)


def handles(path):
    return path == CALLS_PATH


def dispatch(request, path, query, bearer):
    try:
        bearer(request)
        if request.command != "GET":
            raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
        params = urllib.parse.parse_qs(query, keep_blank_values=True)
        try:
            page = int(params.get("page", ["1"])[0])
            size = int(params.get("pageSize", ["25"])[0])
        except ValueError:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"page" and "pageSize" must be numbers.')
        if page < 1 or size < 1:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"page" and "pageSize" must be at least 1.')
        h = state(request.directory)
        with h.lock:
            calls, available = list(h.calls), h.source_available
        counterparts = params.get("counterpart")
        if counterparts:
            calls = [c for c in calls if c.get("counterparty") in counterparts]
        if "from" in params:
            start = _parse_time(params["from"][0])
            calls = [c for c in calls if _parse_time(c["startedAt"]) >= start]
        calls.sort(key=lambda c: _parse_time(c["startedAt"]), reverse=True)
        items = calls[(page - 1) * size:page * size]
        return request.send_json(200, {"items": items, "total": len(calls), "sourceAvailable": available})
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)


def handle_control(request, method, path, body):
    if path != "/_sim/calls":
        return None
    h = state(request.directory)
    if method == "DELETE":
        with h.lock:
            h.calls, h.source_available = _samples(), True
        return 200, {}
    if method == "POST":
        body = body()
        with h.lock:
            if "calls" in body:
                if not isinstance(body["calls"], list):
                    raise ValueError('"calls" must be a list')
                h.calls = list(body["calls"])
            if "add" in body:
                if not isinstance(body["add"], list):
                    raise ValueError('"add" must be a list')
                for extra in body["add"]:
                    call = dict(extra)
                    if "startedAt" not in call:
                        call["startedAt"] = _iso(_now() - datetime.timedelta(minutes=float(call.pop("minutesAgo", 0))))
                    call.setdefault("id", "call-added-%d" % (len(h.calls) + 1))
                    call.setdefault("billableSeconds", 0)
                    h.calls.append(call)
            if "generate" in body:
                h.calls = _generated(int(body["generate"]))
            if "sourceAvailable" in body:
                h.source_available = bool(body["sourceAvailable"])
            return 200, {"count": len(h.calls)}
    return None
