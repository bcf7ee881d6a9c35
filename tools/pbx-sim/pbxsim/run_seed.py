"""The data of a local run (`--run-seed`): 60 calls over the last three days, two mailboxes (the
employee's own and a shared one) with heard and unheard messages, two queues with callers waiting, and
conference rooms with and without a PIN. The tests keep the smaller default samples; this seed is for
looking at the application with a full history."""
import datetime

from . import history, queues, rooms, voicemail

_PARTIES = [
    ("202", None), ("203", "Ewa Nowak"), ("+48 600 100 200", None), ("+48 22 123 45 67", None),
    ("700", "Reception"), ("+48 501 222 333", None), ("", None), ("204", None),
]


def _iso(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f") + "Z"


def calls(now=None, count=60):
    """count calls spread evenly over the last three days, newest first; every third one missed."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    step = datetime.timedelta(days=3) / count
    out = []
    for i in range(count):
        number, name = _PARTIES[i % len(_PARTIES)]
        direction = "inbound" if i % 2 == 0 else "outbound"
        answered = i % 3 != 1
        disposition = "answered" if answered else ("no_answer" if i % 6 != 4 else "busy")
        call = {"id": "run-call-%d" % (i + 1), "direction": direction, "disposition": disposition,
                "counterparty": number, "startedAt": _iso(now - step * i - datetime.timedelta(minutes=3)),
                "billableSeconds": 45 + (i * 37) % 600 if answered else 0}
        if name is not None:
            call["destinationName"] = name
        out.append(call)
    return out


def apply(directory, own_number):
    """Puts the run's data into a directory's worlds (in place of the default samples)."""
    h = history.state(directory)
    with h.lock:
        h.calls = calls()
        h.source_available = True

    v = voicemail.state(directory, own_number)
    with v.lock:
        v.mailboxes = [
            {"id": "mb-own", "label": "Mine", "number": own_number, "own": True, "shared": False},
            {"id": "mb-sales", "label": "Sales", "number": "200", "own": False, "shared": True},
        ]
        v.messages = [
            {"id": "vm-1", "mailboxId": "mb-own", "callerName": "Adam Kowalski", "callerNumber": "202",
             "createdAt": voicemail._iso(25), "durationSeconds": 12, "heard": False},
            {"id": "vm-2", "mailboxId": "mb-sales", "callerNumber": "+48600100200", "createdAt": voicemail._iso(60 * 5),
             "durationSeconds": 40, "heard": False},
            {"id": "vm-3", "mailboxId": "mb-own", "callerName": "Ewa Nowak", "callerNumber": "203",
             "createdAt": voicemail._iso(60 * 9), "durationSeconds": 23, "heard": False},
            {"id": "vm-4", "mailboxId": "mb-own", "createdAt": voicemail._iso(60 * 27), "durationSeconds": 7,
             "heard": True},
            {"id": "vm-5", "mailboxId": "mb-sales", "callerName": "Marta Wiśniewska",
             "callerNumber": "+48 600-100-200", "createdAt": voicemail._iso(60 * 50), "durationSeconds": 75,
             "heard": True},
        ]

    q = queues.state(directory)
    with q.lock:
        q.queues = [
            queues._queue("q-sales", "Sales", "500", "dynamic", True, 2, queues._iso(95)),
            queues._queue("q-support", "Support", "501", "dynamic", False, 1, queues._iso(40)),
        ]
        q.waiting = [
            {"queueId": "q-sales", "callerNumber": "+48 600-100-200", "enteredAt": queues._iso(95), "position": 1},
            {"queueId": "q-sales", "callerNumber": None, "enteredAt": queues._iso(20), "position": 2},
            {"queueId": "q-support", "callerNumber": "+48 501 222 333", "enteredAt": queues._iso(40), "position": 1},
        ]
        q.state_version += 1

    r = rooms.state(directory)
    with r.lock:
        r.answer = [
            {"id": "room-1", "name": "Daily stand-up", "number": "800", "pinRequired": False, "maxParticipants": 10},
            {"id": "room-2", "name": "Board room", "number": "801", "pinRequired": True, "maxParticipants": 3},
            {"id": "room-3", "name": "Customer calls", "number": "803", "pinRequired": True, "maxParticipants": 6},
            {"id": "room-4", "name": "One to one", "number": "802", "pinRequired": False, "maxParticipants": 1},
        ]
