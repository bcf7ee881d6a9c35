"""The control API under /_sim: how tests set the simulator up and switch its failures.

GET    /_sim/ready                  what ready.json holds
GET    /_sim/state                  employees, devices, phone settings, pending rules
POST   /_sim/reset                  back to the start state (same authority and pairing token)
POST   /_sim/fail                   {"method","path","query","status","body"|"code","message"|"json",
                                     "contentType","headers","delayMs","drop","dropAnswer","times"}
                                     ("query": {"page": "2"} hits only requests whose query carries it)
DELETE /_sim/fail                   clear every rule
POST   /_sim/redirect               {"method","path","location","status" (302),"times"}
GET    /_sim/requests               recorded requests (?path=...&method=...)
DELETE /_sim/requests               forget them
POST   /_sim/employees              {"number","displayName","appPassword","sip":{username,password,
                                     addressOfRecord},"accessDisabled","newDeviceAccess","person"}
POST   /_sim/pairing-codes          {"number","token","ttlSeconds","withPin","tlsPin"} -> {"token","code","link"}
POST   /_sim/pairing-codes/expire   {"token"}
POST   /_sim/sessions               {"number","deviceName","platform","appVersion","contentAccess"}
                                     -> {"accessToken","deviceId"}
POST   /_sim/sessions/revoke        {"accessToken"}
POST   /_sim/devices                {"number","name","platform","appVersion","contentAccess",
                                     "contentConfirmation","pairedBy","id"} -> the device as listed
POST   /_sim/phone                  {"url","iceServers","ttlSeconds"}
POST   /_sim/tls                    {"authority": "own" | "other"}

The chat world's controls are listed in pbxsim/chat.py; the team directory and the client book: see
team.CONTROL_HELP; colleague presence and outbound calling: presence.CONTROL_HELP; the calls area: the
CONTROL_HELP of history, voicemail, rooms and queues."""
from . import history, presence, queues, rooms, team, updates, voicemail
from .directory import ApiError


def _body(request):
    body = request.json_body()
    if body is None:
        return {}
    if not isinstance(body, dict):
        raise ValueError("the body must be a JSON object")
    return body


def _number(body):
    number = body.get("number")
    if not isinstance(number, str) or not number:
        raise ValueError('"number" must be a non-empty text')
    return number


def handle(request, method, path, query):
    sim = request.simulator
    d = sim.directory
    key = (method, path)

    if key == ("GET", "/_sim/ready"):
        return 200, sim.ready
    if key == ("GET", "/_sim/state"):
        return 200, d.snapshot() | {"rules": sim.failures.pending(), "authority": sim.authority}
    if key == ("POST", "/_sim/reset"):
        sim.reset()
        return 200, {}
    if key == ("POST", "/_sim/fail"):
        sim.failures.add(_body(request))
        return 200, {}
    if key == ("DELETE", "/_sim/fail"):
        sim.failures.clear()
        return 200, {}
    if key == ("POST", "/_sim/redirect"):
        body = _body(request)
        location = body.get("location")
        if not isinstance(location, str) or not location:
            raise ValueError('"location" must be a non-empty text')
        sim.failures.add({"method": body.get("method", "*"), "path": body.get("path"),
                          "status": body.get("status", 302), "headers": {"Location": location},
                          "times": body.get("times", 1)})
        return 200, {}
    if key == ("GET", "/_sim/requests"):
        first = lambda name: query.get(name, [None])[0]
        return 200, sim.requests.entries(first("path"), first("method"))
    if key == ("DELETE", "/_sim/requests"):
        sim.requests.clear()
        return 200, {}
    if key == ("POST", "/_sim/employees"):
        body = _body(request)
        employee = d.put_employee(_number(body), body.get("displayName"), body.get("appPassword"),
                                  body.get("sip"), body.get("accessDisabled"), body.get("newDeviceAccess"),
                                  body.get("person", True))
        return 200, employee
    if key == ("POST", "/_sim/pairing-codes"):
        body = _body(request)
        pin = body.get("tlsPin")
        if pin is not None and not isinstance(pin, str):
            raise ValueError('"tlsPin" must be a text')
        return 200, d.issue_pairing_code(_number(body), body.get("token"), float(body.get("ttlSeconds", 600)),
                                         bool(body.get("withPin", True)), pin=pin)
    if key == ("POST", "/_sim/pairing-codes/expire"):
        d.expire_pairing_token(str(_body(request).get("token")))
        return 200, {}
    if key == ("POST", "/_sim/sessions"):
        body = _body(request)
        return 200, d.issue_session(_number(body), body.get("deviceName", "Test device"),
                                    body.get("platform", "windows"), body.get("appVersion", "0.0.0"),
                                    body.get("contentAccess", "full"))
    if key == ("POST", "/_sim/sessions/revoke"):
        if not d.revoke_token(str(_body(request).get("accessToken"))):
            raise ApiError(404, "SIM_NOT_FOUND", "Unknown access token")
        return 200, {}
    if key == ("POST", "/_sim/devices"):
        body = _body(request)
        device = d.add_device(_number(body), body.get("name", "Phone"), body.get("platform", "android"),
                              body.get("appVersion", "1.0.0"), body.get("contentAccess", "full"),
                              body.get("pairedBy"), body.get("contentConfirmation", "phone_or_portal"),
                              body.get("id"))
        return 200, d.device_json(device, False)
    if key == ("POST", "/_sim/phone"):
        body = _body(request)
        with d.lock:
            if "url" in body:
                d.sip_url = str(body["url"])
            if "iceServers" in body:
                if not isinstance(body["iceServers"], list):
                    raise ValueError('"iceServers" must be a list')
                d.ice_servers = body["iceServers"]
            if "ttlSeconds" in body:
                d.phone_session_ttl = float(body["ttlSeconds"])
        return 200, {}
    if key == ("POST", "/_sim/tls"):
        sim.use_authority(_body(request).get("authority", "own"))
        return 200, {}
    answer = team.handle_control(request, method, path, lambda: _body(request))
    if answer is not None:
        return answer
    answer = presence.handle_control(request, method, path, lambda: _body(request))
    if answer is not None:
        return answer
    for area in (history, voicemail, rooms, queues, updates):
        answer = area.handle_control(request, method, path, lambda: _body(request))
        if answer is not None:
            return answer
    raise ApiError(404, "SIM_NOT_FOUND", "No control route %s %s" % (method, path))
