"""A push relay beside the PBX, under the second base path /relay: POST /relay/v1/push/devices with
{"apnsToken": token} answers {"handle": "relay-" + token}. Tests read what reached it from the request
log; the desktop must never reach it."""

from .directory import ApiError

DEVICES_PATH = "/relay/v1/push/devices"


def handles(path):
    return path.startswith("/relay/")


def dispatch(request, path):
    try:
        if path != DEVICES_PATH:
            raise ApiError(404, "NOT_FOUND", "Not found: " + path)
        if request.command != "POST":
            raise ApiError(405, "METHOD_NOT_ALLOWED", "%s is not allowed on %s." % (request.command, path))
        body = request.json_body()
        token = body.get("apnsToken") if isinstance(body, dict) else None
        if not isinstance(token, str) or not token:
            raise ApiError(400, "INVALID_REQUEST", '"apnsToken" must be a text.')
        return request.send_json(200, {"handle": "relay-" + token})
    except ApiError as e:
        return request.send_error_body(e.status, e.code, e.message)
