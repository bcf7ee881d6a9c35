"""The PBX's REST API under /api/v1, as the client uses it."""
import re
import urllib.parse

from . import team
from .directory import ApiError

_DEVICE_ACTION = re.compile(r"^/api/v1/mobile/devices/([^/]+)/(revoke|confirm)$")


def _bearer(request):
    header = request.headers.get("authorization", "")
    if not header.startswith("Bearer ") or not header[7:].strip():
        raise ApiError(401, "MOBILE_UNAUTHORIZED", "Sign-in is required.")
    return request.directory.device_of(header[7:].strip())


# The device of the request's bearer token (also for the paths answered outside this module).
bearer = _bearer


def _object(request):
    body = request.json_body()
    if not isinstance(body, dict):
        raise ApiError(400, "MOBILE_INVALID_REQUEST", "The body must be a JSON object.")
    return body


def handle(request, method, path):
    """Answers one API request: returns (status, JSON value); raises ApiError for error answers."""
    d = request.directory
    routes = {
        ("GET", "/api/v1/runtime"): lambda: (200, {"webRtcUrl": d.sip_url, "apiVersion": 1}),
        ("POST", "/api/v1/mobile/login"): lambda: (200, d.login(_object(request))),
        ("POST", "/api/v1/mobile/pair"): lambda: (200, d.pair(_object(request))),
        ("GET", "/api/v1/mobile/session"): lambda: (200, d.identity(_bearer(request))),
        ("POST", "/api/v1/mobile/logout"): lambda: _logout(request),
        ("PATCH", "/api/v1/mobile/availability"): lambda: _availability(request),
        ("GET", "/api/v1/mobile/devices"): lambda: (200, d.devices_of(_bearer(request))),
        ("POST", "/api/v1/mobile/phone-session"): lambda: (200, d.phone_session(_bearer(request))),
        ("POST", "/api/v1/mobile/calls/merge"): lambda: _merge(request),
    }
    route = routes.get((method, path))
    if route is not None:
        return route()
    answer = team.handle_api(request, method, path, _bearer)
    if answer is not None:
        return answer
    match = _DEVICE_ACTION.match(path)
    if match and method == "POST":
        device = _bearer(request)
        device_id = urllib.parse.unquote(match.group(1))
        if match.group(2) == "revoke":
            d.revoke_device(device, device_id)
        else:
            d.confirm_device(device, device_id)
        return 200, {}
    if any(p == path for (_, p) in routes) or match or path in ("/api/v1/mobile/team", "/api/v1/mobile/contacts"):
        raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (method, path))
    raise ApiError(404, "NOT_FOUND", "No such API path: " + path)


def _logout(request):
    request.directory.logout(_bearer(request))
    return 200, {}


def _availability(request):
    device = _bearer(request)
    body = _object(request)
    return 200, request.directory.set_availability(device, body.get("availability"))


def _merge(request):
    device = _bearer(request)
    return 200, request.directory.merge(device, _object(request))
