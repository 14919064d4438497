#!/usr/bin/env python3
"""Test HTTPS server on 127.0.0.1 for the network tests and the download benchmark.

  https_server.py start DIR   makes a test CA and certificates in DIR (openssl), starts the server
                              in the background, waits until it listens and writes DIR/state
  https_server.py stop DIR    ends the server started for DIR, by its process id
  https_server.py serve DIR   runs the server in the foreground (what `start` launches)

DIR/state holds one "name value" pair per line: pid, and the ports of the listeners
  port_https      certificate for localhost and 127.0.0.1 from the test CA (DIR/ca.pem)
  port_wronghost  certificate for wrong-host.example from the test CA
  port_untrusted  certificate for localhost from another CA that nobody trusts
  port_http       plain HTTP
  port_refused    bound but never listening: every connection is refused

Paths (every listener):
  /file/N[?nolength]        N bytes of a fixed pattern; chunked, without Content-Length, when
                            asked (a body ended by closing the connection is not offered: Wine's
                            Schannel does not see TLS close_notify and reports such a body as cut)
  /package/NAME[?nolength]  the file DIR/packages/NAME (tests put their archives there), sent like
                            /file; 404 when it is missing
  /hits?target=TARGET       how many requests this server has had for TARGET (path and query)
  /redirect/CODE?to=TARGET  CODE (301, 302, ...) to TARGET, a path or an absolute address
  /loop                     302 to itself
  /status/CODE              CODE with the body "error CODE"
  /stall                    announces 100000 bytes, sends 1000, then sends nothing for 120 s
  /drop                     announces 100000 bytes, sends 1000, then closes the connection
  /body/nul, /body/badutf8, /body/split   bodies with a NUL, invalid UTF-8, and a Chinese text
                            sent in two writes that split a character
  /headers                  the request headers, one "Name: value" line each
  PREFIX/api/count/flow?... a statistics report: recorded under PREFIX, answered 200; under a
                            PREFIX that starts with /slow the answer comes 20 s late
  /recorded/PREFIX          the last request target recorded under /PREFIX, or 404
  /recorded-all/PREFIX      every request target recorded under /PREFIX, one a line, in order
"""
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN = bytes(i % 251 for i in range(1 << 20))
SPLIT_BODY = "中文测试".encode("utf-8")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name, subject):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", "-subj", subject,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_leaf(folder, name, ca, alt_names):
    with open(os.path.join(folder, f"{name}.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  f"extendedKeyUsage=serverAuth\nsubjectAltName={alt_names}\n")
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
            "-out", f"{name}.csr", "-subj", f"/CN={name}", cwd=folder)
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
            "-CAcreateserial", "-sha256", "-days", "2", "-out", f"{name}.pem",
            "-extfile", f"{name}.ext", cwd=folder)


def make_certificates(folder):
    if os.path.exists(os.path.join(folder, "untrusted.pem")):
        return
    make_ca(folder, "ca", "/CN=QH Test CA")
    make_ca(folder, "other-ca", "/CN=QH Untrusted CA")
    make_leaf(folder, "localhost", "ca", "DNS:localhost,IP:127.0.0.1")
    make_leaf(folder, "wronghost", "ca", "DNS:wrong-host.example")
    make_leaf(folder, "untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="text/plain; charset=utf-8"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        head = parts[0] if parts else ""
        with self.server.lock:
            self.server.hits[self.path] = self.server.hits.get(self.path, 0) + 1
        if "/api/count/flow" in url.path:
            prefix = url.path[:url.path.index("/api/count/flow")]
            with self.server.lock:
                self.server.recorded.setdefault(prefix, []).append(self.path)
            if prefix.startswith("/slow"):
                self.server.stopping.wait(20)
            self.send_body(200, b"{}", "application/json")
        elif head in ("recorded", "recorded-all") and len(parts) >= 2:
            with self.server.lock:
                targets = list(self.server.recorded.get("/" + "/".join(parts[1:]), []))
            if head == "recorded-all":  # an empty list when nothing was recorded
                self.send_body(200, "".join(t + "\n" for t in targets).encode("latin-1"))
            elif not targets:
                self.send_body(404, b"nothing recorded")
            else:
                self.send_body(200, targets[-1].encode("latin-1"))
        elif head == "hits":
            with self.server.lock:
                count = self.server.hits.get(query.get("target", [""])[0], 0)
            self.send_body(200, str(count).encode())
        elif head == "package" and len(parts) == 2:
            self.send_package(parts[1], "nolength" not in url.query)
        elif head == "file" and len(parts) == 2 and parts[1].isdigit():
            self.send_file(int(parts[1]), "nolength" not in url.query)
        elif head == "redirect" and len(parts) == 2:
            self.send_response(int(parts[1]))
            self.send_header("Location", query.get("to", ["/"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "status" and len(parts) == 2:
            self.send_body(int(parts[1]), f"error {parts[1]}".encode())
        elif head in ("stall", "drop"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(PATTERN[:1000])
            self.wfile.flush()
            if head == "drop":
                self.close_connection = True
                self.request.shutdown(socket.SHUT_RDWR)
                return
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                time.sleep(0.2)
            self.close_connection = True
        elif head == "body" and len(parts) == 2 and parts[1] in ("nul", "badutf8"):
            self.send_body(200, b"abc\x00def" if parts[1] == "nul" else b"ok\xffok\xc3")
        elif head == "body" and len(parts) == 2 and parts[1] == "split":
            self.send_response(200)
            self.send_header("Content-Length", str(len(SPLIT_BODY)))
            self.end_headers()
            self.wfile.write(SPLIT_BODY[:4])  # ends inside the second character
            self.wfile.flush()
            time.sleep(0.3)
            self.wfile.write(SPLIT_BODY[4:])
        elif head == "headers":
            lines = "".join(f"{k}: {v}\n" for k, v in self.headers.items())
            self.send_body(200, lines.encode("latin-1"))
        else:
            self.send_body(404, b"not found")

    def send_blocks(self, size, blocks, with_length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if with_length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for block in blocks:
            if with_length:
                self.wfile.write(block)
            else:
                self.wfile.write(b"%x\r\n" % len(block) + bytes(block) + b"\r\n")
        if not with_length:
            self.wfile.write(b"0\r\n\r\n")

    def send_file(self, size, with_length):
        def blocks():
            view = memoryview(PATTERN)
            left = size
            while left > 0:
                n = min(left, len(PATTERN))
                yield view[:n]
                left -= n
        self.send_blocks(size, blocks(), with_length)

    def send_package(self, name, with_length):
        path = os.path.join(self.server.folder, "packages", name)
        if name.startswith(".") or not os.path.isfile(path):
            self.send_body(404, b"no such package")
            return
        with open(path, "rb") as package:
            size = os.fstat(package.fileno()).st_size
            self.send_blocks(size, iter(lambda: package.read(1 << 20), b""), with_length)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, shared):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.folder = shared["folder"]
        self.hits = shared["hits"]
        self.recorded = shared["recorded"]
        self.lock = shared["lock"]
        self.stopping = shared["stopping"]

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake runs in the connection's own thread, on its first read.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are what the tests do on purpose


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
    return context


def serve(folder):
    shared = {"recorded": {}, "hits": {}, "folder": folder, "lock": threading.Lock(),
              "stopping": threading.Event()}
    os.makedirs(os.path.join(folder, "packages"), exist_ok=True)
    # A port that is taken but never listens, so that connecting to it is refused.
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))
    servers = {
        "port_https": Server(tls_context(folder, "localhost"), shared),
        "port_wronghost": Server(tls_context(folder, "wronghost"), shared),
        "port_untrusted": Server(tls_context(folder, "untrusted"), shared),
        "port_http": Server(None, shared),
    }
    for server in servers.values():
        threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True).start()
    state = os.path.join(folder, "state")
    with open(state + ".tmp", "w") as out:
        out.write(f"pid {os.getpid()}\n")
        for name, server in servers.items():
            out.write(f"{name} {server.server_address[1]}\n")
        out.write(f"port_refused {refused.getsockname()[1]}\n")
    os.replace(state + ".tmp", state)

    def stop(*_):
        shared["stopping"].set()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    while not shared["stopping"].wait(0.1):
        pass
    for server in servers.values():
        server.shutdown()


def read_state(folder):
    try:
        with open(os.path.join(folder, "state")) as state:
            return dict(line.split() for line in state if line.strip())
    except FileNotFoundError:
        return {}


def start(folder):
    os.makedirs(folder, exist_ok=True)
    stop(folder)
    make_certificates(folder)
    log = open(os.path.join(folder, "server.log"), "w")
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               start_new_session=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if read_state(folder).get("pid") == str(process.pid):
            print(f"test server {process.pid} listening, state in {folder}/state")
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    print("test server did not start; see server.log", file=sys.stderr)
    return 1


def is_our_server(pid, folder):
    """True if process `pid` is this script serving `folder` (a stale state file may name a
    process id that has since been reused)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            args = cmdline.read().split(b"\0")
    except OSError:
        return False
    return os.fsencode(os.path.abspath(__file__)) in args and os.fsencode(folder) in args


def stop(folder):
    pid = read_state(folder).get("pid")
    if pid is None:
        return 0
    os.remove(os.path.join(folder, "state"))
    if not is_our_server(pid, folder):
        return 0
    try:
        os.kill(int(pid), signal.SIGTERM)
    except ProcessLookupError:
        return 0
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            os.kill(int(pid), 0)
        except ProcessLookupError:
            return 0
        time.sleep(0.05)
    os.kill(int(pid), signal.SIGKILL)
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        print(__doc__, file=sys.stderr)
        return 2
    command, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "serve":
        serve(folder)
        return 0
    return start(folder) if command == "start" else stop(folder)


if __name__ == "__main__":
    sys.exit(main())
