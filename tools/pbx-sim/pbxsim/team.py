"""The team directory and the client book: GET /api/v1/mobile/team and /api/v1/mobile/contacts, and
their controls.

By default the team lists every employee of the simulator (the one asking marked "self") and the
colleagues 202 and 203 that the answering peer (tools/vq-peer) registers; the client book holds one
client. A test can replace either answer with any JSON value, and change a member's presence."""
import copy

DEFAULT_COLLEAGUES = [("202", "Adam Kowalski", "Sales"), ("203", "Ewa Nowak", "Support")]
DEFAULT_CONTACTS = [{"id": "client-1", "displayName": "Marta Wiśniewska", "phoneNumber": "+48 600-100-200",
                     "organization": "Example Trading"}]


def _member(number, name, department):
    return {"subscriberId": "sub-" + number, "personId": "person-" + number, "displayName": name,
            "departmentName": department, "primaryNumber": number, "numbers": [],
            "presence": "available", "availability": "available"}


class TeamBook:
    def __init__(self):
        self.colleagues = [_member(*c) for c in DEFAULT_COLLEAGUES]
        self.presence = {}       # number -> {"presence": ..., "availability": ...}
        self.team_answer = None  # a JSON value that replaces the generated list
        self.contacts = copy.deepcopy(DEFAULT_CONTACTS)
        self.contacts_answer = None

    def team(self, directory, own_number):
        with directory.lock:
            if self.team_answer is not None:
                return copy.deepcopy(self.team_answer)
            # An employee who is also one of the colleagues (the chat world signs them up) keeps their department.
            departments = {c["primaryNumber"]: c["departmentName"] for c in self.colleagues}
            members = [_member(e["number"], e["displayName"], departments.get(e["number"]))
                       for e in directory.employees.values()]
            known = {m["primaryNumber"] for m in members}
            members += [copy.deepcopy(c) for c in self.colleagues if c["primaryNumber"] not in known]
            for m in members:
                m["self"] = m["primaryNumber"] == own_number
                m.update(self.presence.get(m["primaryNumber"], {}))
            return members

    def client_book(self, directory):
        with directory.lock:
            if self.contacts_answer is not None:
                return copy.deepcopy(self.contacts_answer)
            return copy.deepcopy(self.contacts)


def book(directory):
    """The team book of a directory (made on first use; a reset makes a new directory and so a new book)."""
    with directory.lock:
        if not hasattr(directory, "team_book"):
            directory.team_book = TeamBook()
        return directory.team_book


def handle_api(request, method, path, bearer):
    """GET of the two lists; None for other paths."""
    d = request.directory
    if (method, path) == ("GET", "/api/v1/mobile/team"):
        device = bearer(request)
        return 200, book(d).team(d, device["number"])
    if (method, path) == ("GET", "/api/v1/mobile/contacts"):
        bearer(request)
        return 200, book(d).client_book(d)
    return None


CONTROL_HELP = """POST   /_sim/team                   {"answer": any JSON} replaces GET team's answer; {"colleagues":
                                     [{"number","displayName","departmentName"}]} replaces the colleagues
DELETE /_sim/team                   back to the generated team
POST   /_sim/contacts               {"answer": any JSON} or {"contacts": [...]}
DELETE /_sim/contacts               back to the default client book
POST   /_sim/presence               {"number","presence","availability"} for a member of the generated team"""


def handle_control(request, method, path, body):
    """The controls of the two lists; None for other paths."""
    d = request.directory
    b = book(d)
    if (method, path) == ("POST", "/_sim/team"):
        body = body()
        with d.lock:
            if "answer" in body:
                b.team_answer = body["answer"]
            if "colleagues" in body:
                b.colleagues = [_member(str(c["number"]), str(c.get("displayName", "Employee " + str(c["number"]))),
                                        c.get("departmentName")) for c in body["colleagues"]]
        return 200, {}
    if (method, path) == ("DELETE", "/_sim/team"):
        with d.lock:
            b.team_answer = None
            b.colleagues = [_member(*c) for c in DEFAULT_COLLEAGUES]
            b.presence = {}
        return 200, {}
    if (method, path) == ("POST", "/_sim/contacts"):
        body = body()
        with d.lock:
            if "answer" in body:
                b.contacts_answer = body["answer"]
            if "contacts" in body:
                b.contacts = body["contacts"]
        return 200, {}
    if (method, path) == ("DELETE", "/_sim/contacts"):
        with d.lock:
            b.contacts_answer = None
            b.contacts = copy.deepcopy(DEFAULT_CONTACTS)
        return 200, {}
    if (method, path) == ("POST", "/_sim/presence"):
        body = body()
        number = body.get("number")
        if not isinstance(number, str) or not number:
            raise ValueError('"number" must be a non-empty text')
        with d.lock:
            entry = b.presence.setdefault(number, {})
            for key in ("presence", "availability"):
                if key in body:
                    entry[key] = body[key]
        return 200, {}
    return None
