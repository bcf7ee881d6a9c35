"""Command line of the PBX simulator."""
import argparse
import ipaddress
import json
import os
import secrets
import signal
import sys
import tempfile

from . import authority, history, persistence, run_seed
from .directory import Directory
from .team import DEFAULT_COLLEAGUES
from .server import Server, Simulator


def _arguments(argv):
    parser = argparse.ArgumentParser(prog="pbx-sim", description=(
        "A simulated PBX for tests and local runs: its REST API over HTTPS with a certificate from an "
        "authority of its own, which it serves at /velloquin-ca.crt. Control API under /_sim/."))
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one (default)")
    parser.add_argument("--state-dir", help="folder for ca.pem, ca.key, pin, pairing-link and ready.json "
                                            "(default: a new temporary folder); an authority found there is reused")
    parser.add_argument("--number", default="201", help="internal number of the test employee (default 201)")
    parser.add_argument("--display-name", default="Test Employee", help="name of the test employee")
    parser.add_argument("--app-password", help="app password of the test employee (default: random)")
    parser.add_argument("--sip-url", default="wss://127.0.0.1:7443/",
                        help="SIP WebSocket address handed out by /api/v1/mobile/phone-session")
    parser.add_argument("--sip-server", action="store_true",
                        help="also run Kamailio (installed from Debian) as the SIP server of the test employee, "
                             "with a certificate from the simulator's authority; the phone session then points at it")
    parser.add_argument("--sip-port", type=int, default=0,
                        help="secure WebSocket port of --sip-server (default: a free one)")
    parser.add_argument("--sip-username", help="SIP user of the test employee (default: the number)")
    parser.add_argument("--sip-password", help="SIP password of the test employee (default: random)")
    parser.add_argument("--ice-servers", default="[]", help="JSON list of ICE server entries for the phone session")
    parser.add_argument("--send-chain", action="store_true",
                        help="the TLS servers (the API's and the SIP server's) send their authority after their certificate "
                             "(by default the leaf alone)")
    parser.add_argument("--access-token-length", type=int, default=0,
                        help="characters of the access tokens the simulator issues (default 43): a longer one makes "
                             "a client keep its session in more than one store entry")
    parser.add_argument("--phone-session-ttl", type=float, default=600,
                        help="seconds until the phone credentials expire (default 600)")
    parser.add_argument("--run-seed", action="store_true",
                        help="start with the data of a local run: 60 calls over three days, two mailboxes, two "
                             "queues with callers waiting, rooms with and without a PIN (a reset keeps it)")
    parser.add_argument("--keep-state", action="store_true",
                        help="keep the paired devices, their access tokens and the test employee's passwords "
                             "(directory.json), and the chat and the call history (worlds.json) in the state folder "
                             "and take them up again at the next start, so that with the same folder and port it "
                             "is the same PBX to a paired client")
    args = parser.parse_args(argv)
    if args.host != "localhost":
        try:
            loopback = ipaddress.ip_address(args.host).is_loopback
        except ValueError:
            loopback = False
        if not loopback:
            parser.error("--host must be a loopback address: the simulator's control API has no sign-in")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be 0 to 65535")
    try:
        args.ice_servers = json.loads(args.ice_servers)
        if not isinstance(args.ice_servers, list):
            raise ValueError
    except ValueError:
        parser.error("--ice-servers must be a JSON list")
    return args


def _write_atomically(path, text):
    """Readable by the owner only: ready.json and the pairing link carry secrets."""
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    args = _arguments(argv)
    state_dir = args.state_dir or tempfile.mkdtemp(prefix="pbx-sim.")
    os.makedirs(state_dir, exist_ok=True)

    hosts = [args.host] + [h for h in ("127.0.0.1", "localhost", "::1") if h != args.host]
    ca_cert, ca_key = authority.make_authority(state_dir, "ca", "Velloquin Test PBX Authority")
    server_cert = authority.issue_server_certificate(state_dir, "server", ca_cert, ca_key, hosts)
    if args.send_chain:
        # Windows' chain engine under Wine 8 looks for a certificate's issuer only among those the server
        # sent, not among the authorities the client gives it; a real PBX may send its chain too.
        server_cert = authority.chain_file(state_dir, "server-chain", server_cert, ca_cert)

    def other_server():
        # A server certificate that chains to a different authority, made on first use.
        other_dir = os.path.join(state_dir, "other")
        os.makedirs(other_dir, exist_ok=True)
        cert, key = authority.make_authority(other_dir, "ca", "Another Authority")
        path = os.path.join(other_dir, "server.pem")
        if not os.path.exists(path):
            authority.issue_server_certificate(other_dir, "server", cert, key, hosts)
        leaf = (path, os.path.join(other_dir, "server.key"))
        return authority.chain_file(other_dir, "server-chain", leaf, cert) if args.send_chain else leaf

    saved = persistence.load(state_dir) if args.keep_state else None
    saved_worlds = persistence.load(state_dir, persistence.WORLDS_FILE_NAME) if args.keep_state else None
    app_password = args.app_password or (saved or {}).get("appPassword") or secrets.token_urlsafe(12)
    sip_password = args.sip_password or (saved or {}).get("sipPassword") or secrets.token_urlsafe(12)

    try:
        server = Server((args.host, args.port))  # its simulator follows once the port is known
    except OSError as e:
        print("pbx-sim: cannot listen on %s:%d: %s" % (args.host, args.port, e.strerror or e), file=sys.stderr)
        return 1
    port = server.server_address[1]
    url_host = "[%s]" % args.host if ":" in args.host else args.host
    api_url = "https://%s:%d/api" % (url_host, port)
    ca_pem = open(ca_cert, encoding="ascii").read()
    pin = authority.pin_of(ca_pem)
    pairing_token = secrets.token_urlsafe(32)

    sip_server = None
    simulator = None

    def record_call(call):
        # The directory of this moment: a reset makes a new one, with the sample history again.
        if simulator is None:
            return
        directory = simulator.directory
        with directory.lock:
            employee = directory.employees.get(args.number)
        if employee is not None:
            history.record_sip_call(directory, employee, call)

    # The colleagues of the team that tools/vq-peer plays on the SIP server.
    peers = [{"number": number, "displayName": name, "password": secrets.token_urlsafe(12)}
             for number, name, _ in DEFAULT_COLLEAGUES if number != args.number]
    if args.sip_server:
        from .sipserver import SipServer
        try:
            sip_server = SipServer(os.path.join(state_dir, "sip-server"), ca_cert, ca_key,
                                   [(args.sip_username or args.number, sip_password)]
                                   + [(p["number"], p["password"]) for p in peers], args.sip_port,
                                   send_chain=args.send_chain, on_call=record_call)
        except (RuntimeError, OSError) as e:
            print("pbx-sim: cannot start the SIP server: %s" % e, file=sys.stderr)
            server.server_close()
            return 1
        args.sip_url = sip_server.url

    def setup():
        """The start state; a reset returns to it, with the same pairing token unused again."""
        directory = Directory(api_url, pin, args.sip_url)
        directory.ice_servers = list(args.ice_servers)
        directory.phone_session_ttl = args.phone_session_ttl
        directory.access_token_length = args.access_token_length
        directory.put_employee(args.number, args.display_name, app_password,
                               {"username": args.sip_username or args.number, "password": sip_password,
                                "addressOfRecord": args.number})
        directory.issue_pairing_code(args.number, pairing_token, ttl_seconds=30 * 24 * 3600)
        if args.run_seed:
            run_seed.apply(directory, args.number)
        return directory

    def first_setup():
        directory = setup()
        persistence.restore(directory, saved)
        return directory

    simulator = Simulator(state_dir, api_url, first_setup,
                          {"own-ca": (ca_cert, ca_key), "own-server": server_cert, "other-server": other_server})
    simulator.setup = setup  # a reset returns to the start state, without what was kept
    persistence.restore_worlds(simulator.chat, history.state(simulator.directory), saved_worlds)
    server.simulator = simulator
    pairing = simulator.directory.issue_pairing_code(args.number, pairing_token, ttl_seconds=30 * 24 * 3600)

    simulator.ready = {
        "port": port, "apiUrl": api_url, "baseUrl": "https://%s:%d" % (url_host, port), "pin": pin,
        "caFile": os.path.abspath(ca_cert), "caKeyFile": os.path.abspath(ca_key),
        "pairingCode": pairing["code"], "pairingLink": pairing["link"], "pairingToken": pairing_token,
        "number": args.number, "displayName": args.display_name, "appPassword": app_password,
        "sipUsername": args.sip_username or args.number, "sipPassword": sip_password, "pid": os.getpid(),
        "sipUrl": args.sip_url,
    }
    if sip_server:
        simulator.ready["peers"] = peers
    _write_atomically(os.path.join(state_dir, "pin"), pin + "\n")
    _write_atomically(os.path.join(state_dir, "pairing-link"), pairing["link"] + "\n")
    _write_atomically(os.path.join(state_dir, "ready.json"), json.dumps(simulator.ready, indent=2) + "\n")

    print("PBX simulator on %s (state: %s)" % (api_url, state_dir))
    print("Pairing link for %s: %s" % (args.number, pairing["link"]))
    if sip_server:
        print("SIP server on %s (log: %s)" % (sip_server.url, sip_server.log.name))
    sys.stdout.flush()

    keeper = None
    if args.keep_state:
        keeper = persistence.Keeper(state_dir, lambda: simulator.directory,
                                    {"appPassword": app_password, "sipPassword": sip_password},
                                    lambda: (simulator.chat, history.state(simulator.directory)))
        keeper.start()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        if keeper:
            keeper.stop()
        if sip_server:
            sip_server.stop()
    return 0
