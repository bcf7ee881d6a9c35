"""A Kamailio SIP server beside the simulator (--sip-server), so that a local run of the app gets a
working phone line. It uses the configuration template of the test harness (tests/support/sipserver)
with the simulator's authority and the SIP users known at start.

The calls it carries are read back from its log (the "VQ-CALL" lines the configuration writes: a new
call once authenticated, its first answer, a final failure, BYE and CANCEL) and handed, once each call
is over, to a function of the simulator as a finished call: caller and callee (SIP users), the
instant the INVITE passed, whether it was answered, the final status, and the seconds it lasted after
the answer."""
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import threading
import time

from . import authority

_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", ".."))
_TEMPLATES = os.path.join(_ROOT, "tests", "support", "sipserver")
_USER = re.compile(r"^[A-Za-z0-9._-]+$")
_PASSWORD = re.compile(r'^[\x20-\x21\x23-\x5b\x5d-\x7e]+$')


def _free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _end_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


_CALL_LINE = re.compile(r"VQ-CALL event=(\S+)(?: status=(\d+))? callid=(\S+)(?: from=(\S*) to=(\S*))? at=([0-9.]+)")


class CallLog:
    """Follows the VQ-CALL lines of the log and reports each call once it ended."""

    def __init__(self, on_call):
        self.on_call = on_call
        self.open_calls = {}  # Call-ID -> {"from", "to", "startedAt", "answeredAt"}

    def feed(self, line):
        m = _CALL_LINE.search(line)
        if not m:
            return
        event, status, call_id, caller, callee, at = m.groups()
        at = float(at)
        call = self.open_calls.get(call_id)
        if event == "INVITE":
            # A challenged INVITE is logged only once it passes; a second one with the same Call-ID
            # (a new attempt after a failure) starts a new call.
            if call is None and caller and callee:
                self.open_calls[call_id] = {"from": caller, "to": callee, "startedAt": at, "answeredAt": None}
            return
        if call is None:
            return
        if event == "reply":
            code = int(status)
            if 200 <= code < 300:
                if call["answeredAt"] is None:
                    call["answeredAt"] = at
            elif call["answeredAt"] is None:
                self._finish(call_id, code, at)
        elif event == "BYE":
            self._finish(call_id, 200, at)
        elif event == "CANCEL" and call["answeredAt"] is None:
            # The caller's CANCEL ends the attempt; its 487 follows (and finds the call gone).
            self._finish(call_id, 487, at)

    def _finish(self, call_id, status, at):
        call = self.open_calls.pop(call_id)
        answered = call["answeredAt"] is not None
        self.on_call({"from": call["from"], "to": call["to"], "startedAt": call["startedAt"],
                      "answered": answered, "status": status,
                      "seconds": max(0, int(round(at - call["answeredAt"]))) if answered else 0})


class SipServer:
    def __init__(self, directory, ca_cert, ca_key, users, wss_port=0, realm="velloquin.test", send_chain=False,
                 on_call=None):
        self.directory = directory
        self._stopping = threading.Event()
        os.makedirs(directory, exist_ok=True)
        kamailio = shutil.which("kamailio") or shutil.which("kamailio", path="/usr/sbin:/usr/local/sbin")
        if not kamailio:
            raise RuntimeError("kamailio is not installed (tools/setup/install-deps)")
        lines = []
        for username, password in users:
            if not _USER.match(username) or not _PASSWORD.match(password):
                raise RuntimeError("unusable SIP user or password for %s" % username)
            lines.append('\t$sht(users=>%s) = "%s";' % (username, password))
        cert, key = authority.issue_server_certificate(directory, "sip-server", ca_cert, ca_key,
                                                       ["127.0.0.1", "localhost"])
        if send_chain:
            cert, key = authority.chain_file(directory, "sip-server-chain", (cert, key), ca_cert)
        self.wss_port = wss_port or _free_port(socket.SOCK_STREAM)
        self.ws_port = _free_port(socket.SOCK_STREAM)
        self.udp_port = _free_port(socket.SOCK_DGRAM)
        tls_config = os.path.join(directory, "tls.cfg")
        with open(os.path.join(_TEMPLATES, "tls.cfg.in")) as f:
            tls = f.read().replace("@CERTIFICATE@", cert).replace("@PRIVATE_KEY@", key)
        with open(tls_config, "w") as f:
            f.write(tls)
        with open(os.path.join(_TEMPLATES, "kamailio.cfg.in")) as f:
            config = f.read()
        for name, value in {"@DEBUG@": "1", "@UDP_PORT@": self.udp_port, "@WS_PORT@": self.ws_port,
                            "@WSS_PORT@": self.wss_port, "@TLS_CONFIG@": tls_config, "@REALM@": realm,
                            "@CHALLENGE_CALLS@": "1", "@USERS@": "\n".join(lines)}.items():
            config = config.replace(name, str(value))
        config_path = os.path.join(directory, "kamailio.cfg")
        with open(config_path, "w") as f:
            f.write(config)
        runtime = os.path.join(directory, "run")
        os.makedirs(runtime, exist_ok=True)
        self.log = open(os.path.join(directory, "kamailio.log"), "wb")
        self.process = subprocess.Popen(
            [kamailio, "-DD", "-E", "-f", config_path, "-Y", runtime, "-w", directory, "-m", "32", "-M", "4"],
            stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=_end_with_parent)
        self._wait_until_it_answers()
        self._follower = None
        if on_call is not None:
            self._follower = threading.Thread(target=self._follow, args=(CallLog(on_call),), daemon=True)
            self._follower.start()

    def _follow(self, calls):
        """Reads the log as Kamailio writes it, a line at a time."""
        with open(self.log.name, "rb") as f:
            pending = b""
            while True:
                chunk = f.readline()
                if not chunk:
                    if self._stopping.wait(0.1):
                        return
                    continue
                pending += chunk
                if not pending.endswith(b"\n"):
                    continue
                line, pending = pending.decode("utf-8", "replace"), b""
                try:
                    calls.feed(line)
                except Exception as e:  # a bad line must not end the recording
                    print("pbx-sim: cannot read a call from the SIP server's log: %s" % e)

    @property
    def url(self):
        return "wss://127.0.0.1:%d/" % self.wss_port

    def _wait_until_it_answers(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.bind(("127.0.0.1", 0))
            probe.settimeout(0.1)
            message = ("OPTIONS sip:127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;rport;branch=z9hG4bKprobe\r\n"
                       "From: <sip:probe@127.0.0.1>;tag=probe\r\nTo: <sip:127.0.0.1>\r\nCall-ID: probe\r\n"
                       "CSeq: 1 OPTIONS\r\nMax-Forwards: 5\r\nContent-Length: 0\r\n\r\n"
                       % (self.udp_port, probe.getsockname()[1])).encode("ascii")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if self.process.poll() is not None:
                    raise RuntimeError("kamailio ended at start; see %s" % self.log.name)
                probe.sendto(message, ("127.0.0.1", self.udp_port))
                try:
                    if probe.recv(4096).startswith(b"SIP/2.0 200"):
                        return
                except socket.timeout:
                    pass
        self.stop()
        raise RuntimeError("kamailio did not answer within 10 s; see %s" % self.log.name)

    def stop(self):
        self._stopping.set()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
