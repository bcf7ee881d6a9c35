"""Conference rooms: GET /api/v1/mobile/conference-rooms, and its control.

By default the PBX has three rooms, one of them asking for a PIN."""
import copy
import threading

from .directory import ApiError

ROOMS_PATH = "/api/v1/mobile/conference-rooms"

CONTROL_HELP = """POST   /_sim/conference-rooms       {"rooms": any JSON} answers with that value
DELETE /_sim/conference-rooms       back to the sample rooms"""

SAMPLE_ROOMS = [
    {"id": "room-1", "name": "Daily stand-up", "number": "800", "pinRequired": False, "maxParticipants": 10},
    {"id": "room-2", "name": "Board room", "number": "801", "pinRequired": True, "maxParticipants": 3},
    {"id": "room-3", "name": "One to one", "number": "802", "pinRequired": False, "maxParticipants": 1},
]


class Rooms:
    def __init__(self):
        self.lock = threading.Lock()
        self.answer = copy.deepcopy(SAMPLE_ROOMS)


def state(directory):
    with directory.lock:
        if not hasattr(directory, "conference_rooms"):
            directory.conference_rooms = Rooms()
        return directory.conference_rooms


def handles(path):
    return path == ROOMS_PATH


def dispatch(request, path, query, bearer):
    try:
        bearer(request)
        if request.command != "GET":
            raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
        r = state(request.directory)
        with r.lock:
            return request.send_json(200, copy.deepcopy(r.answer))
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)


def handle_control(request, method, path, body):
    if path != "/_sim/conference-rooms":
        return None
    r = state(request.directory)
    with r.lock:
        if method == "DELETE":
            r.answer = copy.deepcopy(SAMPLE_ROOMS)
            return 200, {}
        if method == "POST":
            r.answer = body().get("rooms")
            return 200, {}
    return None
