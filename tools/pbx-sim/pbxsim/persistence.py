"""What a local run keeps between starts (--keep-state): the secrets of the test employee, the paired
devices and their access tokens, and each employee's availability, in "directory.json" of the state
folder. With the authority (reused from the same folder) and the same port, a second start is the
same PBX to a client that paired with the first one.

The file holds access tokens: it is written readable by its owner only, through a temporary file and
a rename, so a start never reads half of it. A file that cannot be read is left alone and the
simulator starts as if it were not there."""
import datetime
import json
import os
import threading

FILE_NAME = "directory.json"
_DEVICE_TIMES = ("lastSeenAt", "contentFrom")


def load(state_dir):
    """The saved state, or None when there is none or it cannot be read."""
    path = os.path.join(state_dir, FILE_NAME)
    try:
        with open(path, encoding="utf-8") as f:
            saved = json.load(f)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as e:
        print("pbx-sim: ignoring %s: %s" % (path, e))
        return None
    return saved if isinstance(saved, dict) else None


def restore(directory, saved):
    """Puts the saved devices, access tokens and availabilities into a directory in its start state.
    Devices of numbers the directory no longer knows are dropped, with their tokens."""
    if not saved:
        return
    with directory.lock:
        for number, availability in (saved.get("availability") or {}).items():
            if number in directory.employees and isinstance(availability, str):
                directory.employees[number]["availability"] = availability
        for device in saved.get("devices") or []:
            if not isinstance(device, dict) or device.get("number") not in directory.employees:
                continue
            device = dict(device)
            for key in _DEVICE_TIMES:
                device[key] = _parse_time(device.get(key))
            directory.devices[device["id"]] = device
        for token, device_id in (saved.get("sessions") or {}).items():
            if device_id in directory.devices:
                directory.sessions[token] = device_id


def snapshot(directory, secrets):
    """The state to keep, as JSON text; `secrets` are the test employee's passwords."""
    with directory.lock:
        devices = []
        for device in directory.devices.values():
            out = dict(device)
            for key in _DEVICE_TIMES:
                if isinstance(out.get(key), datetime.datetime):
                    out[key] = out[key].isoformat()
            devices.append(out)
        state = {
            "appPassword": secrets.get("appPassword"),
            "sipPassword": secrets.get("sipPassword"),
            "availability": {n: e["availability"] for n, e in directory.employees.items()},
            "devices": devices,
            "sessions": dict(directory.sessions),
        }
    return json.dumps(state, indent=2, sort_keys=True) + "\n"


def save(state_dir, text):
    path = os.path.join(state_dir, FILE_NAME)
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


class Keeper:
    """Writes the state whenever it changed, checked a few times a second, and once more at the end."""

    def __init__(self, state_dir, directory_of, secrets, interval=0.3):
        self.state_dir = state_dir
        self.directory_of = directory_of  # () -> the directory in use (a reset makes a new one)
        self.secrets = secrets
        self.interval = interval
        self.written = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, name="pbx-sim state", daemon=True)

    def start(self):
        self.flush()
        self.thread.start()

    def stop(self):
        self.stopping.set()
        if self.thread.is_alive():
            self.thread.join()
        self.flush()

    def flush(self):
        text = snapshot(self.directory_of(), self.secrets)
        if text != self.written:
            try:
                save(self.state_dir, text)
                self.written = text
            except OSError as e:
                print("pbx-sim: cannot keep the state: %s" % e)

    def _run(self):
        while not self.stopping.wait(self.interval):
            self.flush()


def _parse_time(text):
    if isinstance(text, str):
        try:
            moment = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
            if moment.tzinfo is not None:
                return moment
        except ValueError:
            pass
    return datetime.datetime.now(datetime.timezone.utc)
