#!/usr/bin/env python3
"""tools/stats-server against real HTTPS requests on 127.0.0.1 (a test CA of its own): a table of
good and bad requests with the answer and what the database keeps of each, and the report on a
fixed set of events, as text and as HTML."""
import argparse
import hashlib
import http.client
import json
import os
import select
import shutil
import sqlite3
import ssl
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../servers"))
from https_server import make_certificates  # noqa: E402

KEY = "vendor-key-000017"
MAC = "0123456789abcdef0123456789abcdef"


def report(node, fathernode="inst", pos="1001", bdvid="bd7", appid="pdf", mac=MAC, when="1767225600",
           key=KEY, sign=None):
    """A report's JSON object as the installer builds it (bytes: pos and bdvid may be CP936)."""
    values = {"appid": appid, "mac": mac, "appver": "1.25.6.91", "fathernode": fathernode, "node": node,
              "time": when, "pos": pos, "sign": "", "bdvid": bdvid}
    values = {k: v.encode("gbk") if isinstance(v, str) else v for k, v in values.items()}
    values["sign"] = sign.encode() if sign is not None else hashlib.md5(
        values["appid"] + values["mac"] + values["node"] + values["time"] + key.encode()).hexdigest().encode()
    return b"{" + b",".join(b'"%s":"%s"' % (k.encode(), v) for k, v in values.items()) + b"}"


def target(data):
    return "/api/count/flow?data=" + urllib.parse.quote_from_bytes(data, safe="")


# (case, request target, expected status, stored as: "counted", "unsigned", "rejected" or None)
CASES = [
    ("signed report", target(report("install")), 200, "counted"),
    ("Chinese channel in code page 936", target(report("inst", "", pos="渠道 7")), 200, "counted"),
    ("launch report with empty fathernode", target(report("inst", "")), 200, "counted"),
    ("signed with another key", target(report("install", key="other-key-0000017")), 403, "unsigned"),
    ("signature of another node", target(report("succeed", sign=hashlib.md5(
        f"pdf{MAC}install1767225600{KEY}".encode()).hexdigest())), 403, "unsigned"),
    ("time changed after signing", target(report("install").replace(b"1767225600", b"1767225601")), 403,
     "unsigned"),
    ("malformed JSON", target(report("install")[:-1]), 400, "rejected"),
    ("not an object", target(b'["appid"]'), 400, "rejected"),
    ("a key missing", target(report("install").replace(b',"bdvid":"bd7"', b"")), 400, "rejected"),
    ("a key of another name", target(report("install").replace(b'"pos"', b'"p0s"')), 400, "rejected"),
    ("an extra key", target(report("install")[:-1] + b',"x":"y"}'), 400, "rejected"),
    ("a number for a text", target(report("install").replace(b'"time":"1767225600"', b'"time":1767225600')),
     400, "rejected"),
    ("time not a number", target(report("install", when="soon")), 400, "rejected"),
    ("no data", "/api/count/flow?x=1", 400, "rejected"),
    ("huge query", target(report("install", pos="p" * 5000)), 414, "rejected"),
    ("another path", "/api/count/other?data=%7B%7D", 404, None),
]

# The fixed events of the report: channel 1001 has two devices' runs, channel "empty" one.
FUNNEL_EVENTS = [report("inst", "", pos="1001"), report("install", pos="1001"),
                 report("succeed", "install", pos="1001"),
                 report("inst", "", pos="1001", mac="f" * 32), report("install", pos="1001", mac="f" * 32),
                 report("error", "install", pos="1001", mac="f" * 32),
                 report("inst", "", pos="empty", bdvid="empty"), report("iclose", pos="empty", bdvid="empty"),
                 report("install", pos="empty", key="wrong-key-0000017"),
                 report("inst", "", pos="1", appid="notes"), report("install", pos="1", appid="notes"),
                 report("succeed", "install", pos="1", appid="notes")]
EXPECTED_REPORT = """\
product  channel  inst  install  succeed  error  iclose  install/inst  succeed/install
notes    1           1        1        1      0       0          100%             100%
pdf      1001        2        2        1      1       0          100%              50%
pdf      empty       1        0        0      0       1            0%                -
not counted: 1 with a wrong signature, 0 requests that were no report
"""


class Collector:
    def __init__(self, work, name):
        self.db = os.path.join(work, name + ".sqlite")
        self.process = subprocess.Popen(
            [sys.executable, TOOL, "serve", "--port", "0", "--cert", os.path.join(work, "localhost.pem"),
             "--key", os.path.join(work, "localhost.key"), "--sign-key", KEY, "--db", self.db],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        line = ""
        while not line and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                line = self.process.stdout.readline()
                if not line:
                    break
        if not line.startswith("listening on https://127.0.0.1:"):
            self.stop()
            raise AssertionError(f"the collector did not start: {line!r} {self.process.stderr.read()}")
        self.port = int(line.rsplit(":", 1)[1])
        self.context = ssl.create_default_context(cafile=os.path.join(work, "ca.pem"))

    def get(self, path):
        connection = http.client.HTTPSConnection("localhost", self.port, context=self.context, timeout=30)
        try:
            connection.request("GET", path)
            answer = connection.getresponse()
            answer.read()
            return answer.status
        finally:
            connection.close()

    def rows(self, sql):
        db = sqlite3.connect(self.db)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def check_requests(work, failures):
    collector = Collector(work, "requests")
    try:
        for name, path, status, stored in CASES:
            before = {t: collector.rows(f"SELECT COUNT(*) FROM {t}")[0][0] for t in ("events", "rejected")}
            got = collector.get(path)
            if got != status:
                failures.append(f"{name}: status {got}, expected {status}")
            events = collector.rows(f"SELECT signed, pos, node FROM events WHERE id > {before['events']}")
            rejected = collector.rows(f"SELECT reason FROM rejected WHERE id > {before['rejected']}")
            seen = ("counted" if events and events[0][0] == 1 else "unsigned") if events else \
                ("rejected" if rejected else None)
            if seen != stored or len(events) + len(rejected) > 1:
                failures.append(f"{name}: stored as {seen} ({events} {rejected}), expected {stored}")
        # The Chinese channel is kept as text, decoded from code page 936.
        if ("渠道 7",) not in collector.rows("SELECT pos FROM events"):
            failures.append(f"the Chinese channel is stored as {collector.rows('SELECT pos FROM events')}")
    finally:
        collector.stop()


def check_report(work, failures):
    collector = Collector(work, "funnel")
    try:
        for data in FUNNEL_EVENTS:
            collector.get(target(data))
    finally:
        collector.stop()
    page = os.path.join(work, "funnel.html")
    result = subprocess.run([sys.executable, TOOL, "report", "--db", collector.db, "--html", page],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or result.stdout != EXPECTED_REPORT:
        failures.append(f"report: status {result.returncode}\n{result.stdout}{result.stderr}\nexpected\n"
                        f"{EXPECTED_REPORT}")
        return
    text = open(page, encoding="utf-8").read()
    for part in ["<td>1001</td><td>2</td><td>2</td><td>1</td><td>1</td><td>0</td><td>100%</td><td>50%</td>",
                 "<title>succeed: 1</title>", "<title>error: 1</title>", "<figcaption>notes / 1</figcaption>",
                 "1 with a wrong signature"]:
        if part not in text:
            failures.append(f"the HTML report lacks {part}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    work = parser.parse_args().work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    make_certificates(work)
    failures = []
    check_requests(work, failures)
    check_report(work, failures)
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
        print("collector checks passed")
    return 1 if failures else 0


TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/stats-server")

if __name__ == "__main__":
    raise SystemExit(main())
