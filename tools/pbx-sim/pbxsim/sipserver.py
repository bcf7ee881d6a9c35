"""A Kamailio SIP server beside the simulator (--sip-server), so that a local run of the app gets a
working phone line. It uses the configuration template of the test harness (tests/support/sipserver)
with the simulator's authority and the SIP users known at start."""
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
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


class SipServer:
    def __init__(self, directory, ca_cert, ca_key, users, wss_port=0, realm="velloquin.test", send_chain=False):
        self.directory = directory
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
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
