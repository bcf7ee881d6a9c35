"""The simulator's own certificate authority and server certificates, made with the openssl tool."""
import hashlib
import os
import subprocess
import tempfile

_EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _openssl(*args, cwd=None):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], result.stderr.strip()))


def pem_to_der(pem_text):
    import base64
    body = pem_text.split("-----BEGIN CERTIFICATE-----", 1)[1].split("-----END CERTIFICATE-----", 1)[0]
    return base64.b64decode("".join(body.split()))


def pin_of(pem_text):
    """Lower-case hex SHA-256 of the certificate's DER encoding."""
    return hashlib.sha256(pem_to_der(pem_text)).hexdigest()


def make_authority(directory, name, common_name):
    """Writes <name>.pem and <name>.key (a self-signed CA) into directory unless both exist."""
    cert = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    if os.path.exists(cert) and os.path.exists(key):
        return cert, key
    _openssl("req", "-x509", *_EC, "-keyout", key, "-out", cert, "-days", "3650",
             "-subj", "/O=Velloquin Test/CN=" + common_name,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    os.chmod(key, 0o600)
    return cert, key


def issue_server_certificate(directory, name, ca_cert, ca_key, hosts):
    """Writes <name>.pem (leaf followed by nothing else) and <name>.key for the given hosts.

    Hosts that look like IP addresses go into the subjectAltName as IP entries, the rest as DNS."""
    cert = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    sans = []
    for host in hosts:
        kind = "IP" if _is_ip(host) else "DNS"
        sans.append("%s:%s" % (kind, host))
    with tempfile.TemporaryDirectory() as work:
        csr = os.path.join(work, "server.csr")
        ext = os.path.join(work, "server.ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectAltName=%s\n" % ",".join(sans))
        _openssl("req", "-new", *_EC, "-keyout", key, "-out", csr, "-subj", "/CN=" + hosts[0])
        _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-set_serial",
                 str(int.from_bytes(os.urandom(8), "big")), "-out", cert, "-days", "825",
                 "-sha256", "-extfile", ext)
    os.chmod(key, 0o600)
    return cert, key


def chain_file(directory, name, server_cert, ca_cert):
    """Writes <name>.pem: the server's certificate followed by its authority's. Returns it with the key."""
    cert, key = server_cert
    path = os.path.join(directory, name + ".pem")
    with open(path, "w") as out:
        for part in (cert, ca_cert):
            with open(part) as f:
                out.write(f.read())
    return path, key


def _is_ip(host):
    import ipaddress
    try:
        ipaddress.ip_address(host)
        return True
    except ValueError:
        return False
