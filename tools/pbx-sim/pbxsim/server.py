"""The HTTPS server: TLS per connection (so the certificate can be swapped at run time), request
recording, switched failures, and dispatch to the REST API and the control API under /_sim."""
import http.server
import json
import socket
import ssl
import threading
import time
import urllib.parse

from . import api, chat, control, files, history, presence, push_relay, queues, rooms, updates, voicemail
from .directory import ApiError
from .failures import Failures, RequestLog


class Simulator:
    """Everything the handlers share. `reset` restores the state the simulator started with."""

    def __init__(self, state_dir, api_url, setup, certificates):
        self.state_dir = state_dir
        self.api_url = api_url
        self.setup = setup                # () -> Directory in its start state
        self.certificates = certificates  # name -> (cert path, key path)
        self.ca_pem = open(certificates["own-ca"][0], encoding="ascii").read()
        self.ready = {}
        self.lock = threading.Lock()
        self.failures = Failures()
        self.requests = RequestLog()
        self.directory = setup()
        self.chat = chat.ChatWorld(self.directory, files=lambda: self.files)
        self.files = files.FilesWorld()
        self.use_authority("own")

    def use_authority(self, which):
        """Serves a certificate of the own authority or of another one (for rejection tests)."""
        if which == "own":
            cert, key = self.certificates["own-server"]
        elif which == "other":
            cert, key = self.certificates["other-server"]()
        else:
            raise ValueError('"authority" is "own" or "other"')
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert, key)
        with self.lock:
            self.tls_context = context
            self.authority = which

    def reset(self):
        self.failures.clear()
        self.requests.clear()
        self.directory = self.setup()
        self.chat = chat.ChatWorld(self.directory, files=lambda: self.files)
        self.files = files.FilesWorld()
        self.use_authority("own")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, simulator=None):
        self.simulator = simulator
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, with the context of this moment.
        request.settimeout(30)
        try:
            tls = self.simulator.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            Handler(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelloquinPbxSim/1"
    sys_version = ""

    def log_message(self, fmt, *args):
        pass

    # -- helpers used by the routes ----------------------------------------------------------------

    @property
    def simulator(self):
        return self.server.simulator

    @property
    def directory(self):
        return self.server.simulator.directory

    def json_body(self):
        if not self.raw_body:
            return None
        try:
            return json.loads(self.raw_body.decode("utf-8"))
        except ValueError:
            raise ApiError(400, "MOBILE_INVALID_REQUEST", "The body is not valid JSON.")

    def send(self, status, body=b"", content_type="application/json", headers=None):
        if getattr(self, "answer_dropped", False):
            # The rule asked for the request to be handled and its answer to be lost.
            self.close_connection = True
            self.connection.close()
            return
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if body or content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value):
        self.send(status, json.dumps(value).encode("utf-8"))

    def send_error_body(self, status, code, message):
        self.send_json(status, {"code": code, "message": message})

    # -- dispatch ----------------------------------------------------------------------------------

    def _dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        length = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            self.raw_body = self._read_chunked()
        else:
            self.raw_body = self.rfile.read(int(length)) if length else b""
        self.headers_map = {k.lower(): v for k, v in self.headers.items()}

        if path.startswith("/_sim/chat/") or path == "/_sim/authority-http":
            return self._answer(lambda: chat.control(self, self.command, path, query))
        if path.startswith("/_sim/files/"):
            return self._answer(lambda: files.control(self, self.command, path, query))
        if path.startswith("/_sim/"):
            return self._answer(lambda: control.handle(self, self.command, path, query))

        self.simulator.requests.record(self.command, path, url.query, self.headers_map,
                                       self.raw_body)
        rule = self.simulator.failures.take(self.command, path, query)
        self.answer_dropped = rule is not None and rule.drop_answer
        if rule is not None and not rule.drop_answer:
            if rule.delay_ms:
                time.sleep(rule.delay_ms / 1000.0)
            if rule.drop:
                self.close_connection = True
                self.connection.close()
                return
            if rule.status is not None:
                return self.send(rule.status, rule.body, rule.content_type or "", rule.headers)

        if self.command == "GET" and path == "/velloquin-ca.crt":
            return self.send(200, self.simulator.ca_pem.encode("ascii"), "application/x-pem-file")
        if updates.handles(path):
            return updates.dispatch(self, path)
        if push_relay.handles(path):
            return push_relay.dispatch(self, path)
        if chat.handles(path):
            return chat.dispatch(self, path, url.query)
        if files.handles(path):
            return files.dispatch(self, path, url.query)
        if presence.handles(path):
            return presence.dispatch(self, path, api.bearer)
        for area in (history, voicemail, rooms, queues):
            if area.handles(path):
                return area.dispatch(self, path, url.query, api.bearer)
        if path.startswith("/api/"):
            return self._answer(lambda: api.handle(self, self.command, path))
        self.send_error_body(404, "NOT_FOUND", "Not found: " + path)

    def _answer(self, route):
        try:
            status, value = route()
        except ApiError as e:
            return self.send_error_body(e.status, e.code, e.message)
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            return self.send_error_body(400, "SIM_BAD_REQUEST", "%s: %s" % (type(e).__name__, e))
        except Exception as e:  # an answer is better than a silently closed connection
            return self.send_error_body(500, "SIM_INTERNAL_ERROR", "%s: %s" % (type(e).__name__, e))
        if isinstance(value, bytes):
            return self.send(status, value, "text/plain; charset=utf-8")
        self.send_json(status, value)

    def _read_chunked(self):
        data = b""
        while True:
            size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
            if size == 0:
                self.rfile.readline()
                return data
            data += self.rfile.read(size)
            self.rfile.readline()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = _dispatch
