"""What the simulated PBX knows: employees, pairing tokens, paired devices and access tokens.

Everything lives in memory and is guarded by one lock; handlers run on many threads."""
import base64
import datetime
import json
import secrets
import threading
import uuid

PLATFORMS = ("ios", "android", "macos", "windows")
# The wire values of an employee's availability. The PBX's team directory reports a break as "break".
AVAILABILITIES = ("available", "break", "offline")


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def iso(moment):
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def new_token(length=0):
    """43 characters of the base64url alphabet (32 random bytes, unpadded), or as many as length asks."""
    if length <= 0:
        return secrets.token_urlsafe(32)
    return secrets.token_urlsafe(length)[:length]


def pairing_link(code_text):
    p = base64.urlsafe_b64encode(code_text.encode("utf-8")).decode("ascii").rstrip("=")
    return "velloquin://pair?p=" + p


class ApiError(Exception):
    """An error answer of the REST API: status and the {"code", "message"} body."""

    def __init__(self, status, code, message):
        super().__init__(message)
        self.status = status
        self.code = code
        self.message = message


class Directory:
    def __init__(self, api_url, pin, sip_url):
        self.lock = threading.RLock()
        self.api_url = api_url
        self.pin = pin
        self.sip_url = sip_url
        self.ice_servers = []
        self.phone_session_ttl = 600
        self.access_token_length = 0
        self.employees = {}      # number -> dict
        self.pairing_tokens = {}  # token -> {"number", "used", "expiresAt", "pairedBy"}
        self.devices = {}        # id -> dict
        self.sessions = {}       # access token -> device id
        self.merges = []

    # -- employees and pairing codes ---------------------------------------------------------------

    def put_employee(self, number, display_name=None, app_password=None, sip=None,
                     access_disabled=None, new_device_access=None, person=True):
        with self.lock:
            employee = self.employees.get(number)
            if employee is None:
                employee = {
                    "number": number,
                    "subscriberId": "sub-" + number,
                    "personId": "person-" + number,
                    "displayName": "Employee " + number,
                    "appPassword": secrets.token_urlsafe(12),
                    "availability": "available",
                    "sip": {"username": number, "password": secrets.token_urlsafe(12),
                            "addressOfRecord": number},
                    "accessDisabled": False,
                    "newDeviceAccess": "full",
                    "person": True,
                }
                self.employees[number] = employee
            if display_name is not None:
                employee["displayName"] = display_name
            if app_password is not None:
                employee["appPassword"] = app_password
            if sip:
                employee["sip"].update({k: str(v) for k, v in sip.items()
                                        if k in ("username", "password", "addressOfRecord")})
            if access_disabled is not None:
                employee["accessDisabled"] = bool(access_disabled)
            if new_device_access is not None:
                if new_device_access not in ("full", "limited"):
                    raise ApiError(400, "SIM_BAD_REQUEST", "newDeviceAccess is full or limited")
                employee["newDeviceAccess"] = new_device_access
            employee["person"] = bool(person)
            return dict(employee)

    def issue_pairing_code(self, number, token=None, ttl_seconds=600, with_pin=True, paired_by="employee",
                           pin=None):
        """A new one-time pairing token and its code and link. `pin` replaces the authority's pin in
        the code (tests of a code that names another authority)."""
        with self.lock:
            if number not in self.employees:
                raise ApiError(404, "SIM_NOT_FOUND", "No employee with number " + number)
            token = token or new_token()
            self.pairing_tokens[token] = {
                "number": number, "used": False, "pairedBy": paired_by,
                "expiresAt": now_utc() + datetime.timedelta(seconds=ttl_seconds),
            }
        code = {"kind": "velloquin-pairing", "v": 2, "apiUrl": self.api_url, "number": number, "token": token}
        if with_pin:
            code["tlsPin"] = pin or self.pin
        text = json.dumps(code, separators=(",", ":"))
        return {"token": token, "code": text, "link": pairing_link(text)}

    def expire_pairing_token(self, token):
        with self.lock:
            entry = self.pairing_tokens.get(token)
            if entry is None:
                raise ApiError(404, "SIM_NOT_FOUND", "Unknown pairing token")
            entry["expiresAt"] = now_utc() - datetime.timedelta(seconds=1)

    # -- sessions ----------------------------------------------------------------------------------

    def device_of(self, access_token):
        with self.lock:
            device_id = self.sessions.get(access_token)
            device = self.devices.get(device_id) if device_id else None
            if device is None:
                raise ApiError(401, "MOBILE_UNAUTHORIZED", "The session is not valid.")
            device["lastSeenAt"] = now_utc()
            return device

    def _check_identity(self, body):
        for key in ("deviceName", "platform", "appVersion"):
            if not isinstance(body.get(key), str) or not body.get(key):
                raise ApiError(400, "MOBILE_INVALID_REQUEST", '"%s" must be a non-empty string.' % key)
        if body["platform"] not in PLATFORMS:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", "Unknown platform: " + body["platform"])
        previous = body.get("previousAccessToken")
        if previous is not None and not isinstance(previous, str):
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"previousAccessToken" must be a string.')

    def login(self, body):
        number, password = body.get("number"), body.get("password")
        if not isinstance(number, str) or not isinstance(password, str):
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"number" and "password" must be strings.')
        self._check_identity(body)
        with self.lock:
            employee = self.employees.get(number)
            if employee is None or not secrets.compare_digest(employee["appPassword"].encode(), password.encode()):
                raise ApiError(401, "MOBILE_INVALID_CREDENTIALS", "Incorrect number or app password.")
            if employee["accessDisabled"]:
                raise ApiError(403, "MOBILE_ACCESS_DISABLED", "App access is switched off for this number.")
            return self._open_session(employee, body, "password")

    def pair(self, body):
        token = body.get("token")
        if not isinstance(token, str):
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"token" must be a string.')
        self._check_identity(body)
        with self.lock:
            entry = self.pairing_tokens.get(token)
            if entry is None:
                raise ApiError(400, "MOBILE_PAIRING_CODE_INVALID", "The pairing code is not valid.")
            if entry["used"]:
                raise ApiError(409, "MOBILE_PAIRING_CODE_USED", "The pairing code has already been used.")
            if entry["expiresAt"] <= now_utc():
                raise ApiError(410, "MOBILE_PAIRING_CODE_EXPIRED", "The pairing code has expired.")
            employee = self.employees[entry["number"]]
            if employee["accessDisabled"]:
                raise ApiError(403, "MOBILE_ACCESS_DISABLED", "App access is switched off for this number.")
            entry["used"] = True
            return self._open_session(employee, body, entry["pairedBy"])

    def _open_session(self, employee, body, paired_by):
        # A device that pairs again hands in its old token: it keeps its device record instead of
        # appearing twice, and the old token stops working.
        device = None
        previous = body.get("previousAccessToken")
        if previous:
            old_id = self.sessions.get(previous)
            old = self.devices.get(old_id) if old_id else None
            if old is not None and old["number"] == employee["number"]:
                device = old
                self._drop_tokens_of(old["id"])
        if device is None:
            has_full = any(d["number"] == employee["number"] and d["contentAccess"] == "full"
                           for d in self.devices.values())
            limited = employee["newDeviceAccess"] == "limited" and has_full
            device = self.add_device(employee["number"], body["deviceName"], body["platform"],
                                     body["appVersion"], "limited" if limited else "full", paired_by)
        else:
            device.update({"name": body["deviceName"], "platform": body["platform"],
                           "appVersion": body["appVersion"], "lastSeenAt": now_utc()})
        access_token = new_token(self.access_token_length)
        self.sessions[access_token] = device["id"]
        answer = self.identity(device)
        answer["accessToken"] = access_token
        return answer

    def _drop_tokens_of(self, device_id):
        for token in [t for t, d in self.sessions.items() if d == device_id]:
            del self.sessions[token]

    def add_device(self, number, name, platform, app_version, content_access="full", paired_by=None,
                   confirmation="phone_or_portal", device_id=None):
        with self.lock:
            if number not in self.employees:
                raise ApiError(404, "SIM_NOT_FOUND", "No employee with number " + number)
            device = {
                "id": device_id or str(uuid.uuid4()), "number": number, "name": name, "platform": platform,
                "appVersion": app_version, "lastSeenAt": now_utc(), "contentAccess": content_access,
                "contentFrom": now_utc(), "contentConfirmation": confirmation, "pairedBy": paired_by,
            }
            self.devices[device["id"]] = device
            return device

    def issue_session(self, number, name="Test device", platform="windows", app_version="0.0.0",
                      content_access="full"):
        """A session as if the device had paired (for tests that start signed in)."""
        with self.lock:
            device = self.add_device(number, name, platform, app_version, content_access, "employee")
            token = new_token(self.access_token_length)
            self.sessions[token] = device["id"]
            return {"accessToken": token, "deviceId": device["id"]}

    def revoke_token(self, access_token):
        with self.lock:
            return self.sessions.pop(access_token, None) is not None

    def logout(self, device):
        with self.lock:
            self._drop_tokens_of(device["id"])
            self.devices.pop(device["id"], None)

    # -- what the API answers ----------------------------------------------------------------------

    def device_json(self, device, current):
        out = {
            "id": device["id"], "name": device["name"], "platform": device["platform"],
            "appVersion": device["appVersion"], "lastSeenAt": iso(device["lastSeenAt"]),
            "current": current, "contentAccess": device["contentAccess"],
        }
        if device["contentAccess"] == "limited":
            out["contentFrom"] = iso(device["contentFrom"])
            out["contentConfirmation"] = device["contentConfirmation"]
            out["confirmingPhones"] = [d["name"] for d in self.devices.values()
                                       if d["number"] == device["number"] and d["contentAccess"] == "full"]
        if device.get("pairedBy"):
            out["pairedBy"] = device["pairedBy"]
        return out

    def identity(self, device):
        with self.lock:
            employee = self.employees[device["number"]]
            out = {"subscriber": {"id": employee["subscriberId"], "label": employee["displayName"],
                                  "primaryNumber": employee["number"]},
                   "device": self.device_json(device, True)}
            if employee["person"]:
                out["person"] = {"id": employee["personId"], "displayName": employee["displayName"],
                                 "availability": employee["availability"]}
            return out

    def set_availability(self, device, value):
        if value not in AVAILABILITIES:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", "Unknown availability: %s" % (value,))
        with self.lock:
            self.employees[device["number"]]["availability"] = value
            return self.identity(device)

    def devices_of(self, device):
        with self.lock:
            mine = [d for d in self.devices.values() if d["number"] == device["number"]]
            return [self.device_json(d, d["id"] == device["id"]) for d in mine]

    def _other_device(self, device, device_id):
        other = self.devices.get(device_id)
        if other is None or other["number"] != device["number"]:
            raise ApiError(404, "MOBILE_DEVICE_NOT_FOUND", "The device is not paired with this number.")
        if device["contentAccess"] != "full":
            raise ApiError(403, "MOBILE_DEVICE_CONFIRMATION_FORBIDDEN",
                           "Only a device with full access can do this.")
        return other

    def revoke_device(self, device, device_id):
        with self.lock:
            other = self._other_device(device, device_id)
            self._drop_tokens_of(other["id"])
            del self.devices[other["id"]]

    def confirm_device(self, device, device_id):
        with self.lock:
            other = self._other_device(device, device_id)
            other["contentAccess"] = "full"

    def phone_session(self, device):
        with self.lock:
            sip = self.employees[device["number"]]["sip"]
            expires = now_utc() + datetime.timedelta(seconds=self.phone_session_ttl)
            return {"url": self.sip_url, "addressOfRecord": sip["addressOfRecord"],
                    "username": sip["username"], "password": sip["password"],
                    "expiresAt": iso(expires), "iceServers": list(self.ice_servers)}

    def merge(self, device, body):
        held, added = body.get("heldCallId"), body.get("addedCallId")
        if not isinstance(held, str) or not held or not isinstance(added, str) or not added:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", '"heldCallId" and "addedCallId" must be non-empty strings.')
        code = "".join(secrets.choice("0123456789") for _ in range(6))
        with self.lock:
            self.merges.append({"number": device["number"], "heldCallId": held, "addedCallId": added,
                                "adHocCode": code})
        return {"adHocCode": code}

    def snapshot(self):
        with self.lock:
            return {
                "employees": [dict(e) for e in self.employees.values()],
                "devices": [self.device_json(d, False) | {"number": d["number"]} for d in self.devices.values()],
                "sessions": len(self.sessions),
                "merges": list(self.merges),
                "phone": {"url": self.sip_url, "iceServers": self.ice_servers, "ttlSeconds": self.phone_session_ttl},
            }
