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
  port_nocipher   certificate for localhost from the test CA, but only TLS 1.2 with PSK ciphers,
                  which no client here offers: every handshake ends with the server's alert
  port_refused    bound but never listening: every connection is refused
  port_dns        a name server (UDP): names under .test (pkg.qh.test, which the certificate of
                  port_https also names) are 127.0.0.1 and ::1, any other name does not exist
  port_dns_silent a UDP port that reads queries and never answers
  port_proxy      an HTTP proxy that only tunnels (CONNECT host:port) to 127.0.0.1 and
                  localhost; /proxied lists the targets it tunnelled to, one a line

Paths (every listener):
  /file/N[?OPTIONS]          N bytes of a fixed pattern (a body ended by closing the connection is
                            not offered: Wine's Schannel does not see TLS close_notify and reports
                            such a body as cut)
  /package/NAME[?OPTIONS]   the file DIR/packages/NAME (tests put their archives there), sent like
                            /file; 404 when it is missing
      Both carry an ETag and a Last-Modified date and answer "Range: bytes=N-" with 206 unless
      If-Range names another validator. OPTIONS, joined by "&" (add any other pair, such as
      run=ID, to get counters of your own):
        nolength            chunked, without Content-Length
        drop=OFFSET         the first request(s) for this target close the connection once the
                            body has reached byte OFFSET (counted from the start of the file)
        drops=K             how many requests drop (default 1)
        rate=BYTES          the body is paced to BYTES per second (a slow network)
        seconds=S           the body is spread evenly over S seconds, however small it is
        drip=MS             the body trickles: one byte every MS milliseconds, never a pause
                            long enough to count as a stall
        ranges=ignore       Range is ignored: always 200 and the whole body
        validator=etag|modified|none|changing   which validators are sent (default both);
                            "changing" sends an ETag that differs on every request
        answers=A,B,...     request n for this target gets answer n of the list, later ones the
                            normal answer: drop (the right answer, cut at half the file),
                            empty200 (200 with no body), etag206 (the rest of another version),
                            start206 (the rest from 1000 bytes too far), total206 (the rest of a
                            file 1000 bytes longer), unsolicited206 (the second half, whatever
                            was asked), short206 (half of the announced range, with a
                            Content-Length that counts only that half), 503
  /hits?target=TARGET       how many requests this server has had for TARGET (path and query)
  /sent?target=TARGET       body bytes sent for TARGET in all its requests
  /ranges?target=TARGET     the Range and If-Range headers of each request for TARGET, one line
                            each ("-" when absent)
  /connections?target=TARGET  the connection that carried each request for TARGET, one line each:
                            a number the server gives each connection it accepts (any listener)
  /dns-queries              the queries the name server had, "NAME TYPE" one a line
  /redirect/CODE?to=TARGET  CODE (301, 302, ...) to TARGET, a path or an absolute address
  /forward/SCHEME/REST?...   302 to /REST with the same query on this server's https or http
                            listener (SCHEME), so that a statistics report keeps its request
                            whole across the redirect
  /loop                     302 to itself
  /status/CODE              CODE with the body "error CODE"
  /stall                    announces 100000 bytes, sends 1000, then sends nothing for 120 s
  /drop                     announces 100000 bytes, sends 1000, then closes the connection
  /hang[?...]               sends nothing at all for 120 s, then closes the connection
  /body/nul, /body/badutf8, /body/split   bodies with a NUL, invalid UTF-8, and a Chinese text
                            sent in two writes that split a character
  /headers                  the request headers, one "Name: value" line each
  /pac?proxy=HOST:PORT      a proxy configuration script that sends every address to that proxy
  PREFIX/api/count/flow?... a statistics report: recorded under PREFIX, answered 200; under a
                            PREFIX that starts with /slow the answer comes 20 s late
  /recorded/PREFIX          the last request target recorded under /PREFIX, or 404
  /recorded-all/PREFIX      every request target recorded under /PREFIX, one a line, in order
                            (/recorded and /recorded-all alone: those sent without a prefix)
"""
import itertools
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


# The test server's names: the name servers below answer TEST_HOST (only they know it).
TEST_HOST = "pkg.qh.test"
LOCAL_NAMES = f"DNS:localhost,DNS:{TEST_HOST},IP:127.0.0.1"


def make_certificates(folder):
    try:
        with open(os.path.join(folder, "localhost.ext")) as ext:
            current = LOCAL_NAMES in ext.read()
    except FileNotFoundError:
        current = False
    if current and os.path.exists(os.path.join(folder, "untrusted.pem")):
        return
    make_ca(folder, "ca", "/CN=QH Test CA")
    make_ca(folder, "other-ca", "/CN=QH Untrusted CA")
    make_leaf(folder, "localhost", "ca", LOCAL_NAMES)
    make_leaf(folder, "wronghost", "ca", "DNS:wrong-host.example")
    make_leaf(folder, "untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection_number = next(self.server.connection_numbers)

    def send_body(self, code, body, content_type="text/plain; charset=utf-8"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        parts = url.path.strip("/").split("/")
        head = parts[0] if parts else ""
        with self.server.lock:
            self.server.hits[self.path] = self.server.hits.get(self.path, 0) + 1
            self.server.connections.setdefault(self.path, []).append(self.connection_number)
        if head == "forward" and len(parts) > 2 and parts[1] in ("http", "https"):
            port = self.server.ports[f"port_{parts[1]}"]
            rest = "/".join(parts[2:]) + (f"?{url.query}" if url.query else "")
            self.send_response(302)
            self.send_header("Location", f"{parts[1]}://localhost:{port}/{rest}")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif "/api/count/flow" in url.path:
            prefix = url.path[:url.path.index("/api/count/flow")]
            with self.server.lock:
                self.server.recorded.setdefault(prefix, []).append(self.path)
            if prefix.startswith("/slow"):
                self.server.stopping.wait(20)
            self.send_body(200, b"{}", "application/json")
        elif head in ("recorded", "recorded-all"):
            # Alone, without a PREFIX: the reports sent to the server's root.
            prefix = "/" + "/".join(parts[1:]) if len(parts) > 1 else ""
            with self.server.lock:
                targets = list(self.server.recorded.get(prefix, []))
            if head == "recorded-all":  # an empty list when nothing was recorded
                self.send_body(200, "".join(t + "\n" for t in targets).encode("latin-1"))
            elif not targets:
                self.send_body(404, b"nothing recorded")
            else:
                self.send_body(200, targets[-1].encode("latin-1"))
        elif head in ("hits", "sent"):
            table = self.server.hits if head == "hits" else self.server.sent
            with self.server.lock:
                count = table.get(query.get("target", [""])[0], 0)
            self.send_body(200, str(count).encode())
        elif head in ("ranges", "connections"):
            table = self.server.ranges if head == "ranges" else self.server.connections
            with self.server.lock:
                lines = table.get(query.get("target", [""])[0], [])
                self.send_body(200, "".join(f"{line}\n" for line in lines).encode("latin-1"))
        elif head == "dns-queries":
            with self.server.lock:
                lines = "".join(q + "\n" for q in self.server.dns)
            self.send_body(200, lines.encode("latin-1"))
        elif head == "proxied":
            with self.server.lock:
                lines = "".join(t + "\n" for t in self.server.proxied)
            self.send_body(200, lines.encode("latin-1"))
        elif head == "package" and len(parts) == 2:
            self.send_package(parts[1], query, "nolength" not in query)
        elif head == "file" and len(parts) == 2 and parts[1].isdigit():
            self.send_file(int(parts[1]), query, "nolength" not in query)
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
        elif head == "hang":
            self.server.stopping.wait(120)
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
        elif head == "pac":
            proxy = query.get("proxy", [""])[0]
            script = 'function FindProxyForURL(url, host) { return "PROXY %s"; }\n' % proxy
            self.send_body(200, script.encode(), "application/x-ns-proxy-autoconfig")
        elif head == "headers":
            lines = "".join(f"{k}: {v}\n" for k, v in self.headers.items())
            self.send_body(200, lines.encode("latin-1"))
        else:
            self.send_body(404, b"not found")

    def send_resource(self, size, read, identity, query, with_length):
        """Sends bytes [0, size) of a resource (read(offset, n) gives its bytes), honouring
        Range / If-Range and the test options of the module's documentation."""
        option = lambda name, default=None: query.get(name, [default])[0]
        with self.server.lock:
            hits = self.server.hits[self.path]
            self.server.ranges.setdefault(self.path, []).append(
                f"{self.headers.get('Range', '-')} {self.headers.get('If-Range', '-')}")
        script = [a for a in option("answers", "").split(",") if a]
        answer = script[hits - 1] if hits <= len(script) else "normal"
        if answer == "503":
            self.send_body(503, b"busy")
            return
        validator = option("validator", "both")
        etag = f'"{identity}"' if validator != "changing" else f'"{identity}-{hits}"'
        modified = "Tue, 01 Dec 2026 08:00:00 GMT"
        start = 0
        wanted = self.headers.get("Range", "")
        if answer != "normal":
            self.send_scripted(answer, size, read, etag, wanted)
            return
        if_range = self.headers.get("If-Range")
        current = {"both": (etag, modified), "etag": (etag,), "modified": (modified,),
                   "changing": (etag,), "none": ()}[validator]
        if (wanted.startswith("bytes=") and option("ranges") != "ignore"
                and (if_range is None or if_range in current)):
            first = wanted[6:].split("-")[0]
            if first.isdigit():
                start = int(first)
                if start >= size:
                    self.send_response(416)
                    self.send_header("Content-Range", f"bytes */{size}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
        self.send_response(206 if start else 200)
        self.send_header("Content-Type", "application/octet-stream")
        if option("ranges") != "ignore":
            self.send_header("Accept-Ranges", "bytes")
        if validator in ("both", "etag", "changing"):
            self.send_header("ETag", etag)
        if validator in ("both", "modified"):
            self.send_header("Last-Modified", modified)
        if start:
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
        if with_length:
            self.send_header("Content-Length", str(size - start))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        end = size
        drop = option("drop")
        if drop is not None and hits <= int(option("drops", "1")):
            end = min(size, int(drop))
        offset = start
        rate = int(option("rate", "0"))
        block_size = max(rate // 50, 16384) if rate else 1 << 20
        if option("seconds") is not None:
            rate = max(1, int((end - start) / max(float(option("seconds")), 0.001)))
            block_size = max(1, rate // 50)
        drip = int(option("drip", "0"))
        began = time.monotonic()
        while offset < end:
            if drip:  # one byte, then a pause
                if offset > start and self.server.stopping.wait(drip / 1000):
                    break
                self.wfile.write(read(offset, 1) if with_length else b"1\r\n%s\r\n" % read(offset, 1))
                self.wfile.flush()
                offset += 1
                with self.server.lock:
                    self.server.sent[self.path] = self.server.sent.get(self.path, 0) + 1
                continue
            if rate:  # blocks of a 50th of a second, each sent when its time has come
                due = began + (offset - start) / rate
                if due > time.monotonic():
                    time.sleep(due - time.monotonic())
            block = read(offset, min(end - offset, block_size))
            if with_length:
                self.wfile.write(block)
            else:
                self.wfile.write(b"%x\r\n" % len(block) + bytes(block) + b"\r\n")
            offset += len(block)
            with self.server.lock:
                self.server.sent[self.path] = self.server.sent.get(self.path, 0) + len(block)
        if end < size:
            self.wfile.flush()
            self.close_connection = True
            self.request.shutdown(socket.SHUT_RDWR)
            return
        if not with_length:
            self.wfile.write(b"0\r\n\r\n")

    def send_scripted(self, answer, size, read, etag, wanted):
        """One of the answers a faulty server or cache gives (the "answers" option), where the
        request asked for bytes=START- (0 without Range)."""
        first = wanted[6:].split("-")[0] if wanted.startswith("bytes=") else ""
        start = int(first) if first.isdigit() else 0
        status, body, headers = 206, b"", {"ETag": etag}
        if answer == "drop":  # the right answer, cut off halfway through the file
            status = 206 if start else 200
            body = bytes(read(start, size - start))
            if start:
                headers["Content-Range"] = f"bytes {start}-{size - 1}/{size}"
            headers["Content-Length"] = str(len(body))
            body = body[:max(0, size // 2 - start)]
        elif answer == "empty200":  # a whole file of nothing
            status = 200
        elif answer == "etag206":  # the rest of another version of the file
            headers["ETag"] = '"another-version"'
            body = bytes(b ^ 0xFF for b in read(start, size - start))
            headers["Content-Range"] = f"bytes {start}-{size - 1}/{size}"
        elif answer == "start206":  # the rest, but from the wrong byte
            body = bytes(read(start + 1000, size - start - 1000))
            headers["Content-Range"] = f"bytes {start + 1000}-{size - 1}/{size}"
        elif answer == "total206":  # the rest of a longer file of the same version
            body = bytes(read(start, size - start)) + bytes(1000)
            headers["Content-Range"] = f"bytes {start}-{size + 999}/{size + 1000}"
        elif answer == "unsolicited206":  # the second half, whatever was asked
            start = size // 2
            body = bytes(read(start, size - start))
            headers["Content-Range"] = f"bytes {start}-{size - 1}/{size}"
        elif answer == "short206":  # the range announced in full, half of it sent and counted
            body = bytes(read(start, (size - start) // 2))
            headers["Content-Range"] = f"bytes {start}-{size - 1}/{size}"
        else:
            self.send_body(400, f"unknown answer {answer}".encode())
            return
        headers.setdefault("Content-Length", str(len(body)))
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        with self.server.lock:
            self.server.sent[self.path] = self.server.sent.get(self.path, 0) + len(body)
        if len(body) < int(headers["Content-Length"]):
            self.wfile.flush()
            self.close_connection = True
            self.request.shutdown(socket.SHUT_RDWR)

    def send_file(self, size, query, with_length):
        def read(offset, n):
            start = offset % len(PATTERN)
            n = min(n, len(PATTERN) - start)
            return memoryview(PATTERN)[start:start + n]
        self.send_resource(size, read, f"file-{size}", query, with_length)

    def send_package(self, name, query, with_length):
        path = os.path.join(self.server.folder, "packages", name)
        if name.startswith(".") or not os.path.isfile(path):
            self.send_body(404, b"no such package")
            return
        with open(path, "rb") as package:
            status = os.fstat(package.fileno())

            def read(offset, n):
                package.seek(offset)
                return package.read(n)
            self.send_resource(status.st_size, read,
                               f"{name}-{status.st_size}-{status.st_mtime_ns}", query, with_length)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, shared):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.folder = shared["folder"]
        self.hits = shared["hits"]
        self.sent = shared["sent"]
        self.ranges = shared["ranges"]
        self.connections = shared["connections"]
        self.connection_numbers = shared["connection_numbers"]
        self.proxied = shared["proxied"]
        self.dns = shared["dns"]
        self.recorded = shared["recorded"]
        self.lock = shared["lock"]
        self.stopping = shared["stopping"]
        self.ports = shared["ports"]

    def get_request(self):
        sock, address = super().get_request()
        # As web servers send: a small answer (a signature file, a report's reply) goes out at
        # once, not held back until the client acknowledges what went before.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.context is not None:
            # The handshake runs in the connection's own thread, on its first read.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are what the tests do on purpose


class ProxyHandler(BaseHTTPRequestHandler):
    """CONNECT host:port to a local port, then copies bytes both ways until either side ends.
    Plain requests through the proxy are refused: the installer only talks HTTPS."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        with self.server.lock:
            self.server.proxied.append(self.path)
        if host not in ("localhost", "127.0.0.1") or not port.isdigit():
            self.send_error(403)
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        upstream.settimeout(None)
        self.connection.settimeout(None)

        def pump(source, sink):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    sink.sendall(data)
            except OSError:
                pass
            for sock in (source, sink):
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        back = threading.Thread(target=pump, args=(upstream, self.connection), daemon=True)
        back.start()
        pump(self.connection, upstream)
        back.join(30)
        upstream.close()
        self.close_connection = True

    def do_GET(self):
        self.send_error(405)


class ProxyServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, shared):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.lock = shared["lock"]
        self.proxied = shared["proxied"]

    def handle_error(self, request, client_address):
        pass


def dns_answer(query):
    """The answer to a DNS query: under .test, A 127.0.0.1 and AAAA ::1; no such name otherwise.
    None for a packet that is no query."""
    if len(query) < 12 or query[2] & 0x80:
        return None, None
    labels, at = [], 12
    while at < len(query) and query[at]:
        length = query[at]
        labels.append(query[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    if at + 5 > len(query):
        return None, None
    qtype = int.from_bytes(query[at + 1:at + 3], "big")
    name = ".".join(labels).lower()
    question = query[12:at + 5]
    records = []
    known = name == "test" or name.endswith(".test")
    if known and qtype == 1:
        records.append((1, socket.inet_aton("127.0.0.1")))
    elif known and qtype == 28:
        records.append((28, socket.inet_pton(socket.AF_INET6, "::1")))
    flags = 0x8180 | (0 if known else 3)  # an answer, recursion desired and available; NXDOMAIN
    answer = query[:2] + flags.to_bytes(2, "big") + (1).to_bytes(2, "big") + \
        len(records).to_bytes(2, "big") + bytes(4) + question
    for rtype, data in records:
        answer += b"\xc0\x0c" + rtype.to_bytes(2, "big") + (1).to_bytes(2, "big") + \
            (60).to_bytes(4, "big") + len(data).to_bytes(2, "big") + data
    return answer, f"{name} {'A' if qtype == 1 else 'AAAA' if qtype == 28 else qtype}"


def serve_dns(sock, shared):
    """A name server on UDP 127.0.0.1 (dns_answer); it records each query as "NAME TYPE"."""
    sock.settimeout(0.2)
    while not shared["stopping"].is_set():
        try:
            query, peer = sock.recvfrom(512)
        except OSError:
            continue
        answer, seen = dns_answer(query)
        if answer is None:
            continue
        with shared["lock"]:
            shared["dns"].append(seen)
        sock.sendto(answer, peer)


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
    return context


def no_cipher_context(folder):
    context = tls_context(folder, "localhost")
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.set_ciphers("PSK")
    return context


def serve(folder):
    shared = {"recorded": {}, "hits": {}, "sent": {}, "ranges": {}, "connections": {},
              "connection_numbers": itertools.count(1), "proxied": [], "dns": [],
              "ports": {}, "folder": folder, "lock": threading.Lock(), "stopping": threading.Event()}
    os.makedirs(os.path.join(folder, "packages"), exist_ok=True)
    # A port that is taken but never listens, so that connecting to it is refused.
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))
    servers = {
        "port_https": Server(tls_context(folder, "localhost"), shared),
        "port_wronghost": Server(tls_context(folder, "wronghost"), shared),
        "port_untrusted": Server(tls_context(folder, "untrusted"), shared),
        "port_http": Server(None, shared),
        "port_nocipher": Server(no_cipher_context(folder), shared),
        "port_proxy": ProxyServer(shared),
    }
    shared["ports"].update((name, server.server_address[1]) for name, server in servers.items())
    for server in servers.values():
        threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True).start()
    # A name server, and one that reads queries and never answers.
    name_servers = {}
    for name in ("port_dns", "port_dns_silent"):
        name_servers[name] = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        name_servers[name].bind(("127.0.0.1", 0))
    threading.Thread(target=serve_dns, args=(name_servers["port_dns"], shared), daemon=True).start()
    state = os.path.join(folder, "state")
    with open(state + ".tmp", "w") as out:
        out.write(f"pid {os.getpid()}\n")
        for name, server in servers.items():
            out.write(f"{name} {server.server_address[1]}\n")
        out.write(f"port_refused {refused.getsockname()[1]}\n")
        for name, sock in name_servers.items():
            out.write(f"{name} {sock.getsockname()[1]}\n")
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
