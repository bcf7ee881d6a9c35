"""The shared files of the simulated PBX: spaces with quotas, nodes (files and folders) with versions,
cursor paging, rename and move against an expected version, trash and restore, thumbnails, content
with an etag and byte ranges, and resumable chunked uploads checked against SHA-256.

Routes under /api/v1/mobile/files/...; controls under /_sim/files/... (see CONTROLS). Path segments are
matched first and percent-decoded after, so an encoded "/" in an id stays inside that id."""
import base64
import datetime
import hashlib
import threading
import time
import urllib.parse
import uuid

from .directory import ApiError

CONTROLS = """
GET    /_sim/files/state                 spaces; nodes with "sha256", "contentLength", "trashed"; uploads with
                                          "receivedChunks"; "completions" (every completed upload, in order)
POST   /_sim/files/clear                 no spaces, nodes or uploads
POST   /_sim/files/space                 {"id"?, "kind", "title", "numberLabel", "usedBytes", "quotaBytes", "state"}:
                                          adds or changes a space -> the space
POST   /_sim/files/node                  {"spaceId", "parentId"?, "kind"?, "name", "text"? | "base64"? | "size"?
                                          (that many bytes of a pattern), "mime"?, "hasThumbnail"?, "bare"? (listed
                                          without size and type)} -> the node
POST   /_sim/files/change                {"id", "text"? | "base64"? | "size"?}: new content, version and etag
POST   /_sim/files/uploads               {"chunkBytes", "ttlSeconds"}: for sessions made from now on
POST   /_sim/files/expire                {"uploadId"?}: that session (or all) answers FILES_UPLOAD_EXPIRED
POST   /_sim/files/forget                {"uploadId"}: the session is gone without completing (404)
POST   /_sim/files/mismatch              {"times"}: the next completions fail with FILES_CHECKSUM_MISMATCH
POST   /_sim/files/content               {"cutAfter": n, "announce": bool (default false: no length, the
                                          connection ends as if the body were complete; true: the full length
                                          is announced and the connection closes), "stallMs", "stallAfter",
                                          "changeAfter": n (the file changes once n bytes went out), "times"}:
                                          faults of the next content answers
POST   /_sim/files/paging                {"pageSize", "spacesAsList": bool}
"""

BLOCK = 65536


def now_iso():
    moment = datetime.datetime.now(datetime.timezone.utc)
    return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")


def _pattern(size, seed=0):
    unit = bytes((i * 7 + seed) % 251 for i in range(251))
    return (unit * (size // len(unit) + 1))[:size]


def _content_of(body, seed=0):
    if "base64" in body:
        return base64.b64decode(body["base64"])
    if "text" in body:
        return str(body["text"]).encode("utf-8")
    return _pattern(int(body.get("size", 0)), seed)


class FilesWorld:
    def __init__(self, seed=True):
        self.lock = threading.RLock()
        self.spaces = {}        # id -> space
        self.nodes = {}         # id -> node (with "content" bytes)
        self.uploads = {}       # id -> session
        self.completed = {}     # upload id -> (sha256, node id) of completed sessions
        self.completions = []
        self.chunk_bytes = 4194304
        self.ttl_seconds = 86400
        self.mismatches = 0
        self.content_faults = []
        self.page_size = 50
        self.spaces_as_list = False
        if seed:
            self.seed()

    # -- records -----------------------------------------------------------------------------------

    def seed(self):
        personal = self.put_space({"id": "sp-personal", "kind": "personal", "title": "My files",
                                   "quotaBytes": 1073741824})
        self.put_space({"id": "sp-reception", "kind": "shared_number", "title": "Reception", "numberLabel": "200",
                        "quotaBytes": 536870912})
        self.put_space({"id": "sp-project", "kind": "group", "title": "Project Alpha", "quotaBytes": 536870912})
        folder = self.put_node({"spaceId": personal["id"], "kind": "folder", "name": "Reports"})
        self.put_node({"spaceId": personal["id"], "parentId": folder["id"], "name": "q1.pdf", "size": 20000,
                       "mime": "application/pdf"})
        self.put_node({"spaceId": personal["id"], "name": "notes.txt", "text": "Call the supplier.\n",
                       "mime": "text/plain"})
        # A nested folder, a folder of more nodes than one page, a node in the trash and a space waiting
        # for its handover, so that every state of the files screens can be seen.
        year = self.put_node({"spaceId": personal["id"], "parentId": folder["id"], "kind": "folder", "name": "2025"})
        self.put_node({"spaceId": personal["id"], "parentId": year["id"], "name": "december.xlsx", "size": 12000,
                       "mime": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"})
        archive = self.put_node({"spaceId": personal["id"], "parentId": folder["id"], "kind": "folder",
                                 "name": "Archive"})
        for i in range(self.page_size + 10):
            self.put_node({"spaceId": personal["id"], "parentId": archive["id"], "name": "scan-%03d.pdf" % (i + 1),
                           "size": 1000 + i, "mime": "application/pdf"})
        draft = self.put_node({"spaceId": personal["id"], "name": "old-draft.docx", "size": 5000,
                               "mime": "application/vnd.openxmlformats-officedocument.wordprocessingml.document"})
        self.trash(draft["id"], False)
        handover = self.put_space({"id": "sp-warehouse", "kind": "group", "title": "Warehouse",
                                   "state": "awaiting_handover", "quotaBytes": 536870912})
        self.put_node({"spaceId": handover["id"], "name": "inventory.csv", "text": "item,count\n", "mime": "text/csv"})

    def put_space(self, body):
        with self.lock:
            space_id = str(body.get("id") or "sp-" + uuid.uuid4().hex[:8])
            space = self.spaces.setdefault(space_id, {"id": space_id, "kind": "personal", "title": "Files",
                                                      "usedBytes": 0, "quotaBytes": 1073741824,
                                                      "state": "active", "fixedUsed": False})
            for key in ("kind", "title", "numberLabel", "quotaBytes", "state"):
                if key in body:
                    space[key] = body[key]
            if "usedBytes" in body:
                space["usedBytes"] = body["usedBytes"]
                space["fixedUsed"] = True
            return self.space_json(space)

    def space_json(self, space):
        out = {k: v for k, v in space.items() if k != "fixedUsed"}
        if not space["fixedUsed"]:
            out["usedBytes"] = sum(len(n["content"]) for n in self.nodes.values()
                                   if n["spaceId"] == space["id"] and n["kind"] == "file")
        return out

    def _space(self, space_id):
        space = self.spaces.get(space_id)
        if space is None:
            raise ApiError(404, "COLLABORATION_NOT_FOUND", "No such space.")
        return space

    def _node(self, node_id):
        node = self.nodes.get(node_id)
        if node is None:
            raise ApiError(404, "COLLABORATION_NOT_FOUND", "No such node.")
        return node

    def _folder(self, space_id, parent_id):
        if parent_id is None:
            return
        parent = self._node(parent_id)
        if parent["kind"] != "folder" or parent["spaceId"] != space_id or parent.get("trashedAt"):
            raise ApiError(404, "COLLABORATION_NOT_FOUND", "No such folder.")

    def _taken(self, space_id, parent_id, name, other=None):
        return any(n["spaceId"] == space_id and n["parentId"] == parent_id and n["name"] == name
                   and not n.get("trashedAt") and n["id"] != other for n in self.nodes.values())

    def put_node(self, body):
        with self.lock:
            space_id = body["spaceId"]
            self._space(space_id)
            kind = body.get("kind", "file")
            node = {"id": uuid.uuid4().hex[:12], "spaceId": space_id, "parentId": body.get("parentId"),
                    "kind": kind, "name": body["name"], "version": 1, "createdByName": body.get("createdByName", "Anna"),
                    "updatedAt": now_iso(), "hasThumbnail": bool(body.get("hasThumbnail", False)),
                    "content": b"" if kind == "folder" else _content_of(body), "thumbnail": None}
            if kind == "file":
                node["mime"] = body.get("mime", "application/octet-stream")
            node["etag"] = '"%s"' % uuid.uuid4().hex
            node["bare"] = bool(body.get("bare", False))
            self.nodes[node["id"]] = node
            return self.node_json(node)

    def change(self, body):
        with self.lock:
            node = self._node(body["id"])
            node["content"] = _content_of(body, seed=node["version"] + 1)
            node["version"] += 1
            node["etag"] = '"%s"' % uuid.uuid4().hex
            node["updatedAt"] = now_iso()
            return self.node_json(node)

    def node_json(self, node):
        out = {k: node[k] for k in ("id", "spaceId", "parentId", "kind", "name", "version", "createdByName",
                                    "updatedAt", "hasThumbnail")}
        if node["kind"] == "file" and not node.get("bare"):
            out["sizeBytes"] = len(node["content"])
            out["mime"] = node.get("mime", "application/octet-stream")
        if node.get("trashedAt"):
            out["trashedAt"] = node["trashedAt"]
        return out

    def breadcrumbs(self, parent_id):
        crumbs = []
        while parent_id is not None and parent_id in self.nodes:
            node = self.nodes[parent_id]
            crumbs.insert(0, {"id": node["id"], "name": node["name"]})
            parent_id = node["parentId"]
        return crumbs

    # -- the API -----------------------------------------------------------------------------------

    def list_spaces(self):
        with self.lock:
            items = [self.space_json(s) for s in self.spaces.values()]
            return items if self.spaces_as_list else {"items": items}

    def list_nodes(self, query):
        def one(key):
            values = query.get(key)
            return values[0] if values else None
        with self.lock:
            space_id = one("spaceId")
            if not space_id:
                raise ApiError(400, "COLLABORATION_INVALID", "spaceId is required.")
            self._space(space_id)
            parent_id = one("parentId")
            trashed = one("trashed") == "true"
            if trashed:
                items = [n for n in self.nodes.values() if n["spaceId"] == space_id and n.get("trashedAt")]
            else:
                self._folder(space_id, parent_id)
                items = [n for n in self.nodes.values() if n["spaceId"] == space_id and n["parentId"] == parent_id
                         and not n.get("trashedAt")]
            items.sort(key=lambda n: (n["kind"] != "folder", n["name"]))
            start = int(one("cursor") or 0)
            page = items[start:start + self.page_size]
            out = {"items": [self.node_json(n) for n in page]}
            if not trashed:
                out["breadcrumbs"] = self.breadcrumbs(parent_id)
            if start + self.page_size < len(items):
                out["nextCursor"] = str(start + self.page_size)
            return out

    def create_folder(self, body):
        with self.lock:
            space_id, parent_id, name = body.get("spaceId"), body.get("parentId"), body.get("name")
            if not isinstance(name, str) or not name.strip():
                raise ApiError(400, "COLLABORATION_INVALID", "A name is required.")
            self._space(space_id)
            self._folder(space_id, parent_id)
            if self._taken(space_id, parent_id, name):
                raise ApiError(409, "FILES_NAME_CONFLICT", "The name is taken.")
            return self.put_node({"spaceId": space_id, "parentId": parent_id, "kind": "folder", "name": name})

    def patch_node(self, node_id, body):
        with self.lock:
            node = self._node(node_id)
            if body.get("expectedVersion") != node["version"]:
                raise ApiError(409, "COLLABORATION_CONFLICT", "The node changed meanwhile.")
            space_id = body.get("spaceId", node["spaceId"])
            parent_id = body["parentId"] if "parentId" in body else node["parentId"]
            name = body.get("name", node["name"])
            self._space(space_id)
            self._folder(space_id, parent_id)
            if self._taken(space_id, parent_id, name, other=node_id):
                raise ApiError(409, "FILES_NAME_CONFLICT", "The name is taken.")
            node.update(spaceId=space_id, parentId=parent_id, name=name, version=node["version"] + 1,
                        updatedAt=now_iso())
            return self.node_json(node)

    def trash(self, node_id, restore):
        with self.lock:
            node = self._node(node_id)
            node["trashedAt"] = None if restore else now_iso()
            node["version"] += 1
            return {}

    def thumbnail(self, node_id):
        with self.lock:
            return self._node(node_id)["thumbnail"] or b""

    def put_thumbnail(self, node_id, data):
        with self.lock:
            node = self._node(node_id)
            node["thumbnail"] = data
            node["hasThumbnail"] = True
            return {}

    def create_upload(self, body):
        with self.lock:
            space_id, parent_id, name = body.get("spaceId"), body.get("parentId"), body.get("name")
            size = body.get("sizeBytes")
            if not isinstance(name, str) or not name or not isinstance(size, int) or size < 0:
                raise ApiError(400, "COLLABORATION_INVALID", "name and sizeBytes are required.")
            space = self._space(space_id)
            self._folder(space_id, parent_id)
            if self._taken(space_id, parent_id, name):
                raise ApiError(409, "FILES_NAME_CONFLICT", "The name is taken.")
            free = space["quotaBytes"] - self.space_json(space)["usedBytes"]
            if size > free:
                error = ApiError(413, "FILES_QUOTA_EXCEEDED", "The space is full.")
                error.details = {"requiredBytes": size, "availableBytes": max(free, 0)}
                raise error
            chunk = self.chunk_bytes
            count = max(1, -(-size // chunk))
            upload = {"id": "up-" + uuid.uuid4().hex[:12], "spaceId": space_id, "parentId": parent_id,
                      "name": name, "sizeBytes": size, "mime": body.get("mime", "application/octet-stream"),
                      "purpose": body.get("purpose"), "chunkBytes": chunk, "chunkCount": count, "chunks": {},
                      "expires": time.time() + self.ttl_seconds, "expired": False}
            self.uploads[upload["id"]] = upload
            return {"uploadId": upload["id"], "chunkBytes": chunk, "chunkCount": count}

    def _upload(self, upload_id):
        upload = self.uploads.get(upload_id)
        if upload is None:
            raise ApiError(404, "FILES_UPLOAD_NOT_FOUND", "No such upload.")
        if upload["expired"] or time.time() > upload["expires"]:
            raise ApiError(410, "FILES_UPLOAD_EXPIRED", "The upload expired.")
        return upload

    def received(self, upload_id):
        with self.lock:
            return {"receivedChunks": sorted(self._upload(upload_id)["chunks"])}

    def put_chunk(self, upload_id, index, data):
        with self.lock:
            upload = self._upload(upload_id)
            try:
                index = int(index)
            except ValueError:
                raise ApiError(400, "COLLABORATION_INVALID", "The chunk index is not a number.")
            if not 0 <= index < upload["chunkCount"]:
                raise ApiError(400, "COLLABORATION_INVALID", "No such chunk.")
            expected = min(upload["chunkBytes"], upload["sizeBytes"] - index * upload["chunkBytes"])
            if len(data) != expected:
                raise ApiError(400, "COLLABORATION_INVALID", "Chunk %d must hold %d bytes." % (index, expected))
            upload["chunks"][index] = data
            return {}

    def complete(self, upload_id, body):
        with self.lock:
            digest = body.get("sha256")
            if upload_id in self.completed and upload_id not in self.uploads:
                done_digest, node_id = self.completed[upload_id]
                if digest == done_digest and node_id in self.nodes:
                    return self.node_json(self.nodes[node_id])
            upload = self._upload(upload_id)
            missing = [i for i in range(upload["chunkCount"]) if i not in upload["chunks"]]
            if missing and upload["sizeBytes"] > 0:
                raise ApiError(409, "FILES_UPLOAD_INCOMPLETE", "Chunks are missing: %s." % missing)
            content = b"".join(upload["chunks"][i] for i in sorted(upload["chunks"]))
            actual = hashlib.sha256(content).hexdigest()
            if self.mismatches > 0 or digest != actual:
                self.mismatches = max(0, self.mismatches - 1)
                raise ApiError(422, "FILES_CHECKSUM_MISMATCH", "The file does not match its checksum.")
            if self._taken(upload["spaceId"], upload["parentId"], upload["name"]):
                raise ApiError(409, "FILES_NAME_CONFLICT", "The name is taken.")
            node = self.put_node({"spaceId": upload["spaceId"], "parentId": upload["parentId"],
                                  "name": upload["name"], "base64": base64.b64encode(content).decode("ascii"),
                                  "mime": upload["mime"]})
            del self.uploads[upload_id]
            self.completed[upload_id] = (actual, node["id"])
            self.completions.append({"uploadId": upload_id, "nodeId": node["id"], "name": node["name"],
                                     "sha256": actual})
            return node

    def cancel_upload(self, upload_id):
        with self.lock:
            self.uploads.pop(upload_id, None)
            return {}

    def take_content_fault(self):
        with self.lock:
            if not self.content_faults:
                return None
            fault = self.content_faults[0]
            fault["times"] -= 1
            if fault["times"] <= 0:
                self.content_faults.pop(0)
            return fault

    def state(self):
        with self.lock:
            nodes = []
            for n in self.nodes.values():
                out = self.node_json(n)
                out.update(sha256=hashlib.sha256(n["content"]).hexdigest(), contentLength=len(n["content"]),
                           trashed=bool(n.get("trashedAt")), etag=n["etag"], thumbnailBytes=len(n["thumbnail"] or b""))
                nodes.append(out)
            uploads = [{"uploadId": u["id"], "name": u["name"], "sizeBytes": u["sizeBytes"],
                        "chunkBytes": u["chunkBytes"], "chunkCount": u["chunkCount"], "purpose": u["purpose"],
                        "receivedChunks": sorted(u["chunks"])} for u in self.uploads.values()]
            return {"spaces": [self.space_json(s) for s in self.spaces.values()], "nodes": nodes,
                    "uploads": uploads, "completions": list(self.completions)}


# -- HTTP --------------------------------------------------------------------------------------------

PREFIX = "/api/v1/mobile/files/"


def handles(path):
    return path.startswith(PREFIX)


def _body(request):
    body = request.json_body()
    if body is None:
        return {}
    if not isinstance(body, dict):
        raise ApiError(400, "COLLABORATION_INVALID", "The body must be a JSON object.")
    return body


def _no_body(request):
    """A path that takes no body refuses one; an empty JSON object is a body too."""
    if request.raw_body:
        raise ApiError(400, "COLLABORATION_INVALID", "This request takes no body.")


def route(request, world, method, path, query):
    """One files request: (status, JSON or bytes). Segments are split on the raw path, then decoded."""
    s = [urllib.parse.unquote(x) for x in path[len(PREFIX):].split("/")]
    n = len(s)
    if s == ["spaces"] and method == "GET":
        return 200, world.list_spaces()
    if s == ["nodes"] and method == "GET":
        return 200, world.list_nodes(query)
    if s == ["folders"] and method == "POST":
        return 200, world.create_folder(_body(request))
    if s[0] == "nodes" and n == 2:
        if method == "PATCH":
            return 200, world.patch_node(s[1], _body(request))
        if method == "DELETE":
            return 200, world.trash(s[1], restore=False)
    if s[0] == "nodes" and n == 3:
        if s[2] == "restore" and method == "POST":
            _no_body(request)
            return 200, world.trash(s[1], restore=True)
        if s[2] == "thumbnail" and method == "GET":
            return 200, world.thumbnail(s[1])
        if s[2] == "thumbnail" and method == "PUT":
            return 200, world.put_thumbnail(s[1], request.raw_body)
    if s == ["uploads"] and method == "POST":
        return 200, world.create_upload(_body(request))
    if s[0] == "uploads" and n == 2:
        if method == "GET":
            return 200, world.received(s[1])
        if method == "DELETE":
            return 200, world.cancel_upload(s[1])
    if s[0] == "uploads" and n == 3 and s[2] == "complete" and method == "POST":
        return 200, world.complete(s[1], _body(request))
    if s[0] == "uploads" and n == 4 and s[2] == "chunks" and method == "PUT":
        return 200, world.put_chunk(s[1], s[3], request.raw_body)
    raise ApiError(404, "NOT_FOUND", "No such API path: " + path)


def _authorize(request):
    header = request.headers.get("authorization", "")
    if not header.startswith("Bearer ") or not header[7:].strip():
        raise ApiError(401, "MOBILE_UNAUTHORIZED", "Sign-in is required.")
    number = request.directory.device_of(header[7:].strip())["number"]
    if not request.simulator.chat.status_of(number).get("filesEnabled"):
        raise ApiError(403, "COLLABORATION_DISABLED", "Files are switched off.")
    return number


def dispatch(request, path, raw_query):
    world = request.simulator.files
    query = urllib.parse.parse_qs(raw_query, keep_blank_values=True)
    s = path[len(PREFIX):].split("/")
    if len(s) == 3 and s[0] == "nodes" and s[2] == "content" and request.command == "GET":
        try:
            _authorize(request)
            with world.lock:
                node = world._node(urllib.parse.unquote(s[1]))
                if node["kind"] != "file":
                    raise ApiError(404, "COLLABORATION_NOT_FOUND", "No such file.")
        except ApiError as e:
            return request.send_error_body(e.status, e.code, e.message)
        return _content(request, world, node)

    try:
        _authorize(request)
        status, value = route(request, world, request.command, path, query)
    except ApiError as e:
        error = {"code": e.code, "message": e.message}
        if getattr(e, "details", None) is not None:
            error["details"] = e.details
        return request.send_json(e.status, error)
    except (ValueError, KeyError, TypeError, AttributeError) as e:
        return request.send_error_body(400, "SIM_BAD_REQUEST", "%s: %s" % (type(e).__name__, e))
    if isinstance(value, bytes):
        return request.send(status, value, "image/jpeg" if value else "")
    return request.send_json(status, value)


def _content(request, world, node):
    with world.lock:
        data, etag = node["content"], node["etag"]
    total = len(data)
    start, status = 0, 200
    wanted = request.headers.get("range")
    if_range = request.headers.get("if-range")
    if wanted and (if_range is None or if_range == etag):
        spec = wanted.strip()
        if not spec.startswith("bytes=") or not spec.endswith("-") or not spec[6:-1].isdigit():
            return request.send_error_body(400, "COLLABORATION_INVALID", "Only open ranges are served.")
        start = int(spec[6:-1])
        if start >= total:
            return request.send(416, b'{"code":"FILES_RANGE_NOT_SATISFIABLE","message":"The range is past the end."}',
                                "application/json", {"Content-Range": "bytes */%d" % total})
        status = 206
    fault = world.take_content_fault() or {}
    cut = fault.get("cutAfter")
    announce = fault.get("announce", False)
    request.send_response(status)
    request.send_header("Content-Type", node.get("mime", "application/octet-stream"))
    request.send_header("ETag", etag)
    if status == 206:
        request.send_header("Content-Range", "bytes %d-%d/%d" % (start, total - 1, total))
    if cut is None or announce:
        request.send_header("Content-Length", str(total - start))
    else:
        request.send_header("Connection", "close")
        request.close_connection = True
    request.end_headers()
    position = start
    end = total if cut is None else min(total, start + int(cut))
    stall_after = fault.get("stallAfter")
    change_after = fault.get("changeAfter")
    try:
        while position < end:
            if stall_after is not None and position - start >= int(stall_after):
                time.sleep(int(fault.get("stallMs", 0)) / 1000.0)
                stall_after = None
            if change_after is not None and position - start >= int(change_after):
                world.change({"id": node["id"], "size": total})
                change_after = None
            step = min(BLOCK, end - position)
            request.wfile.write(data[position:position + step])
            position += step
        request.wfile.flush()
    except OSError:
        pass
    if cut is not None:
        request.close_connection = True
        try:
            request.connection.shutdown(2)
        except OSError:
            pass


def control(request, method, path, query):
    world = request.simulator.files
    body = request.json_body() or {}
    if (method, path) == ("GET", "/_sim/files/state"):
        return 200, world.state()
    if (method, path) == ("POST", "/_sim/files/clear"):
        with world.lock:
            world.spaces.clear()
            world.nodes.clear()
            world.uploads.clear()
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/space"):
        return 200, world.put_space(body)
    if (method, path) == ("POST", "/_sim/files/node"):
        return 200, world.put_node(body)
    if (method, path) == ("POST", "/_sim/files/change"):
        return 200, world.change(body)
    if (method, path) == ("POST", "/_sim/files/uploads"):
        with world.lock:
            world.chunk_bytes = int(body.get("chunkBytes", world.chunk_bytes))
            world.ttl_seconds = int(body.get("ttlSeconds", world.ttl_seconds))
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/expire"):
        with world.lock:
            for upload in world.uploads.values():
                if body.get("uploadId") in (None, upload["id"]):
                    upload["expired"] = True
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/forget"):
        with world.lock:
            world.uploads.pop(body.get("uploadId"), None)
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/mismatch"):
        with world.lock:
            world.mismatches = int(body.get("times", 1))
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/content"):
        fault = dict(body)
        fault["times"] = int(body.get("times", 1))
        with world.lock:
            world.content_faults.append(fault)
        return 200, {}
    if (method, path) == ("POST", "/_sim/files/paging"):
        with world.lock:
            world.page_size = int(body.get("pageSize", world.page_size))
            world.spaces_as_list = bool(body.get("spacesAsList", world.spaces_as_list))
        return 200, {}
    raise ApiError(404, "NOT_FOUND", "No such control: " + path)
