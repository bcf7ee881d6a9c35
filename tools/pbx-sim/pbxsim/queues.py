"""Call queues: GET /api/v1/mobile/queues (the agent's queue state with its versions and the PBX's
"observedAt"), POST /api/v1/mobile/queues/commands ("set-queue", "login-all", "logout-all"), PUT
/api/v1/mobile/queues/pause (a body with "reasonId" starts a break, one without ends it), GET
/api/v1/mobile/queues/statistics/today, and their controls.

Commands and breaks carry the versions of the state they were based on and are refused with 409 when
either is stale. An accepted change bumps the state version and leaves the runtime status "pending"
until a control moves it on ("confirmed", "failed", "unavailable"...), unless "commandStatus" says
which status accepted changes answer with."""
import copy
import datetime
import threading

from .directory import ApiError

BASE = "/api/v1/mobile/queues"
COMMANDS = BASE + "/commands"
PAUSE = BASE + "/pause"
TODAY = BASE + "/statistics/today"

CONTROL_HELP = """POST   /_sim/queues                 {"runtimeStatus": text} the PBX's progress (new state version);
                                     {"commandStatus": text} the status accepted changes answer with
                                     (default "pending"); {"queues", "waiting", "pauseReasons", "pause",
                                     "wrapUpUntil", "waitingAvailable"} replace those parts (new state version);
                                     {"configurationVersion": text}; {"today": any JSON} today's figures
DELETE /_sim/queues                 back to the sample queues"""


def _iso(seconds_ago=0):
    moment = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=seconds_ago)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.%f") + "Z"


def _queue(qid, name, number, mode, logged_in, waiting=0, longest=None):
    return {"id": qid, "name": name, "number": number, "mode": mode, "loggedIn": logged_in, "paused": False,
            "waiting": waiting, "longestWaitingSince": longest}


class Queues:
    def __init__(self):
        self.lock = threading.Lock()
        self.state_version = 1
        self.configuration_version = "cfg-1"
        self.runtime_status = "confirmed"
        self.command_status = "pending"
        self.queues = [
            _queue("q-sales", "Sales", "500", "dynamic", True, 2, _iso(95)),
            _queue("q-support", "Support", "501", "dynamic", False),
            _queue("q-office", "Front office", "502", "fixed", False),
        ]
        self.waiting = [
            {"queueId": "q-sales", "callerNumber": "+48 600-100-200", "enteredAt": _iso(95), "position": 1},
            {"queueId": "q-sales", "callerNumber": None, "enteredAt": _iso(20), "position": 2},
        ]
        self.pause = None
        self.wrap_up_until = None
        self.pause_reasons = [
            {"id": "lunch", "label": "Lunch", "description": "Up to 30 minutes"},
            {"id": "training", "label": "Training", "description": None},
            {"id": "other", "label": "Other"},
        ]
        self.waiting_available = True
        self.today = {"answeredCalls": 14, "missedCalls": 2, "totalTalkSeconds": 3725, "averageTalkSeconds": 266,
                      "averageWaitSeconds": 21, "pauseCount": 2, "pauseSeconds": 1290, "sourceAvailable": True}

    def snapshot(self):
        return {"stateVersion": self.state_version, "configurationVersion": self.configuration_version,
                "runtimeStatus": self.runtime_status, "queues": copy.deepcopy(self.queues),
                "waiting": copy.deepcopy(self.waiting), "pause": copy.deepcopy(self.pause),
                "wrapUpUntil": self.wrap_up_until, "pauseReasons": copy.deepcopy(self.pause_reasons),
                "waitingAvailable": self.waiting_available, "observedAt": _iso()}


def state(directory):
    with directory.lock:
        if not hasattr(directory, "queue_work"):
            directory.queue_work = Queues()
        return directory.queue_work


def handles(path):
    return path in (BASE, COMMANDS, PAUSE, TODAY)


def _object(request):
    body = request.json_body()
    if not isinstance(body, dict):
        raise ApiError(400, "MOBILE_INVALID_REQUEST", "The body must be a JSON object.")
    return body


def _check_versions(q, body):
    if body.get("expectedStateVersion") != q.state_version or \
            body.get("expectedConfigurationVersion") != q.configuration_version:
        raise ApiError(409, "QUEUE_STATE_CONFLICT", "The queue state changed meanwhile.")


def _changed(q):
    q.state_version += 1
    q.runtime_status = q.command_status


def _command(q, body):
    _check_versions(q, body)
    kind = body.get("kind")
    if kind == "set-queue":
        target = next((x for x in q.queues if x["id"] == body.get("queueId")), None)
        if target is None:
            raise ApiError(404, "QUEUE_NOT_FOUND", "No such queue.")
        if target["mode"] == "fixed" or not isinstance(body.get("loggedIn"), bool):
            raise ApiError(422, "QUEUE_COMMAND_REFUSED", "This queue cannot be changed that way.")
        target["loggedIn"] = body["loggedIn"]
    elif kind in ("login-all", "logout-all"):
        for x in q.queues:
            if x["mode"] != "fixed":
                x["loggedIn"] = kind == "login-all"
    else:
        raise ApiError(400, "MOBILE_INVALID_REQUEST", 'Unknown "kind".')
    _changed(q)


def _pause(q, body):
    _check_versions(q, body)
    if "reasonId" in body:
        reason = next((r for r in q.pause_reasons if r["id"] == body["reasonId"]), None)
        if reason is None:
            raise ApiError(422, "QUEUE_PAUSE_REASON_UNKNOWN", "No such break reason.")
        q.pause = {"since": _iso(), "reasonId": reason["id"], "reasonLabel": reason["label"]}
    else:
        q.pause = None
    _changed(q)


def dispatch(request, path, query, bearer):
    try:
        bearer(request)
        q = state(request.directory)
        key = (request.command, path)
        if key == ("GET", BASE):
            with q.lock:
                return request.send_json(200, q.snapshot())
        if key == ("GET", TODAY):
            with q.lock:
                return request.send_json(200, copy.deepcopy(q.today))
        if key == ("POST", COMMANDS):
            body = _object(request)
            with q.lock:
                _command(q, body)
                return request.send_json(200, q.snapshot())
        if key == ("PUT", PAUSE):
            body = _object(request)
            with q.lock:
                _pause(q, body)
                return request.send_json(200, q.snapshot())
        raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)


def handle_control(request, method, path, body):
    if path != "/_sim/queues":
        return None
    d = request.directory
    if method == "DELETE":
        with d.lock:
            d.queue_work = Queues()
        return 200, {}
    if method != "POST":
        return None
    body = body()
    q = state(d)
    with q.lock:
        parts = {"queues": "queues", "waiting": "waiting", "pauseReasons": "pause_reasons", "pause": "pause",
                 "wrapUpUntil": "wrap_up_until", "waitingAvailable": "waiting_available"}
        bumped = False
        for key, attribute in parts.items():
            if key in body:
                setattr(q, attribute, copy.deepcopy(body[key]))
                bumped = True
        if "runtimeStatus" in body:
            q.runtime_status = body["runtimeStatus"]
            bumped = True
        if bumped:
            q.state_version += 1
        if "commandStatus" in body:
            q.command_status = body["commandStatus"]
        if "configurationVersion" in body:
            q.configuration_version = body["configurationVersion"]
        if "today" in body:
            q.today = copy.deepcopy(body["today"])
        return 200, {"stateVersion": q.state_version}
