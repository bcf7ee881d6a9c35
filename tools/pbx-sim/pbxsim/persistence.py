"""What a local run keeps between starts (--keep-state): the secrets of the test employee, the paired
devices and their access tokens, and each employee's availability, in "directory.json" of the state
folder; the chat (people, conversations, messages with their reactions and threads, reads, and the
change log with its numbering) and the call history in "worlds.json". With the authority (reused from
the same folder) and the same port, a second start is the same PBX to a client that paired with the
first one: the conversations it stored are still there, and the change log goes on from the number
the client last read, so its live stream picks up the next change.

The files hold access tokens and messages: they are written readable by their owner only, through a
temporary file and a rename, so a start never reads half of one. A file that cannot be read is left
alone and the simulator starts as if it were not there."""
import datetime
import json
import os
import threading

FILE_NAME = "directory.json"
WORLDS_FILE_NAME = "worlds.json"
_DEVICE_TIMES = ("lastSeenAt", "contentFrom")
# What the chat keeps; the stream's fault settings, status overrides and typing are a test's, not kept.
_CHAT_FIELDS = ("people", "actor_of", "conversations", "messages", "push", "trimmed_up_to", "next_seq")


def load(state_dir, name=FILE_NAME):
    """The saved state, or None when there is none or it cannot be read."""
    path = os.path.join(state_dir, name)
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


def snapshot_worlds(chat_world, call_history):
    """The chat and the call history to keep, as JSON text."""
    with chat_world.cond:
        chat = {name: getattr(chat_world, name) for name in _CHAT_FIELDS}
        chat["log"] = [dict(entry, visible=sorted(entry["visible"])) for entry in chat_world.log]
        chat_text = json.dumps(chat, sort_keys=True)
    with call_history.lock:
        calls = {"calls": call_history.calls, "sourceAvailable": call_history.source_available}
        calls_text = json.dumps(calls, sort_keys=True)
    return '{"calls": %s, "chat": %s}\n' % (calls_text, chat_text)


def restore_worlds(chat_world, call_history, saved):
    """Puts the kept chat and call history in place of the start state's. A part that does not have the
    shape it was written in is left as the start made it."""
    if not saved:
        return
    chat = saved.get("chat")
    if isinstance(chat, dict) and all(name in chat for name in _CHAT_FIELDS) and isinstance(chat.get("log"), list):
        with chat_world.cond:
            for name in _CHAT_FIELDS:
                setattr(chat_world, name, chat[name])
            chat_world.log = [dict(entry, visible=set(entry["visible"])) for entry in chat["log"]]
            # Employees the directory knows now keep their actors; one added since gets a new one.
            for number in list(chat_world.directory.employees):
                chat_world.person_for(number)
    calls = saved.get("calls")
    if isinstance(calls, dict) and isinstance(calls.get("calls"), list):
        with call_history.lock:
            call_history.calls = calls["calls"]
            call_history.source_available = bool(calls.get("sourceAvailable", True))


def save(state_dir, text, name=FILE_NAME):
    path = os.path.join(state_dir, name)
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


class Keeper:
    """Writes the state whenever it changed, checked a few times a second, and once more at the end."""

    def __init__(self, state_dir, directory_of, secrets, worlds_of=None, interval=0.3):
        self.state_dir = state_dir
        self.directory_of = directory_of  # () -> the directory in use (a reset makes a new one)
        self.worlds_of = worlds_of        # () -> (chat world, call history) in use
        self.secrets = secrets
        self.interval = interval
        self.written = {}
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
        texts = {FILE_NAME: snapshot(self.directory_of(), self.secrets)}
        if self.worlds_of is not None:
            texts[WORLDS_FILE_NAME] = snapshot_worlds(*self.worlds_of())
        for name, text in texts.items():
            if text != self.written.get(name):
                try:
                    save(self.state_dir, text, name)
                    self.written[name] = text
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
