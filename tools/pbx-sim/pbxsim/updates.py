"""The desktop update host: GET /desktop/windows/appcast.xml (an appcast built from the posted items)
and GET /desktop/windows/<version>/Velloquin-<version>-x64.exe (an item's installer bytes), with faults.
Redirects, other statuses and stalls of either come from the general failure rules (/_sim/fail)."""
import base64
import os
import subprocess
import tempfile
import threading
import time
import xml.sax.saxutils

from .directory import ApiError

FEED_PATH = "/desktop/windows/appcast.xml"
INSTALLER_PREFIX = "/desktop/windows/"
NAMESPACE = "http://www.andymatuschak.org/xml-namespaces/sparkle"

# The test key the simulator signs installers with (Ed25519; its public half in update-test-key.pub).
# Only test builds trust it.
TEST_KEY = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "update-test-key.pem")

CONTROL_HELP = """POST   /_sim/updates/item     {"build", "version", "notes": {"en": text, ...}, "installer": base64,
                                "signature": base64, "length"? (announced length; default the installer's),
                                "url"? (enclosure address; default the version's folder next to the feed),
                                "installerFile"?: a local file's path in place of "installer",
                                "sign"?: "test" (the simulator's test key) or "other" (a key made for it) in
                                place of "signature"}
                                adds an item to the feed
POST   /_sim/updates/feed     {"size"?: pad the feed with a comment to exactly this many bytes,
                                "raw"?: serve this text as the feed}
POST   /_sim/updates/installer {"cutAfter"?: n (the body ends normally after n bytes, announced as such),
                                "extra"?: n (n more bytes than the feed announced),
                                "stallAfter"?: n, "stallMs"?: ms, "times"?: answers it applies to (default 1)}
DELETE /_sim/updates          no items, no faults"""


class Updates:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []
        self.feed = {}
        self.installer_fault = None
        self.fault_times = 0


def state(directory):
    with directory.lock:
        if not hasattr(directory, "desktop_updates"):
            directory.desktop_updates = Updates()
        return directory.desktop_updates


def _sign(data, key_file):
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        signed = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key_file, "-in", message.name],
                                capture_output=True)
    if signed.returncode != 0 or len(signed.stdout) != 64:
        raise RuntimeError("openssl could not sign: %s" % signed.stderr.decode(errors="replace"))
    return signed.stdout


def signature_of(data, signer):
    """Base64 Ed25519 signature of data by the test key ("test") or by a key made for it ("other")."""
    if signer == "test":
        return base64.b64encode(_sign(data, TEST_KEY)).decode()
    if signer != "other":
        raise ValueError('"sign" is "test" or "other"')
    with tempfile.TemporaryDirectory() as folder:
        key = os.path.join(folder, "other.pem")
        made = subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", key], capture_output=True)
        if made.returncode != 0:
            raise RuntimeError("openssl could not make a key: %s" % made.stderr.decode(errors="replace"))
        return base64.b64encode(_sign(data, key)).decode()


def handles(path):
    return path == FEED_PATH or (path.startswith(INSTALLER_PREFIX) and path.endswith("-x64.exe"))


def _appcast(request, u):
    host = request.headers.get("Host", "127.0.0.1")
    entries = []
    for item in u.items:
        version = str(item["version"])
        url = item.get("url") or "https://%s%s%s/Velloquin-%s-x64.exe" % (host, INSTALLER_PREFIX, version, version)
        length = item.get("length", len(base64.b64decode(item.get("installer", ""))))
        notes = "".join('<description xml:lang=%s><![CDATA[%s]]></description>'
                        % (xml.sax.saxutils.quoteattr(lang), text)
                        for lang, text in (item.get("notes") or {}).items())
        entries.append('<item><title>Velloquin %s</title><sparkle:version>%s</sparkle:version>'
                       '<sparkle:shortVersionString>%s</sparkle:shortVersionString>%s'
                       '<enclosure url=%s length="%s" type="application/octet-stream" sparkle:edSignature=%s/></item>'
                       % (xml.sax.saxutils.escape(version), item["build"], xml.sax.saxutils.escape(version), notes,
                          xml.sax.saxutils.quoteattr(url), length,
                          xml.sax.saxutils.quoteattr(str(item.get("signature", "")))))
    text = ('<?xml version="1.0" encoding="utf-8"?>\n<rss version="2.0" xmlns:sparkle="%s"><channel>'
            '<title>Velloquin</title>%s</channel></rss>' % (NAMESPACE, "".join(entries))).encode("utf-8")
    size = u.feed.get("size")
    if size is not None:
        padding = int(size) - len(text) - len("<!---->")
        if padding < 0:
            raise ApiError(400, "SIM_BAD_REQUEST", "The feed is longer than %d bytes" % int(size))
        text += b"<!--" + b"x" * padding + b"-->"
    return text


def dispatch(request, path):
    u = state(request.directory)
    with u.lock:
        if path == FEED_PATH:
            raw = u.feed.get("raw")
            try:
                body = raw.encode("utf-8") if raw is not None else _appcast(request, u)
            except ApiError as e:
                return request.send_error_body(e.status, e.code, e.message)
            return request.send(200, body, "application/rss+xml; charset=utf-8")
        version = path[len(INSTALLER_PREFIX):].split("/", 1)[0]
        item = next((i for i in reversed(u.items) if str(i["version"]) == version
                     and path == "%s%s/Velloquin-%s-x64.exe" % (INSTALLER_PREFIX, version, version)), None)
        fault = None
        if u.installer_fault is not None and item is not None:
            fault = u.installer_fault
            u.fault_times -= 1
            if u.fault_times == 0:
                u.installer_fault = None
    if item is None:
        return request.send_error_body(404, "NOT_FOUND", "Not found: " + path)
    data = base64.b64decode(item.get("installer", ""))
    fault = fault or {}
    cut = fault.get("cutAfter")
    extra = int(fault.get("extra", 0))
    if cut is not None:
        data = data[:int(cut)]
    # More bytes than the feed announced.
    data = data + b"\x00" * extra
    request.send_response(200)
    request.send_header("Content-Type", "application/octet-stream")
    request.send_header("Content-Length", str(len(data)))
    request.end_headers()
    stall_after = fault.get("stallAfter")
    position = 0
    try:
        while position < len(data):
            if stall_after is not None and position >= int(stall_after):
                time.sleep(int(fault.get("stallMs", 0)) / 1000.0)
                stall_after = None
            step = min(16384, len(data) - position)
            request.wfile.write(data[position:position + step])
            position += step
        request.wfile.flush()
    except OSError:
        pass


def handle_control(request, method, path, body):
    if not path.startswith("/_sim/updates"):
        return None
    u = state(request.directory)
    with u.lock:
        if method == "DELETE" and path == "/_sim/updates":
            u.items, u.feed, u.installer_fault, u.fault_times = [], {}, None, 0
            return 200, {}
        if method == "POST" and path == "/_sim/updates/item":
            item = dict(body())
            if "build" not in item or "version" not in item:
                raise ValueError('an item needs "build" and "version"')
            if "installerFile" in item:
                with open(item.pop("installerFile"), "rb") as f:
                    item["installer"] = base64.b64encode(f.read()).decode()
            data = base64.b64decode(item.get("installer", ""), validate=True)
            if "sign" in item:
                item["signature"] = signature_of(data, item.pop("sign"))
            u.items.append(item)
            return 200, {}
        if method == "POST" and path == "/_sim/updates/feed":
            u.feed = dict(body())
            return 200, {}
        if method == "POST" and path == "/_sim/updates/installer":
            fault = dict(body())
            u.installer_fault = fault
            u.fault_times = int(fault.get("times", 1))
            return 200, {}
    return None
