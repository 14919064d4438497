"""The demo's installer run and its report. scripts/run-demo starts it once the package server runs
and the demo build is made.

    demo.py --build build/demo --demo DIR --stats-db FILE [--headless]

The installer runs with a scratch home, runtime and temporary folder, registry store and install
folder under DIR/installer. With --headless (in a display of its own, as scripts/run-demo sets up)
it is driven like the GUI tests drive it: "立即安装" is clicked, the finish page awaited, a
screenshot of each page seen kept (the welcome, progress and finish pages; the package server is
paced so that the download lasts some seconds) and the finish page's cross clicked. Without it
the window is the person's, and the report follows when the installer ends. The reports are read
from the database of the statistics collector (tools/stats-server). Exits 1 unless the product
installed, started and reported its success with valid signatures.
"""
import argparse
import glob
import os
import signal
import sqlite3
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/gui"))

from gui_test import Gui, start_compositor, wait_for  # noqa: E402
from install_report import print_report  # noqa: E402
from wizard_cases import EXIT_LIMIT, FIELDS, FINISH, PROGRESS_AREA, WELCOME, WizardWindow  # noqa: E402

PACKAGE = "pdf-demo.pkg"
FINISH_PAGE = 3
# Downloads, unpacks, records, starts: seconds on any machine; the limit allows for a loaded one.
INSTALL_LIMIT = 120


def prepare(g):
    """The installer's surroundings: a desktop folder as a desktop session has, a temporary
    folder, and the file where the product notes its start (writable by the desktop user the
    installer starts it as when it runs as root through sudo or pkexec)."""
    home = os.path.join(g.scratch, "home")
    for folder in (os.path.join(home, "Desktop"), os.path.join(g.scratch, "tmp")):
        os.makedirs(folder)
    record = os.path.join(g.scratch, "product-started.log")
    open(record, "w").close()
    desktop_user = os.environ.get("PKEXEC_UID") or os.environ.get("SUDO_UID")
    if os.geteuid() == 0 and desktop_user and desktop_user.isdigit():
        os.chown(record, int(desktop_user), -1)
    return {"QH_DEMO_RECORD": record, "TMPDIR": os.path.join(g.scratch, "tmp")}


def drive(g, w, stats):
    """Installs through the window; returns what went wrong on the way (empty: nothing)."""
    w.assert_page(0, "shot-welcome")
    # "inst" comes about a second after the window; install once it has.
    wait_for(lambda: has_report(stats, "inst"), 15, 'the "inst" report')
    w.click(WELCOME["installPage"])
    finish, _ = w.page_reference(FINISH_PAGE)
    count = [0]

    def ended():
        count[0] += 1
        if w.differs(w.shot(f"shot-{count[0]:04}"), finish) <= 300:
            return "finished"
        return "failed" if has_report(stats, "error") else None
    outcome = wait_for(ended, INSTALL_LIMIT, "the finish page", step=0.05)
    if outcome == "failed":
        # Then the progress page names the failure and adds "重试" and a close cross.
        progress, _ = w.page_reference(2)
        wait_for(lambda: w.differs(w.shot(f"shot-{count[0] + 1:04}"), progress, PROGRESS_AREA) > 300,
                 20, "the failure to show")
    shown = keep_shots(w)
    if outcome == "failed":
        return ['the installer reported "error"']
    if 2 not in shown:
        return ["the progress page was never seen (the server's pacing is too fast)"]
    wait_for(lambda: has_report(stats, "succeed"), 15, 'the "succeed" report')
    wait_for(lambda: os.path.getsize(os.path.join(g.scratch, "product-started.log")) > 0, 15,
             "the product to note its start")
    w.click(FINISH["closebtn"])
    code = w.process.wait(EXIT_LIMIT["linux"])
    return [] if code == 0 else [f"the installer ended with {code}"]


class CollectorReports:
    """The reports the collector (tools/stats-server) stored in its database, in order, as
    (event, whether its signature is right)."""

    def __init__(self, db):
        self.db = db

    def reports(self):
        if not os.path.exists(self.db):
            return []
        db = sqlite3.connect(f"file:{urllib.parse.quote(self.db)}?mode=ro", uri=True)
        try:
            rows = db.execute(f"SELECT {', '.join(FIELDS)}, signed FROM events ORDER BY id").fetchall()
        finally:
            db.close()
        return [(dict(zip(FIELDS, row[:-1])), row[-1] == 1) for row in rows]


def has_report(stats, node):
    return any(e["node"] == node for e, _ in stats.reports())


def keep_shots(w):
    """page0.png: the welcome page before the click; page<N>.png: the last screenshot of each
    other page seen after it. The other screenshots go. Returns the pages kept."""
    folder = w.g.scratch
    os.replace(os.path.join(folder, "shot-welcome.png"), os.path.join(folder, "page0.png"))
    shown = {0}
    for shot in sorted(glob.glob(os.path.join(folder, "shot-*.png"))):
        page = w.page_of(shot)
        if page == 0:
            os.remove(shot)
        else:
            os.replace(shot, os.path.join(folder, f"page{page}.png"))
            shown.add(page)
    return shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--stats-db", required=True, help="the collector's database")
    parser.add_argument("--headless", action="store_true")
    options = parser.parse_args()
    # Stopped by scripts/run-demo: the installer is ended on the way out (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    demo = os.path.abspath(options.demo)
    # The installer gets a scratch home: the display's cookie must not be looked for there.
    cookie = os.path.join(os.path.expanduser("~"), ".Xauthority")
    if "XAUTHORITY" not in os.environ and os.path.isfile(cookie):
        os.environ["XAUTHORITY"] = cookie
    g = Gui("linux", options.build, os.path.join(demo, "references"), server_dir=os.path.join(demo, "server"))
    os.makedirs(g.work)
    g.begin("demo", os.path.join(demo, "installer"))
    env = prepare(g)
    stats = CollectorReports(os.path.abspath(options.stats_db))
    problems = []
    compositor = start_compositor(demo) if options.headless else None
    try:
        w = WizardWindow(g, g.launch("InstallPage", env))
        if options.headless:
            problems += drive(g, w, stats)
        else:
            print("The installer's window is open: install (or close it) to see the report.", flush=True)
            w.process.wait(None)
    except (AssertionError, OSError) as error:  # a deadline passed, or a server is unreachable
        problems.append(str(error))
    finally:
        g.end()
        if compositor:
            compositor.kill()
            compositor.wait()
    try:
        reports = stats.reports()
    except (OSError, sqlite3.Error) as error:
        problems.append(f"the collector's database cannot be read: {error}")
        reports = []
    home = os.path.join(g.scratch, "home")
    problems += print_report(os.path.join(home, "data", "QHPDFConverter"), home,
                             os.path.join(home, "registry"), env["QH_DEMO_RECORD"],
                             os.path.join(demo, "server", "packages", PACKAGE), reports)
    shots = sorted(glob.glob(os.path.join(g.scratch, "page*.png")))
    if shots:
        names = {0: "welcome", 1: "custom install", 2: "progress", 3: "finish", 4: "licence"}
        print("\n== screenshots, one of each page shown\n" + "\n".join(
            f"  {names[int(os.path.basename(s)[4:-4])]}: {s}" for s in shots))
    if problems:
        print("\nDEMO FAILED:\n" + "\n".join("  - " + p for p in problems))
        return 1
    print(f"\nDEMO OK: installed, started and reported; everything is in {demo}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
