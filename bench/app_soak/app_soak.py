#!/usr/bin/env python3
"""Soak run of the release application: whether its memory levels off over a working day.

Starts the PBX simulator (with its SIP server) and the colleagues 202 and 203 on the phone line
(build-app/bin/vq-peer), then build-app/bin/Velloquin under Xvfb in a world of its own
(tests/support/isolated: a temporary home, a private session bus and an unlocked Secret Service, a
private sound server with null devices), pairs it through the pairing link and the window, and for
--seconds drives a steady load like a working day's:
  - colleagues' messages in six conversations (half with Polish letters, every tenth 1 to 3.6 kB),
    reactions and edits of recent messages, all through the simulator;
  - the user's own messages, typed into the open conversation;
  - switches of conversation (Ctrl+K, a conversation's name, Enter) and of area (Ctrl+2 and back);
  - a call every two to three minutes, 20 to 60 s with tones, answered in the window (Ctrl+Shift+A)
    when a colleague calls, placed from the search (Ctrl+K, 202, Enter) every other time.
Every 30 s the application's /proc/<pid>/status and smaps_rollup (RSS, RssAnon, PSS, threads, open
descriptors) go into samples.csv, the threads and descriptors before and after each call into calls.csv.
At the end it prints the load, RSS and RssAnon at start, middle and end, and their least-squares
slopes (MB/h) from minute 10 and from minute 15.

    taskset -c 4,5 bench/app_soak/app_soak.py [--seconds 2700] [--out DIR] [--build build-app]

The logs (app.log, sim.log, peer.log) and the two tables stay in DIR (default /tmp/vq-soak-<time>);
the application's process id is in DIR/app.pid while it runs (for heaptrack -p, gdb, malloc_info).
"""
import argparse
import csv
import json
import os
import queue
import random
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.request
import uuid

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE_EVERY = 30
POLISH = ["Zażółć gęślą jaźń", "Przyjdę o piątej, dobrze?", "Świetnie, dziękuję!", "Łódź, ul. Żółkiewskiego 7",
          "Spóźnię się kwadrans", "Czy oferta dla Śląska jest już gotowa?"]
PLAIN = ["Sounds good", "Can you call the client back?", "Meeting moved to 3 pm", "Sent you the file",
         "Ok, on it", "Who takes the queue after lunch?"]


def outer(args):
    """Starts this script again inside Xvfb and an isolated world."""
    os.makedirs(args.out, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", VQ_SOAK_INNER="1")
    command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", os.path.join(ROOT, "tests/support/isolated"),
               sys.executable, os.path.abspath(__file__)] + sys.argv[1:] + ["--out", args.out]
    sys.exit(subprocess.call(command, env=env))


class Sim:
    """The simulator's control API and the chat as any employee."""

    def __init__(self, ready):
        self.base = ready["baseUrl"].rstrip("/")
        self.tls = ssl.create_default_context(cafile=ready["caFile"])

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.tls, timeout=30) as answer:
            return json.loads(answer.read() or b"{}")

    def act(self, number, method, path, body=None, query=None):
        return self.call("POST", "/_sim/chat/act", {"number": number, "method": method, "path": path,
                                                    "body": body or {}, "query": query or ""})


class Window:
    """The application's window, driven through the X server as a user's keyboard would."""

    def __init__(self, pid):
        self.pid = pid
        self.id = None

    def find(self):
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True).stdout.split()
        self.id = ids[-1] if ids else None
        return self.id

    # One hand on the keyboard: the call thread and the chat steps take turns.
    hand = threading.RLock()

    def keys(self, *keys):
        if self.id or self.find():
            subprocess.run(["xdotool", "windowactivate", "--sync", self.id], capture_output=True)
            subprocess.run(["xdotool", "windowfocus", "--sync", self.id], capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), capture_output=True)

    def click_composer(self):
        """The message field at the foot of the open conversation, left of its two buttons."""
        if self.id or self.find():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.id], capture_output=True,
                                      text=True).stdout
            g = dict(line.split("=") for line in geometry.split())
            subprocess.run(["xdotool", "mousemove", str(int(g["X"]) + int(g["WIDTH"]) - 400),
                            str(int(g["Y"]) + int(g["HEIGHT"]) - 58), "click", "1"], capture_output=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], capture_output=True)

    def search_and_choose(self, text):
        with self.hand:
            self.keys("ctrl+k")
            time.sleep(0.6)
            self.type(text)
            time.sleep(0.8)
            self.keys("Return")


class Peer:
    """The colleagues' phone tool: commands in, reports collected."""

    def __init__(self, command, log_path):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.reports = queue.Queue()
        self.log = open(log_path, "w")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.log.write("%.1f %s" % (time.time(), line))
            self.log.flush()
            self.reports.put(line.split())

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, word, user, seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                report = self.reports.get(timeout=max(0.1, end - time.time()))
            except queue.Empty:
                break
            if report[:2] == [word, user]:
                return report
        return None


def proc_figures(pid):
    """RSS, RssAnon, PSS and private memory in MB, threads and open descriptors of the process."""
    out = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile", "Threads"):
                out[key] = int(value.split()[0])
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        fields = {line.split(":")[0]: int(line.split()[1]) for line in rollup if line.split()[-1] == "kB"}
    out["Pss"] = fields.get("Pss", 0)
    out["Private"] = fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    out["fds"] = len(os.listdir("/proc/%d/fd" % pid))
    mb = lambda kb: round(kb / 1024, 1)
    return {"rss_mb": mb(out["VmRSS"]), "rss_anon_mb": mb(out["RssAnon"]), "rss_file_mb": mb(out["RssFile"]),
            "pss_mb": mb(out["Pss"]), "private_mb": mb(out["Private"]), "threads": out["Threads"], "fds": out["fds"]}


def slope_per_hour(rows, key, from_s):
    points = [(r["t_s"], r[key]) for r in rows if r["t_s"] >= from_s]
    if len(points) < 3:
        return float("nan")
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mv = sum(v for _, v in points) / n
    den = sum((t - mt) ** 2 for t, _ in points)
    return sum((t - mt) * (v - mv) for t, v in points) / den * 3600


def inner(args):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    children = []
    try:
        drive(args, children)
    finally:
        for child in reversed(children):
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()


def drive(args, children):
    world = os.environ["VQ_TEST_ROOT"]
    build = os.path.join(ROOT, args.build)
    # Calls need a microphone and a speaker: a private sound server with null devices.
    pulse_dir = os.path.join(world, "pulse")
    os.makedirs(pulse_dir)
    children.append(subprocess.Popen(
        ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
         "--load=module-native-protocol-unix socket=%s/native" % pulse_dir,
         "--load=module-null-sink sink_name=soak_speaker", "--load=module-null-source source_name=soak_microphone"],
        env=dict(os.environ, PULSE_RUNTIME_PATH=pulse_dir), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.environ["PULSE_SERVER"] = "unix:%s/native" % pulse_dir
    state = os.path.join(world, "sim")
    children.append(subprocess.Popen([os.path.join(ROOT, "tools/pbx-sim/pbx-sim"), "--port", "0", "--sip-server",
                                      "--run-seed", "--state-dir", state],
                                     stdout=open(os.path.join(args.out, "sim.log"), "w"), stderr=subprocess.STDOUT))
    ready_path = os.path.join(state, "ready.json")
    for _ in range(300):
        if os.path.exists(ready_path) and os.path.getsize(ready_path):
            break
        time.sleep(0.1)
    ready = json.load(open(ready_path))
    sim = Sim(ready)
    me = ready["number"]
    peer_command = [os.path.join(build, "bin/vq-peer"), "--server", ready["sipUrl"], "--ca", ready["caFile"]]
    for p in ready["peers"]:
        peer_command += ["--user", "%s:%s:%s" % (p["number"], p["password"], p["displayName"])]
    peer = Peer(peer_command, os.path.join(args.out, "peer.log"))
    children.append(peer.process)
    for p in ready["peers"]:
        peer.wait_for("registered", p["number"], 30)

    # Six conversations: the two direct ones and four groups, each with some history.
    actors = sim.call("GET", "/_sim/chat/state")["actors"]
    conversations = {}
    for c in sim.call("GET", "/_sim/chat/state")["conversations"]:
        if c["kind"] == "direct":
            other = "202" if actors["202"] in c["members"] else "203"
            conversations[c["id"]] = {"name": "Adam" if other == "202" else "Ewa", "writers": [other]}
    for i in range(1, 5):
        c = sim.call("POST", "/_sim/chat/conversation", {"number": "202", "kind": "group", "title": "Soak room %d" % i,
                                                         "memberActorIds": [actors[me], actors["203"]]})
        conversations[c["id"]] = {"name": "Soak room %d" % i, "writers": ["202", "203"]}
    for cid, c in conversations.items():
        sim.call("POST", "/_sim/chat/burst", {"number": c["writers"][0], "conversationId": cid, "count": 30,
                                              "text": "Earlier message"})

    # The chat's notice counts as read already, as after the first day.
    notice = {"version": 0, "chatRetention": "24_months", "adminFileAccess": "open_with_reason"}
    sim.call("POST", "/_sim/chat/status", {"number": me, "notice": notice})

    app_log = open(os.path.join(args.out, "app.log"), "w")
    app = subprocess.Popen([os.path.join(build, "bin/Velloquin"), ready["pairingLink"]],
                           env=dict(os.environ, VELLOQUIN_REPORT_FIRST_CONTENT="1"), stdout=app_log,
                           stderr=subprocess.STDOUT)
    children.append(app)
    open(os.path.join(args.out, "app.pid"), "w").write(str(app.pid))
    window = Window(app.pid)
    signed_in = False
    for attempt in range(120):
        time.sleep(1)
        if app.poll() is not None:
            sys.exit("The application ended: see %s/app.log" % args.out)
        if sim.call("GET", "/_sim/requests?path=/api/v1/mobile/chat/events"):
            signed_in = True
            break
        # The confirmation of the pairing link: its first button takes the focus with Tab.
        if attempt % 5 == 2 and window.find():
            window.keys("Tab", "space")
    if not signed_in:
        sys.exit("The application did not pair within two minutes: see %s/app.log" % args.out)
    time.sleep(args.settle)

    names = list(conversations)
    current = names[0]
    window.search_and_choose(conversations[current]["name"])
    recent = {cid: [] for cid in names}  # (message id, author number) of recent messages
    counts = {"messages": 0, "polish": 0, "long": 0, "reactions": 0, "edits": 0, "own": 0, "switches": 0,
              "area_switches": 0, "calls": 0, "failures": 0}
    rows, calls = [], []
    start = time.time()
    stop = threading.Event()

    samples = open(os.path.join(args.out, "samples.csv"), "w", newline="")
    sample_writer = None

    def sample():
        nonlocal sample_writer
        row = {"t_s": round(time.time() - start, 1)} | proc_figures(app.pid) | dict(counts)
        rows.append(row)
        if sample_writer is None:
            sample_writer = csv.DictWriter(samples, fieldnames=list(row), extrasaction="ignore")
            sample_writer.writeheader()
        sample_writer.writerow(row)
        samples.flush()

    def sampler():
        while not stop.is_set():
            sample()
            stop.wait(SAMPLE_EVERY - (time.time() - start) % SAMPLE_EVERY)

    sample_thread = threading.Thread(target=sampler, daemon=True)
    sample_thread.start()

    def colleague_message():
        cid = current if random.random() < 0.5 else random.choice(names)
        writer = random.choice(conversations[cid]["writers"])
        polish = random.random() < 0.5
        text = random.choice(POLISH if polish else PLAIN)
        if counts["messages"] % 10 == 9:
            text = (text + " ") * (random.randint(1000, 3600) // (len(text.encode()) + 1))
            counts["long"] += 1
        message = sim.act(writer, "POST", "/chat/conversations/%s/messages" % cid,
                          {"clientMessageId": str(uuid.uuid4()), "text": text})
        recent[cid] = (recent[cid] + [(message["id"], writer, message["version"])])[-20:]
        counts["messages"] += 1
        counts["polish"] += polish

    def reaction():
        cid = random.choice([c for c in names if recent[c]] or [current])
        if recent[cid]:
            message_id = random.choice(recent[cid])[0]
            sim.act(random.choice(conversations[cid]["writers"]), "PUT",
                    "/chat/conversations/%s/messages/%s/reactions/%s" % (cid, message_id,
                                                                          random.choice(["agree", "thanks", "seen"])))
            counts["reactions"] += 1

    def edit():
        cid = random.choice([c for c in names if recent[c]] or [current])
        mine = [m for m in recent[cid] if m[1] != me]
        if mine:
            message_id, writer, _ = random.choice(mine)
            sim.act(writer, "PATCH", "/chat/conversations/%s/messages/%s" % (cid, message_id),
                    {"text": random.choice(POLISH + PLAIN) + " (poprawione)"})
            counts["edits"] += 1

    def own_message():
        with window.hand:
            window.click_composer()
            time.sleep(0.3)
            window.type("Own message %d" % counts["own"])
            window.keys("Return")
        counts["own"] += 1

    def switch():
        nonlocal current
        if random.random() < 0.25:
            with window.hand:
                window.keys("ctrl+2")
                time.sleep(random.uniform(3, 8))
                window.keys("ctrl+1")
            counts["area_switches"] += 1
        current = random.choice([c for c in names if c != current])
        window.search_and_choose(conversations[current]["name"])
        counts["switches"] += 1

    def call():
        before = proc_figures(app.pid)
        incoming = counts["calls"] % 2 == 0
        user = random.choice(["202", "203"]) if incoming else "202"
        if incoming:
            peer.send("call %s %s" % (user, me))
            time.sleep(3)
            with window.hand:
                window.keys("ctrl+shift+a")
        else:
            window.search_and_choose(user)
        confirmed = peer.wait_for("confirmed", user, 30) is not None
        length = random.uniform(20, 60)
        during = None
        if confirmed:
            time.sleep(length / 2)
            peer.send("tones %s 123#" % user)
            during = proc_figures(app.pid)
            time.sleep(length / 2)
        if counts["calls"] % 3 == 1:
            with window.hand:
                window.keys("ctrl+shift+e")
        peer.send("hangup %s" % user)
        peer.wait_for("ended", user, 15)
        time.sleep(10)
        after = proc_figures(app.pid)
        counts["calls"] += 1
        counts["failures"] += not confirmed
        calls.append({"t_s": round(time.time() - start), "direction": "in" if incoming else "out",
                      "confirmed": confirmed, "length_s": round(length),
                      "threads_before": before["threads"], "fds_before": before["fds"],
                      "threads_during": during["threads"] if during else "", "fds_during": during["fds"] if during else "",
                      "threads_after": after["threads"], "fds_after": after["fds"]})

    def caller():
        while not stop.wait(random.uniform(90, 150)):
            try:
                call()
            except Exception as error:
                counts["failures"] += 1
                print("call failed: %s" % error, file=sys.stderr)

    # One step every 3 s on average: 12 messages, 2 reactions, 3 edits, a message of the user's and 3
    # switches a minute; beside them a call every two to three minutes.
    steps = [(colleague_message, 12), (reaction, 2), (edit, 3), (own_message, 1), (switch, 3)]
    call_thread = threading.Thread(target=caller, daemon=True)
    call_thread.start()
    try:
        while time.time() - start < args.seconds:
            if app.poll() is not None:
                sys.exit("The application ended at %.0f s: see %s/app.log" % (time.time() - start, args.out))
            step = random.choices([s for s, _ in steps], weights=[w for _, w in steps])[0]
            try:
                step()
            except Exception as error:  # a refused request is counted, the run goes on
                counts["failures"] += 1
                print("step %s failed: %s" % (step.__name__, error), file=sys.stderr)
            time.sleep(random.uniform(1.5, 3.5))
    finally:
        stop.set()
        sample_thread.join()
        call_thread.join()
        if app.poll() is None:
            sample()
        if calls:
            with open(os.path.join(args.out, "calls.csv"), "w", newline="") as f:
                writer = csv.DictWriter(f, fieldnames=list(calls[0]))
                writer.writeheader()
                writer.writerows(calls)
        # What the user typed and the PBX received.
        try:
            counts["own_received"] = sum(
                1 for cid in names for m in sim.act(me, "GET", "/chat/conversations/%s/messages" % cid,
                                                    query="limit=100000")["items"]
                if m["author"]["id"] == actors[me] and (m.get("text") or "").startswith("Own message"))
        except Exception as error:
            print("counting the user's messages failed: %s" % error, file=sys.stderr)
        report(args, rows, calls, counts)


def report(args, rows, calls, counts):
    middle = min(rows, key=lambda r: abs(r["t_s"] - rows[-1]["t_s"] / 2))
    print("App soak: %.0f s, cores %s, samples in %s" % (rows[-1]["t_s"], sorted(os.sched_getaffinity(0)), args.out))
    print("load: " + ", ".join("%s %d" % kv for kv in counts.items()))
    for key in ("rss_mb", "rss_anon_mb", "pss_mb", "private_mb"):
        print("%-12s start %7.1f  middle %7.1f  end %7.1f  slope from 10 min %+6.1f MB/h, from 15 min %+6.1f MB/h"
              % (key, rows[0][key], middle[key], rows[-1][key], slope_per_hour(rows, key, 600),
                 slope_per_hour(rows, key, 900)))
    print("threads start %d end %d, fds start %d end %d" % (rows[0]["threads"], rows[-1]["threads"],
                                                              rows[0]["fds"], rows[-1]["fds"]))
    for c in calls:
        print("call at %(t_s)5d s %(direction)-3s confirmed %(confirmed)s %(length_s)2d s: threads %(threads_before)s "
              "-> %(threads_during)s -> %(threads_after)s, fds %(fds_before)s -> %(fds_during)s -> %(fds_after)s" % c)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=int, default=2700)
    parser.add_argument("--out", default="/tmp/vq-soak-%s" % time.strftime("%Y%m%d-%H%M%S"))
    parser.add_argument("--build", default="build-app")
    parser.add_argument("--settle", type=int, default=10, help="seconds between sign-in and the load")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if os.environ.get("VQ_SOAK_INNER"):
        inner(args)
    else:
        outer(args)


if __name__ == "__main__":
    main()
