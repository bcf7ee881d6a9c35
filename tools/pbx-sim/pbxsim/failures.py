"""Switchable failure modes and the record of received requests, both driven by the control API."""
import json
import threading
import time


class Rule:
    """One switched behaviour for matching requests.

    method   "*" or an HTTP method; path: exact request path (without query), or a prefix ending in "*".
    query    optional {"name": "value"}: the request's query must carry each of these (others may be there
             too), so that a rule can hit one page of a list ({"page": "2"}).
    status   answer status; absent means the request is handled normally after the delay.
    body     raw answer text (may be HTML); or code/message for a JSON error body; or json for any JSON.
    headers  extra answer headers (for example Location).
    delayMs  wait before answering. drop: close the connection without an answer.
    dropAnswer  handle the request as usual (a posted message is stored), then close the connection without
             sending the answer.
    times    how many requests it applies to; 0 means every request until cleared."""

    def __init__(self, description):
        if not isinstance(description, dict):
            raise ValueError("a rule is a JSON object")
        self.method = str(description.get("method", "*")).upper()
        self.path = description.get("path")
        if not isinstance(self.path, str) or not self.path.startswith("/"):
            raise ValueError('"path" must be a text beginning with "/"')
        query = description.get("query") or {}
        if not isinstance(query, dict):
            raise ValueError('"query" must be an object of names and texts')
        self.query = {str(k): str(v) for k, v in query.items()}
        self.status = description.get("status")
        if self.status is not None and (not isinstance(self.status, int) or not 100 <= self.status <= 599):
            raise ValueError('"status" must be a whole number from 100 to 599')
        self.headers = {str(k): str(v) for k, v in (description.get("headers") or {}).items()}
        self.content_type = description.get("contentType")
        self.delay_ms = int(description.get("delayMs", 0))
        self.drop = bool(description.get("drop", False))
        self.drop_answer = bool(description.get("dropAnswer", False))
        self.times = int(description.get("times", 1))
        self.body = self._body(description)

    def _body(self, description):
        if "body" in description:
            if not isinstance(description["body"], str):
                raise ValueError('"body" is the raw answer text')
            self.content_type = self.content_type or "text/html; charset=utf-8"
            return description["body"].encode("utf-8")
        if "json" in description:
            self.content_type = self.content_type or "application/json"
            return json.dumps(description["json"]).encode("utf-8")
        if "code" in description or "message" in description:
            self.content_type = self.content_type or "application/json"
            return json.dumps({"code": description.get("code", ""), "message": description.get("message", "")}).encode("utf-8")
        return b""

    def matches(self, method, path, query=None):
        if self.method not in ("*", method):
            return False
        for name, value in self.query.items():
            if value not in (query or {}).get(name, []):
                return False
        if self.path.endswith("*"):
            return path.startswith(self.path[:-1])
        return path == self.path


class Failures:
    def __init__(self):
        self._lock = threading.Lock()
        self._rules = []

    def add(self, description):
        rule = Rule(description)
        with self._lock:
            self._rules.append(rule)
        return rule

    def clear(self):
        with self._lock:
            self._rules.clear()

    def take(self, method, path, query=None):
        """The first rule that applies to this request (query: its parsed query), counting it as used once."""
        with self._lock:
            for rule in self._rules:
                if rule.matches(method, path, query):
                    if rule.times > 0:
                        rule.times -= 1
                        if rule.times == 0:
                            self._rules.remove(rule)
                    return rule
        return None

    def pending(self):
        with self._lock:
            return [{"method": r.method, "path": r.path, "query": r.query, "status": r.status, "timesLeft": r.times}
                    for r in self._rules]


class RequestLog:
    LIMIT = 2000

    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._next = 1

    def record(self, method, path, query, headers, body):
        text = body.decode("utf-8", errors="replace")
        try:
            parsed = json.loads(text) if text else None
        except ValueError:
            parsed = None
        with self._lock:
            self._entries.append({"seq": self._next, "time": time.time(), "method": method, "path": path,
                                  "query": query, "headers": headers, "body": text, "json": parsed})
            self._next += 1
            del self._entries[:-self.LIMIT]

    def entries(self, path=None, method=None):
        with self._lock:
            return [e for e in self._entries
                    if (path is None or e["path"] == path) and (method is None or e["method"] == method)]

    def clear(self):
        with self._lock:
            self._entries.clear()
