"""Wizard cases of the GUI tests (tests/gui/gui_test.py runs them): the real installer window
(InstallPageTest, the installer with its statistics reports sent to the test server) driven with
xdotool under Xvfb, on Linux and under Wine. Each case gets the driver's per-case context `g` and
raises AssertionError on a failure.

Pages are recognised by comparing a screenshot of the window's content with `skinview render` of
each page; statistics reports are read back from the test server's recorder and their signatures
checked with the build's key.
"""
import hashlib
import json
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile

CONVERT = "/usr/bin/convert"
COMPARE = "/usr/bin/compare"
TITLE = "青禾PDF转换器 -安装程序"
POPUP_TITLE = "info"
CHOOSER_TITLE = "选择要安装的文件夹"
SHADOW = 14
WINDOW_SIZE = (628, 428)
POPUP_SIZE = (388, 208)

# Window coordinates (shadow frame included) of what the cases click, from `skinview layout`.
WELCOME = {"closebtn": (599, 29), "installPage": (314, 329), "opt_user": (42, 394),
           "btn_user": (110, 396), "opt_custom": (559, 396)}
CUSTOM = {"opt_back": (49, 30), "closebtn": (599, 24), "btn_selpath": (519, 178),
          "installPage": (314, 332)}
LICENCE = {"opt_back": (49, 30), "closebtn": (599, 24), "installPage": (314, 348)}
FINISH = {"closebtn": (599, 29), "openmain": (314, 311)}
POPUP = {"closebtn": (359, 29), "btn_ok": (189, 164), "btn_cancel": (284, 164)}
DISPLAY_NAME = "青禾PDF转换器"
LICENCE_TEXT = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../wizard/skin/licence.txt"),
               encoding="utf-8", newline="").read()
# skinview's pictures by (layout, page, texts), made once per run.
REFERENCES = {}
# Content rectangles of the custom page's free-space text, and of it with the folder above.
SPACE_AREA = (40, 190, 580, 225)
PATH_AND_SPACE_AREA = (40, 140, 450, 225)
# Below the popup, on the big "立即安装" button of pages 0, 1 and 4.
BELOW_POPUP = (314, 350)
# Content rectangle of the progress bar and its label: they change while the page shows.
PROGRESS_AREA = (40, 270, 560, 330)
# What a failed installation adds to the progress page (window coordinates).
FAILED = {"closebtn": (599, 29), "btn_retry": (314, 363)}
# The good package's files, by name inside the install folder.
GOOD_FILES = {"文档/说明.txt": "青禾 readme\n", "Common/settings.ini": "[a]\nb=c\n",
              "data/数据.bin": "0123456789abcdef" * 256}
# A download that never ends: unless a case names a package, the wizard stays on the progress
# page until it is closed.
STALLED_PACKAGE = "/stall"


from gui_test import Program, wait_for

# Wine ends a program with its server: allow for that on a loaded machine.
EXIT_LIMIT = {"linux": 15, "win64": 60}

# The installer's exit codes (the README's table).
INSTALLED, DOWNLOAD_FAILED, PACKAGE_DAMAGED, LEFT, NO_WINDOW = 0, 1, 2, 7, 8


FIELDS = ["appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid"]


def signature_ok(event, key):
    """Whether a report's "sign" is the MD5 of its appid, mac, node and time with the key."""
    expected = hashlib.md5((event["appid"] + event["mac"] + event["node"] + event["time"] +
                            key).encode()).hexdigest()
    return event["sign"] == expected


class Stats:
    """The test server's statistics recorder, as seen by one case (a prefix of its own; without a
    name, the reports sent to the server's root); the signatures are checked with the build's key."""

    def __init__(self, g, name=None, slow=False):
        state = dict(line.split() for line in open(os.path.join(g.server_dir, "state")) if line.strip())
        self.port = state["port_https"]
        self.prefix = "" if name is None else \
            f"/{'slow' if slow else 'gui'}-{name}-{os.getpid()}-{int(time.time() * 1000)}"
        self.sign_key = g.cache_value("QH_STATS_SIGN_KEY")
        self.context = ssl.create_default_context(cafile=os.path.join(g.server_dir, "ca.pem"))

    def base_url(self):
        return f"https://localhost:{self.port}{self.prefix}"

    def url(self, target):
        """An address of the test server for the installer's package."""
        return f"https://localhost:{self.port}{target}"

    def reports(self):
        """Every recorded report in order, as (event, whether its signature is right)."""
        url = f"https://localhost:{self.port}/recorded-all{self.prefix}"
        try:
            with urllib.request.urlopen(url, context=self.context, timeout=10) as answer:
                lines = answer.read().decode("latin-1").splitlines()
        except urllib.error.HTTPError as error:
            if error.code != 404:  # nothing recorded yet
                raise
            lines = []
        reports = []
        for target in lines:
            event = json.loads(urllib.parse.unquote(target.split("data=", 1)[1]))
            reports.append((event, signature_ok(event, self.sign_key)))
        return reports

    def events(self):
        events = []
        for event, signed in self.reports():
            assert signed, f"bad signature in {event}"
            assert list(event) == FIELDS, event
            events.append(event)
        return events

    def nodes(self):
        return [e["node"] for e in self.events()]

    def wait_node(self, node, timeout=15):
        wait_for(lambda: node in self.nodes(), timeout, f'statistics event "{node}"')
        return [e for e in self.events() if e["node"] == node]


def installer_env(g, stats, package):
    """InstallPageTest's settings: its reports go to `stats`, its package is `package` (a target
    of the test server), both trusted through the test CA."""
    ca = os.path.join(g.server_dir, "ca.pem")
    return {"QH_TEST_STATS_URL": stats.base_url(), "QH_TEST_CA_FILE": g.native_path(ca),
            "QH_TEST_PACKAGE_URL": stats.url(package)}


class WizardWindow:
    """The installer's window, whichever build shows it, and its process."""

    def __init__(self, g, process):
        self.g = g
        self.process = process
        self.window = g.find_program_window(process, TITLE)
        # The folder the custom page shows; unknown under Wine (the prefix's own AppData).
        self.install_dir = None
        if g.target == "linux":
            self.install_dir = os.path.join(g.scratch, "home", "data", "QHPDFConverter") + "/"

    # --- input -------------------------------------------------------------------------------
    def click(self, point, window=None):
        self.g.click(window or self.window, *point)
        self.g.move_away()

    def key(self, keys, window=None):
        self.g.key(window or self.window, keys)

    # --- what shows ----------------------------------------------------------------------------
    def shot(self, name, window=None):
        return self.g.shot(window or self.window, name)

    def reference(self, layout, page=None, texts=()):
        """skinview's picture of a layout (a page of it) with these control texts, once a run."""
        key = (layout, page, texts)
        if key not in REFERENCES:
            name = f"wizard-{layout.split('.')[0]}-{page}-{len(REFERENCES)}"
            args = ["--skin", "pdf", layout]
            if page is not None:
                args += ["--page", str(page)]
            for control, text in texts:
                text_file = os.path.join(self.g.work, f"{name}-{control}.txt")
                with open(text_file, "w", encoding="utf-8", newline="") as f:
                    f.write(text)
                args += ["--text", control, text_file]
            REFERENCES[key] = self.g.render(name, args)
        return REFERENCES[key]

    def differs(self, shot, reference, mask=None):
        """Differing pixels of the content (inside the shadow frame); `mask` (content
        coordinates) is left out of the comparison."""
        return self.g.compare_content(shot, reference, mask)

    def page_reference(self, page):
        """skinview's picture of a page with the texts the wizard sets, and the content rectangle
        that changes on its own (progress; the free space on the custom page), if any."""
        texts = {0: (("setup_name_pg1", DISPLAY_NAME),), 3: (("setup_name_pg4", DISPLAY_NAME),),
                 4: (("edt_shouquan", LICENCE_TEXT),)}.get(page, ())
        mask = {2: PROGRESS_AREA, 1: SPACE_AREA}.get(page)
        if page == 1 and self.install_dir:
            texts = (("savepath", self.install_dir),)
        elif page == 1:
            mask = PATH_AND_SPACE_AREA
        return self.reference("controls.xml", page, texts), mask

    def page(self, name="page"):
        """Index of the wizard page the window shows, by the closest skinview render."""
        shot = self.shot(name)
        return self.page_of(shot), shot

    def page_of(self, shot):
        """Index of the wizard page a screenshot shows, by the closest skinview render."""
        return min(range(5), key=lambda p: self.differs(shot, *self.page_reference(p)))

    def assert_page(self, expected, name, limit=300, timeout=30):
        """Waits until the window shows page `expected` (a click's repaint may lag) as skinview
        paints it."""
        reference = self.page_reference(expected)
        diffs = []

        def shows():
            shot = self.shot(name)
            diffs.append(self.differs(shot, *reference))
            return shot if diffs[-1] <= limit else None
        try:
            return wait_for(shows, timeout, f"page {expected}", step=0.2)
        except AssertionError:
            page, _ = self.page(name + "-seen")
            raise AssertionError(f"{name}: shows page {page}, expected {expected} "
                                 f"({diffs[-1]} pixels differ from it)")

    def popup(self, timeout=30):
        return self.g.find_window(POPUP_TITLE, timeout)

    def assert_popup(self, name):
        popup = self.popup()
        ref = self.reference("popwnd.xml", None, (("title", "您确定要退出安装吗？"),))
        diffs = []

        def painted():  # its first paint may come a little after the window
            diffs.append(self.differs(self.shot(name, popup), ref))
            return diffs[-1] <= 200
        try:
            wait_for(painted, 20, "the popup's picture", step=0.3)
        except AssertionError:
            raise AssertionError(f"{name}: {diffs[-1]} pixels differ from skinview's popup")
        rect, owner = self.g.window_rect(popup), self.g.window_rect(self.window)
        centre = (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        owner_centre = (owner[0] + owner[2] // 2, owner[1] + owner[3] // 2)
        assert abs(centre[0] - owner_centre[0]) <= 2 and abs(centre[1] - owner_centre[1]) <= 2, \
            f"popup at {rect} is not centred over the wizard at {owner}"
        return popup

    def popup_gone(self, popup, timeout=15):
        wait_for(lambda: not self.g.is_viewable(popup), timeout, "the popup to close")


class Wizard(WizardWindow):
    """InstallPageTest: the installer with its package and reports at the test server."""

    def __init__(self, g, stats, file_name=None, extra_env=None, package=STALLED_PACKAGE, args=()):
        self.stats = stats
        env = installer_env(g, stats, package)
        env.update(extra_env or {})
        super().__init__(g, g.launch("InstallPageTest", env, copy_as=file_name, args=args))


def same_picture(g, a, b, mask=None):
    return g.compare_content(a, b, mask) == 0


def package_path(g, name):
    """Where the test server keeps the package `name`, and its target there."""
    name = f"gui-{name}-{os.getpid()}.zip"
    return os.path.join(g.server_dir, "packages", name), "/package/" + name


def serve_package(g, name, files):
    """A ZIP archive of `files` served by the test server; its target there."""
    path, target = package_path(g, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for entry, text in files.items():
            z.writestr(entry, text.encode("utf-8"))  # stored: well above the 512-byte minimum
    return target


def serve_bytes(g, name, data):
    """Any bytes served as a package; its target."""
    path, target = package_path(g, name)
    with open(path, "wb") as f:
        f.write(data)
    return target


def crc_damaged(files):
    """A ZIP archive of `files` whose last entry's stored data has one byte changed."""
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        for entry, text in files.items():
            z.writestr(entry, text.encode("utf-8"))
    data = bytearray(buffer.getvalue())
    last = files[list(files)[-1]].encode("utf-8")
    data[data.rindex(last)] ^= 0xFF
    return bytes(data)


def installed_files(g, files):
    """The installed copies of `files` under the case's scratch folder (the Wine prefix too)."""
    found = {}
    for root, _, names in os.walk(g.scratch):
        for path in files:
            if os.path.basename(path) in names and root.replace(os.sep, "/").endswith(os.path.dirname(path)):
                with open(os.path.join(root, os.path.basename(path)), encoding="utf-8", newline="") as f:
                    found[path] = f.read()
    return found


# --- cases ------------------------------------------------------------------------------------

def case_identity_and_launch_event(g):
    """"inst" from a copy named PDF_1001_bd7: pos and bdvid from the name, about a second after
    the window, signed; the welcome page matches skinview."""
    stats = Stats(g, "identity")
    w = Wizard(g, stats, file_name="PDF_1001_bd7")
    w.assert_page(0, "page0")
    (inst,) = stats.wait_node("inst")
    assert inst["pos"] == "1001" and inst["bdvid"] == "bd7", inst
    assert inst["fathernode"] == "" and inst["appid"] == "pdf", inst
    assert re.fullmatch(r"[0-9a-f]{32}", inst["mac"]), inst
    assert inst["appver"] == "1.25.6.91", inst
    w.click(WELCOME["closebtn"])
    popup = w.assert_popup("popup")
    w.click(POPUP["btn_ok"], popup)
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT
    iclose = stats.wait_node("iclose")
    assert len(iclose) == 1 and iclose[0]["fathernode"] == "inst", iclose
    assert iclose[0]["mac"] == inst["mac"] and iclose[0]["pos"] == "1001", iclose


def case_agreement_gate(g):
    """With "opt_user" cleared, "立即安装" on pages 0, 1 and 4 changes no page and sends nothing.
    Each click is followed by a page change that shows it has been handled."""
    stats = Stats(g, "gate")
    w = Wizard(g, stats)
    stats.wait_node("inst")
    w.click(WELCOME["opt_user"])
    w.click(WELCOME["installPage"])
    w.click(WELCOME["opt_custom"])
    w.assert_page(1, "page1")
    w.click(CUSTOM["installPage"])
    w.click(CUSTOM["opt_back"])
    w.click(WELCOME["btn_user"])
    w.assert_page(4, "page4")
    w.click(LICENCE["installPage"])
    w.click(LICENCE["opt_back"])
    w.assert_page(0, "page0-cleared", limit=600)  # the cleared box differs from the layout
    assert stats.nodes() == ["inst"], stats.nodes()
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT
    assert stats.nodes() == ["inst", "iclose"], stats.nodes()


def case_licence_and_back(g):
    """The licence page shows the licence text, back returns to the welcome page, and a second
    visit shows the same page."""
    stats = Stats(g, "licence")
    w = Wizard(g, stats)
    w.click(WELCOME["btn_user"])
    w.assert_page(4, "page4")
    w.click(LICENCE["opt_back"])
    w.assert_page(0, "page0-back")
    w.click(WELCOME["btn_user"])
    w.assert_page(4, "page4-again")
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT


def case_custom_folder(g):
    """A folder chosen through the real chooser becomes <folder>/QHPDFConverter/: the page shows
    it, and "立即安装" reports "install" once and makes that folder."""
    stats = Stats(g, "custom")
    w = Wizard(g, stats)
    w.click(WELCOME["opt_custom"])
    w.assert_page(1, "page1")
    # A short path: Wine's folder browser is walked level by level.
    parent = tempfile.mkdtemp(prefix="qhgui-", dir="/tmp")
    try:
        install_into_chosen_folder(g, w, stats, parent)
    finally:
        shutil.rmtree(parent, ignore_errors=True)


def install_into_chosen_folder(g, w, stats, parent):
    w.click(CUSTOM["btn_selpath"])
    choose_folder(g, w, parent)
    shown = g.native_path(parent) + g.separator + "QHPDFConverter" + g.separator
    w.install_dir = shown
    w.assert_page(1, "page1-chosen")
    stats.wait_node("inst")
    w.click(CUSTOM["installPage"])
    installs = stats.wait_node("install")
    assert len(installs) == 1 and installs[0]["fathernode"] == "inst", installs
    # The folder is made right after "install" has been answered.
    wait_for(lambda: os.path.isdir(os.path.join(parent, "QHPDFConverter")), 15, "the install folder")
    w.assert_page(2, "page2", limit=600)
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT


def choose_folder(g, w, folder):
    """Chooses `folder` in the system's folder chooser: GTK's titled CHOOSER_TITLE, or Windows'
    "browse for folder" dialog that shows it as its prompt."""
    if g.target == "linux":
        chooser = g.find_window(CHOOSER_TITLE, 30)
        # GTK opens on its recent files, where a typed path leads nowhere: go home first
        # (Alt+Home), type the path into the location field (Ctrl+L), open it (Return) and
        # choose it ("_OK").
        for keys in ("alt+Home", "ctrl+l"):
            g.key(chooser, keys)
            time.sleep(0.3)
        g.xdotool("type", "--delay", "20", folder)
        for keys in ("Return", "alt+o"):
            time.sleep(0.5)
            g.xdotool("key", keys)
    else:
        chooser = g.find_window_not(TITLE, w.window, 30)
        # Wine's SHBrowseForFolder takes the tree's selection, not a typed path: walk the tree
        # from the Unix root ("/", Desktop's first child) by the keyboard, each folder opened
        # with Right and found by typing its name.
        g.xdotool("windowfocus", "--sync", chooser)
        g.xdotool("key", "Down")
        for name in folder.strip("/").split("/"):
            time.sleep(0.5)
            g.xdotool("key", "Right")
            time.sleep(1.0)  # Wine lists the folder's children
            g.xdotool("type", "--delay", "30", name)
        time.sleep(1.0)  # the type-ahead search ends
        g.xdotool("key", "Return")
    wait_for(lambda: not g.is_viewable(chooser) or None, 15, "the chooser to close")


def case_exit_popup_every_page(g):
    """On pages 0, 1, 4 (cross and Alt+F4) and 2 (Alt+F4) the popup opens; the wizard's buttons
    do not react while it is open; cancel and the popup's cross leave page and values as they
    were; on page 3 (installed) the cross and Alt+F4 end the program without asking."""
    stats = Stats(g, "popup")
    w = Wizard(g, stats)
    stats.wait_node("inst")
    routes = [(0, WELCOME, []), (1, CUSTOM, [WELCOME["opt_custom"]]),
              (4, LICENCE, [CUSTOM["opt_back"], WELCOME["btn_user"]])]
    for page, buttons, path in routes:
        for point in path:
            w.click(point)
        before = w.assert_page(page, f"page{page}")
        for opener, closer in (("cross", "btn_cancel"), ("alt+F4", "closebtn")):
            if opener == "cross":
                w.click(buttons["closebtn"])
            else:
                w.key("alt+F4")
            popup = w.assert_popup(f"popup-page{page}-{opener}")
            # The disabled wizard ignores its own buttons, its cross included (both outside the
            # popup): no install, no second popup.
            w.click(BELOW_POPUP)
            w.click(buttons["closebtn"])
            popups = [n for n in g.visible_windows().values() if n == POPUP_TITLE]
            assert len(popups) == 1, "a second popup opened"
            w.click(POPUP[closer], popup)
            w.popup_gone(popup)
            if opener == "cross":
                # An answered popup lingers hidden for a moment: a request at once opens a new one.
                w.key("alt+F4")
                again = w.assert_popup(f"popup-page{page}-at-once")
                w.click(POPUP["closebtn"], again)
                w.popup_gone(again)
            # The cross that opened the popup loses its highlight in a repaint that may lag on a
            # loaded machine.
            wait_for(lambda: same_picture(g, before, w.shot(f"page{page}-after-{opener}")), 10,
                     f"page {page} as it was before {closer}", step=0.2)
    assert stats.nodes() == ["inst"], stats.nodes()

    # Page 2: the (stalled) download runs on behind the popup; confirming ends it and the program
    # within seconds, with nothing further reported.
    w.click(LICENCE["installPage"])
    w.assert_page(2, "page2", limit=600)
    w.key("alt+F4")
    popup = w.assert_popup("popup-page2")
    w.click(POPUP["btn_cancel"], popup)
    w.popup_gone(popup)
    w.assert_page(2, "page2-after-cancel", limit=600)
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup-page2-again"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT
    assert stats.nodes() == ["inst", "install", "iclose"], stats.nodes()

    # Page 3 (installed): the cross and Alt+F4 end the program without asking.
    for closer in ("cross", "alt+F4"):
        w = Wizard(g, stats, package=serve_package(g, "popup", GOOD_FILES))
        w.click(WELCOME["installPage"])
        w.assert_page(3, f"page3-{closer}")
        if closer == "cross":
            w.click(FINISH["closebtn"])
        else:
            w.key("alt+F4")
        assert w.process.wait(EXIT_LIMIT[g.target]) == 0


def case_install_good_package(g):
    """"立即安装" installs a good package from the test server: the progress page, then the
    finish page; the files are in the install folder and "succeed" is reported after
    "install"."""
    stats = Stats(g, "good")
    w = Wizard(g, stats, package=serve_package(g, "good", GOOD_FILES))
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    w.assert_page(3, "page3", timeout=60)
    succeeded = stats.wait_node("succeed")
    assert len(succeeded) == 1 and succeeded[0]["fathernode"] == "install", succeeded
    assert stats.nodes() == ["inst", "install", "succeed"], stats.nodes()
    assert installed_files(g, GOOD_FILES) == GOOD_FILES, installed_files(g, GOOD_FILES)
    w.click(FINISH["closebtn"])
    assert w.process.wait(EXIT_LIMIT[g.target]) == 0


def case_install_failure_shown(g):
    """A package that is not there (404): every attempt fails, "error" is reported, and the
    progress page names the failure and offers "重试" (which runs the whole download again) and a
    close cross that ends the program without the popup."""
    stats = Stats(g, "missing")
    w = Wizard(g, stats, package=f"/status/404?run={stats.prefix.strip('/')}")
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    errors = stats.wait_node("error", timeout=60)
    assert len(errors) == 1 and errors[0]["fathernode"] == "install", errors
    reference, _ = w.page_reference(2)

    def failure_shown():
        shot = w.shot("page2-failed")
        # The failure text replaces the percentage; "重试" and the cross are added.
        return shot if w.differs(shot, reference, PROGRESS_AREA) > 300 else None
    wait_for(failure_shown, 20, "the failure and its buttons", step=0.3)
    w.click(FAILED["btn_retry"])
    wait_for(lambda: stats.nodes().count("error") == 2, 60, "the retried installation to fail")
    w.shot("page2-failed-again")
    w.click(FAILED["closebtn"])
    assert w.process.wait(EXIT_LIMIT[g.target]) == DOWNLOAD_FAILED
    assert not g.windows_titled(POPUP_TITLE), "the popup opened"
    assert stats.nodes() == ["inst", "install", "error", "error"], stats.nodes()


def wait_failure_shown(w, name="page2-failed"):
    """The progress page shows a failure: the text replaces the percentage, "重试" and the cross
    are added."""
    reference, _ = w.page_reference(2)

    def shown():
        shot = w.shot(name)
        return shot if w.differs(shot, reference, PROGRESS_AREA) > 300 else None
    return wait_for(shown, 20, "the failure and its buttons", step=0.3)


def case_retry_after_fixed_fault(g):
    """The package is missing at first (404): the failure shows; once the server has it, "重试"
    installs it through to the finish page."""
    stats = Stats(g, "fixed")
    path, target = package_path(g, "fixed")
    w = Wizard(g, stats, package=target)
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    stats.wait_node("error", timeout=60)
    wait_failure_shown(w)
    serve_package(g, "fixed", GOOD_FILES)
    w.click(FAILED["btn_retry"])
    w.assert_page(3, "page3", timeout=60)
    assert stats.nodes() == ["inst", "install", "error", "succeed"], stats.nodes()
    assert installed_files(g, GOOD_FILES) == GOOD_FILES, installed_files(g, GOOD_FILES)
    w.click(FINISH["closebtn"])
    assert w.process.wait(EXIT_LIMIT[g.target]) == 0


def case_bad_packages_fail(g):
    """Packages under 512 bytes, not ZIP archives, or with a CRC error: each run ends in "error"
    with the failure shown, nothing of the package installed, and the cross ends the program."""
    for kind, data in (("small", b"x" * 100), ("not-zip", b"not a zip archive " * 300),
                       ("crc", crc_damaged(GOOD_FILES))):
        stats = Stats(g, kind)
        w = Wizard(g, stats, package=serve_bytes(g, kind, data))
        stats.wait_node("inst")
        w.click(WELCOME["installPage"])
        errors = stats.wait_node("error", timeout=60)
        assert [e["fathernode"] for e in errors] == ["install"], (kind, errors)
        wait_failure_shown(w, f"page2-failed-{kind}")
        assert "succeed" not in stats.nodes(), (kind, stats.nodes())
        # Nothing of a damaged package is put in place.
        installed = installed_files(g, GOOD_FILES)
        assert not installed, (kind, installed)
        w.click(FAILED["closebtn"])
        assert w.process.wait(EXIT_LIMIT[g.target]) == PACKAGE_DAMAGED, kind


def case_slow_statistics_server(g):
    """"install" and "iclose" wait at most about 3 s for a server that answers 20 s late."""
    stats = Stats(g, "limit", slow=True)
    w = Wizard(g, stats)
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    # The progress page (or already the finish page) well before the server's 20 s.
    wait_for(lambda: w.page("page2")[0] in (2, 3), 12, "the installation to start")
    w.key("alt+F4")
    popup = w.assert_popup("popup")
    w.click(POPUP["btn_ok"], popup)
    wait_for(lambda: not g.is_viewable(w.window), 12, "the wizard to close")
    # Left during the run; an installation that was already in place by then says so instead.
    assert w.process.wait(EXIT_LIMIT[g.target]) in (LEFT, INSTALLED)
    assert stats.nodes().count("iclose") == 1, stats.nodes()


def case_no_display(g):
    """Without a display the wizard cannot open its window: exit code 8, and the reason on
    standard error."""
    env = installer_env(g, Stats(g, "nodisplay"), STALLED_PACKAGE)
    env.update(DISPLAY=None, WAYLAND_DISPLAY=None)
    process = g.launch("InstallPageTest", env)
    assert process.wait(EXIT_LIMIT[g.target]) == NO_WINDOW
    with open(os.path.join(g.scratch, "program.log"), encoding="utf-8", errors="replace") as f:
        assert "No window could be opened" in f.read()

# --- the keyboard ---------------------------------------------------------------------------------

# The skin's palette "blue", in which the kit draws the focus ring.
RING_BLUE = (0, 109, 217)
FOCUSABLE = ("Button", "CheckBox", "RichEdit")


def focus_order(g, layout, page=None):
    """The controls Tab reaches on a page, in order, with their rectangles (window coordinates)."""
    args = ["--skin", "pdf", layout] + (["--page", str(page)] if page is not None else [])
    return [r for r in g.layout(args) if r[0] in FOCUSABLE]


def pixels(picture, box):
    """The (r, g, b) pixels of `box` (x, y, w, h) of a picture."""
    x, y, w, h = box
    text = subprocess.run([CONVERT, picture, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    return [tuple(int(v) for v in m.groups()) for m in re.finditer(r"^\d+,\d+: \((\d+),(\d+),(\d+)", text, re.M)]


def ring_box(rect):
    """The control's rectangle and three pixels round it: where its ring can be."""
    _, _, x, y, w, h = rect
    return (x - 3, y - 3, w + 6, h + 6)


def ring_pixels(picture, reference, rect, besides=None):
    """Pixels of the ring's blue that the picture has and the reference (the page without a
    ring) has not, round the control (the ring hugs what it shows); with `besides`, only those
    outside that control's ring box (neighbours touch)."""
    box = ring_box(rect)
    near = lambda p: sum((a - b) ** 2 for a, b in zip(p, RING_BLUE)) < 30 ** 2
    x0, y0, w, h = box
    skip = ring_box(besides) if besides else (0, 0, 0, 0)
    inside_skip = lambda i: skip[0] <= x0 + i % w < skip[0] + skip[2] and skip[1] <= y0 + i // w < skip[1] + skip[3]
    return sum(1 for i, (p, q) in enumerate(zip(pixels(picture, box), pixels(reference, box)))
               if near(p) and not near(q) and not inside_skip(i))


def assert_ring(w, order, focused, name, reference, window=None):
    """Waits until the ring shows round `focused` (a name of `order`) and round no other control
    of the order; returns the screenshot."""
    target = next(r for r in order if r[1] == focused)
    seen = []

    def ringed():
        shot = w.shot(name, window)
        others = [r[1] for r in order if r is not target and ring_pixels(shot, reference, r, target) > 2]
        seen.append((ring_pixels(shot, reference, target), others))
        return shot if seen[-1][0] >= 2 * min(target[4], target[5]) and not others else None
    try:
        return wait_for(ringed, 15, f"the focus ring around {focused}", step=0.3)
    except AssertionError:
        raise AssertionError(f"{name}: {seen[-1][0]} ring pixels round {focused}, rings round {seen[-1][1]}")


def assert_no_ring(w, order, name, reference, window=None):
    shot = w.shot(name, window)
    ringed = [r[1] for r in order if ring_pixels(shot, reference, r) > 2]
    assert not ringed, f"{name}: a focus ring round {ringed}"
    return shot


def tab_through(w, order, names, prefix, reference, window=None):
    """Tab once per name, checking that the ring moves there."""
    for name in names:
        w.key("Tab", window)
        assert_ring(w, order, name, f"{prefix}-{name}", reference, window)


def case_keyboard_install(g):
    """A whole install by the keyboard alone: Tab to the agreement, Space clears and sets it, Tab
    to "自定义" and Enter, back, Enter installs (the page's default button), the finish page's
    controls by Tab, and Enter on "安装完成" ends the installer. The focus ring follows the focus on
    every page, and no ring shows before a key is pressed."""
    stats = Stats(g, "keys")
    w = Wizard(g, stats, package=serve_package(g, "keys", GOOD_FILES))
    stats.wait_node("inst")
    welcome, custom = focus_order(g, "controls.xml", 0), focus_order(g, "controls.xml", 1)
    assert [r[1] for r in welcome] == ["closebtn", "installPage", "opt_user", "btn_user", "opt_custom"], welcome
    page0, page1, page3 = (w.page_reference(p)[0] for p in (0, 1, 3))
    assert_no_ring(w, welcome, "page0-no-key", page0)
    tab_through(w, welcome, ["closebtn", "installPage", "opt_user"], "page0", page0)
    agreed = w.shot("agreed")
    w.key("space")
    wait_for(lambda: w.differs(w.shot("cleared"), agreed) > 20, 10, "the agreement to clear")
    w.key("space")
    wait_for(lambda: w.differs(w.shot("agreed-again"), agreed) == 0, 10, "the agreement to be set again")
    tab_through(w, welcome, ["btn_user", "opt_custom"], "page0", page0)
    w.key("Return")
    w.assert_page(1, "page1")
    tab_through(w, custom, ["opt_back"], "page1", page1)
    w.key("Return")
    # Back on the welcome page nothing has the focus: no ring, and Enter is "立即安装".
    assert_no_ring(w, welcome, "page0-back", page0)
    w.assert_page(0, "page0-back")
    w.key("Return")
    w.assert_page(3, "page3", timeout=60)
    assert stats.nodes()[:2] == ["inst", "install"], stats.nodes()
    stats.wait_node("succeed")
    assert installed_files(g, GOOD_FILES) == GOOD_FILES
    finish = focus_order(g, "controls.xml", 3)
    tab_through(w, finish, ["closebtn", "openmain"], "page3", page3)
    w.key("Return")
    assert w.process.wait(EXIT_LIMIT[g.target]) == INSTALLED


def case_keyboard_licence_and_popup(g):
    """The licence page by keys (Enter on the link), its ring on every control, the arrow keys and
    Page Up/Down, Home/End scrolling the text; then the exit popup from Escape: its ring, Escape
    cancels it, and Enter confirms a second one."""
    stats = Stats(g, "keys-popup")
    w = Wizard(g, stats)
    stats.wait_node("inst")
    welcome, licence = focus_order(g, "controls.xml", 0), focus_order(g, "controls.xml", 4)
    page0, page4 = w.page_reference(0)[0], w.page_reference(4)[0]
    tab_through(w, welcome, ["closebtn", "installPage", "opt_user", "btn_user"], "page0", page0)
    w.key("Return")
    w.assert_page(4, "page4")
    tab_through(w, licence, ["opt_back", "closebtn", "edt_shouquan", "installPage"], "page4", page4)
    w.key("shift+Tab")
    top = assert_ring(w, licence, "edt_shouquan", "page4-back-to-text", page4)

    def scrolled(key, shot_name, than):
        w.key(key)
        def moved():
            shot = w.shot(shot_name)
            return shot if w.differs(shot, than) > 200 else None
        return wait_for(moved, 10, f"{key}: the licence text to scroll")

    def back_to_top(key, shot_name):
        w.key(key)
        wait_for(lambda: w.differs(w.shot(shot_name), top) == 0, 10, f"{key}: the text back at its top")
    down = scrolled("Down", "page4-down", top)
    scrolled("End", "page4-end", down)
    back_to_top("Home", "page4-home")
    scrolled("Next", "page4-page-down", top)
    back_to_top("Prior", "page4-page-up")

    # Escape is the close request: the popup; Escape there is "取消", Enter "确定".
    w.key("Escape")
    popup = w.assert_popup("popup")
    order = focus_order(g, "popwnd.xml")
    assert [r[1] for r in order] == ["closebtn", "btn_ok", "btn_cancel"], order
    popup_reference = w.reference("popwnd.xml", None, (("title", "您确定要退出安装吗？"),))
    tab_through(w, order, ["closebtn", "btn_ok", "btn_cancel"], "popup", popup_reference, popup)
    w.key("Escape", popup)
    w.popup_gone(popup)
    # The wizard is as it was: the licence page, the ring still around its text.
    assert_ring(w, licence, "edt_shouquan", "page4-after-escape", page4)
    assert w.page_of(w.shot("page4-after-escape")) == 4
    w.key("Escape")
    popup = w.assert_popup("popup-again")
    w.key("Return", popup)
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT
    assert stats.nodes() == ["inst", "iclose"], stats.nodes()


# --- screen readers -----------------------------------------------------------------------------

def start_session_bus(g):
    """A D-Bus session bus of the case's own (AT-SPI's registry is started on it on demand); ended
    with the case, and with it everything it started."""
    process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               start_new_session=True)
    g.programs.append(Program(process))
    return process.stdout.readline().strip()


def atspi_view(g, bus, title=TITLE):
    """The window's children as the AT-SPI client lists them, or None while it finds no window."""
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
    # The system's Python: the AT-SPI bindings are Debian packages (scripts/setup-deps).
    out = subprocess.run(["/usr/bin/python3", client, title], env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus),
                         capture_output=True, text=True, timeout=60)
    return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None


def wait_view(g, bus, condition, what, timeout=30):
    seen = []

    def look():
        seen.append(atspi_view(g, bus))
        return seen[-1] if seen[-1] and condition(seen[-1]) else None
    try:
        return wait_for(look, timeout, what, step=0.5)
    except AssertionError:
        raise AssertionError(f"{what}; the client saw {json.dumps(seen[-1], ensure_ascii=False)}")


def roles_and_names(view):
    return [(c["role"], c["name"]) for c in view]


def focused(view):
    return [c["name"] for c in view if "focused" in c["states"]]


def case_screen_reader_atspi(g):
    """An AT-SPI client lists the welcome page's controls with their roles, names, states and
    places; sees the focus move with Tab, the agreement's state change with Space, the custom
    page after Enter on "自定义", and the progress bar's value while the package downloads."""
    bus = start_session_bus(g)
    stats = Stats(g, "atspi")
    w = Wizard(g, stats, extra_env={"DBUS_SESSION_BUS_ADDRESS": bus, "NO_AT_BRIDGE": None})
    welcome = [("label", DISPLAY_NAME), ("push button", "关闭"), ("push button", "立即安装"),
               ("check box", "我已阅读并同意"), ("push button", "《用户使用许可协议》"), ("push button", "自定义")]
    view = wait_view(g, bus, lambda v: roles_and_names(v) == welcome, "the welcome page's controls")
    for control in view:
        assert {"enabled", "sensitive", "showing", "visible"} <= set(control["states"]), control
        assert ("focusable" in control["states"]) == (control["role"] != "label"), control
    assert "checked" in view[3]["states"] and focused(view) == [], view
    # Their places on the screen are those of the layout.
    left, top, _, _ = g.window_rect(w.window)
    install = next(r for r in g.layout(["--skin", "pdf", "controls.xml"]) if r[1] == "installPage")
    assert view[2]["rect"] == [left + install[2], top + install[3], install[4], install[5]], (view[2], install)

    w.key("Tab")
    wait_view(g, bus, lambda v: focused(v) == ["关闭"], "the focus on the close cross")
    w.key("Tab")
    wait_view(g, bus, lambda v: focused(v) == ["立即安装"], "the focus moved on to 立即安装")
    w.key("Tab")
    w.key("space")
    view = wait_view(g, bus, lambda v: focused(v) == ["我已阅读并同意"] and "checked" not in v[3]["states"],
                     "the agreement focused and cleared")
    w.key("space")
    wait_view(g, bus, lambda v: "checked" in v[3]["states"], "the agreement set again")
    w.key("Tab")
    w.key("Tab")
    w.key("Return")
    custom = wait_view(g, bus, lambda v: ("push button", "<返回") in roles_and_names(v), "the custom page's controls")
    names = [n for _, n in roles_and_names(custom)]
    for name in ("自定义安装", "安装路径：", "浏览", "立即安装", "关闭"):
        assert name in names, (name, names)
    assert "我已阅读并同意" not in names, names
    w.key("Return")  # the custom page's "立即安装": the (stalled) download runs
    progress = wait_view(g, bus, lambda v: any(c["role"] == "progress bar" for c in v), "the progress bar")
    bar = next(c for c in progress if c["role"] == "progress bar")
    assert bar["value"] is not None and bar["value"][1:] == [0, 100] and 1 <= bar["value"][0] <= 50, bar
    assert any(c["name"].startswith("正在安装，请不要关闭：") for c in progress), progress
    w.key("alt+F4")
    w.key("Return", w.assert_popup("popup"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT


# MSAA state bits (oleacc.h).
STATE_FOCUSED, STATE_CHECKED, STATE_FOCUSABLE = 0x4, 0x10, 0x100000


def msaa_view(g, title=TITLE):
    """The window as msaa_client.exe lists it from a second process of the case's Wine prefix:
    (focused child id, rows of (role, name, state, value, rect)), or None without the window."""
    command = [os.path.join(g.root, "scripts/wine-exec"), os.path.join(g.build, "bin", "msaa_client.exe"), title]
    out = subprocess.run(command, env=dict(os.environ, QH_WINE_SHARED=os.path.join(g.scratch, "wine")),
                         capture_output=True, timeout=180)
    lines = out.stdout.decode("utf-8", "replace").splitlines()
    if out.returncode != 0 or not lines or not lines[0].startswith("focus\t"):
        return None
    rows = []
    for line in lines[1:]:
        role, name, state, value, rect = line.split("\t")
        rows.append((role, name, int(state, 16), value, [int(v) for v in rect.split(",")]))
    return int(lines[0].split("\t")[1]), rows


def wait_msaa(g, condition, what, timeout=120):
    seen = []

    def look():
        seen.append(msaa_view(g))
        return seen[-1] if seen[-1] and condition(*seen[-1]) else None
    try:
        return wait_for(look, timeout, what, step=0.5)
    except AssertionError:
        raise AssertionError(f"{what}; the client saw {seen[-1]}")


def case_screen_reader_msaa(g):
    """An MSAA client in a second process (AccessibleObjectFromWindow) lists the welcome page's
    controls with their roles, names, states and places, sees the focus move with Tab and the
    agreement's state with Space, the custom page after Enter, and the progress value during the
    download."""
    stats = Stats(g, "msaa")
    w = Wizard(g, stats)
    welcome = [("statictext", DISPLAY_NAME), ("pushbutton", "关闭"), ("pushbutton", "立即安装"),
               ("checkbutton", "我已阅读并同意"), ("pushbutton", "《用户使用许可协议》"), ("pushbutton", "自定义")]
    _, rows = wait_msaa(g, lambda f, rows: [r[:2] for r in rows] == welcome, "the welcome page's controls")
    assert [bool(r[2] & STATE_FOCUSABLE) for r in rows] == [False, True, True, True, True, True], rows
    assert rows[3][2] & STATE_CHECKED, rows
    left, top, _, _ = g.window_rect(w.window)
    install = next(r for r in g.layout(["--skin", "pdf", "controls.xml"]) if r[1] == "installPage")
    assert rows[2][4] == [left + install[2], top + install[3], install[4], install[5]], (rows[2], install)
    w.key("Tab")
    wait_msaa(g, lambda f, rows: f == 2 and rows[1][2] & STATE_FOCUSED, "the focus on the close cross")
    w.key("Tab")
    w.key("Tab")
    w.key("space")
    wait_msaa(g, lambda f, rows: f == 4 and not rows[3][2] & STATE_CHECKED, "the agreement focused and cleared")
    w.key("space")
    w.key("Tab")
    w.key("Tab")
    w.key("Return")
    _, rows = wait_msaa(g, lambda f, rows: ("pushbutton", "<返回") in [r[:2] for r in rows], "the custom page")
    names = [r[1] for r in rows]
    assert "浏览" in names and "自定义安装" in names and "我已阅读并同意" not in names, names
    w.key("Return")
    _, rows = wait_msaa(g, lambda f, rows: any(r[0] == "progressbar" for r in rows), "the progress bar")
    bar = next(r for r in rows if r[0] == "progressbar")
    assert re.fullmatch(r"\d+%", bar[3]) and 1 <= int(bar[3][:-1]) <= 50, bar
    w.key("alt+F4")
    w.key("Return", w.assert_popup("popup"))
    assert w.process.wait(EXIT_LIMIT[g.target]) == LEFT



def cases(target):
    linux_only = [("wizard_no_display", case_no_display),
                  ("wizard_screen_reader_atspi", case_screen_reader_atspi)] if target == "linux" else []
    windows_only = [("wizard_screen_reader_msaa", case_screen_reader_msaa)] if target == "win64" else []
    return linux_only + windows_only + [
        ("wizard_identity_and_launch_event", case_identity_and_launch_event),
        ("wizard_agreement_gate", case_agreement_gate),
        ("wizard_licence_and_back", case_licence_and_back),
        ("wizard_custom_folder", case_custom_folder),
        ("wizard_exit_popup_every_page", case_exit_popup_every_page),
        ("wizard_slow_statistics_server", case_slow_statistics_server),
        ("wizard_install_good_package", case_install_good_package),
        ("wizard_install_failure_shown", case_install_failure_shown),
        ("wizard_retry_after_fixed_fault", case_retry_after_fixed_fault),
        ("wizard_bad_packages_fail", case_bad_packages_fail),
        ("wizard_keyboard_install", case_keyboard_install),
        ("wizard_keyboard_licence_and_popup", case_keyboard_licence_and_popup),
    ]

