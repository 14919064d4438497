"""Wizard cases of the GUI tests: the real installer window (InstallPageTest, the installer with
its statistics reports sent to the test server) driven with xdotool under Xvfb, on Linux and under
Wine. Each case gets a context `g` from the driver (see Gui below for what it uses) and raises
AssertionError on a failure.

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
import urllib.parse
import urllib.request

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
# Content rectangles of the custom page's free-space text, and of it with the folder above.
SPACE_AREA = (40, 190, 580, 225)
PATH_AND_SPACE_AREA = (40, 140, 450, 225)
# Below the popup, on the big "立即安装" button of pages 0, 1 and 4.
BELOW_POPUP = (314, 350)
# Content rectangle of the progress bar and its label: they change while the page shows.
PROGRESS_AREA = (40, 270, 560, 330)


def wait_for(condition, timeout, what, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(step)


class Stats:
    """The test server's statistics recorder, as seen by one case (its own prefix)."""

    def __init__(self, server_dir, prefix, sign_key, slow=False):
        state = dict(line.split() for line in open(os.path.join(server_dir, "state")) if line.strip())
        self.port = state["port_https"]
        self.prefix = ("/slow-" if slow else "/gui-") + prefix
        self.sign_key = sign_key
        self.context = ssl.create_default_context(cafile=os.path.join(server_dir, "ca.pem"))

    def base_url(self):
        return f"https://localhost:{self.port}{self.prefix}"

    def events(self):
        url = f"https://localhost:{self.port}/recordedall{self.prefix}"
        with urllib.request.urlopen(url, context=self.context, timeout=10) as answer:
            lines = answer.read().decode("latin-1").splitlines()
        events = []
        for target in lines:
            data = urllib.parse.unquote(target.split("data=", 1)[1])
            event = json.loads(data)
            expected = hashlib.md5((event["appid"] + event["mac"] + event["node"] + event["time"] +
                                    self.sign_key).encode()).hexdigest()
            assert event["sign"] == expected, f"bad signature in {data}"
            assert list(event) == ["appid", "mac", "appver", "fathernode", "node", "time", "pos",
                                   "sign", "bdvid"], data
            events.append(event)
        return events

    def nodes(self):
        return [e["node"] for e in self.events()]

    def wait_node(self, node, timeout=15):
        wait_for(lambda: node in self.nodes(), timeout, f'statistics event "{node}"')
        return [e for e in self.events() if e["node"] == node]


class Wizard:
    """One running installer and its window."""

    def __init__(self, g, stats, file_name=None, extra_env=None):
        self.g = g
        self.stats = stats
        ca = os.path.join(g.server_dir, "ca.pem")
        env = {"QH_TEST_STATS_URL": stats.base_url(),
               "QH_TEST_CA_FILE": ("Z:" + ca) if g.target == "win64" else ca}
        env.update(extra_env or {})
        self.process = g.launch("InstallPageTest", env, copy_as=file_name)
        self.window = g.find_window(TITLE, 60)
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
        path = os.path.join(self.g.scratch, name + ".png")
        self.g.screenshot(window or self.window, path)
        if self.g.shots:
            shutil.copy(path, os.path.join(self.g.shots, f"{self.g.case}-{name}.png"))
        return path

    def reference(self, layout, page=None, texts=()):
        cache = self.g.references
        key = (layout, page, texts)
        if key not in cache:
            folder = os.path.join(self.g.work, "references")
            os.makedirs(folder, exist_ok=True)
            name = f"{layout.split('.')[0]}-{page}-{len(cache)}"
            out = os.path.join(folder, name + ".png")
            args = ["render", "--skin", "pdf", layout, "--out", out]
            if page is not None:
                args += ["--page", str(page)]
            for control, text in texts:
                text_file = os.path.join(folder, f"{name}-{control}.txt")
                with open(text_file, "w", encoding="utf-8", newline="") as f:
                    f.write(text)
                args += ["--text", control, text_file]
            self.g.skinview(args)
            cache[key] = out
        return cache[key]

    def differs(self, shot, reference, mask=None):
        """Differing pixels of the content (inside the shadow frame); `mask` (content
        coordinates) is left out of the comparison."""
        return self.g.compare_content(shot, reference, mask)

    def page_reference(self, page):
        """skinview's picture of a page with the texts the wizard sets, and the content rectangle
        that changes on its own (progress; the free space on the custom page), if any."""
        texts = {0: (("setup_name_pg1", DISPLAY_NAME),), 3: (("setup_name_pg4", DISPLAY_NAME),),
                 4: self.g.licence_texts}.get(page, ())
        mask = {2: PROGRESS_AREA, 1: SPACE_AREA}.get(page)
        if page == 1 and self.install_dir:
            texts = (("savepath", self.install_dir),)
        elif page == 1:
            mask = PATH_AND_SPACE_AREA
        return self.reference("controls.xml", page, texts), mask

    def page(self, name="page"):
        """Index of the wizard page the window shows, by the closest skinview render."""
        shot = self.shot(name)
        best = min(range(5), key=lambda p: self.differs(shot, *self.page_reference(p)))
        return best, shot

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


def same_picture(g, a, b, mask=None):
    return g.compare_content(a, b, mask) == 0


# --- cases ------------------------------------------------------------------------------------

def case_identity_and_launch_event(g):
    """"inst" from a copy named PDF_1001_bd7: pos and bdvid from the name, about a second after
    the window, signed; the welcome page matches skinview."""
    stats = g.stats("identity")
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
    assert w.process.wait(g.exit_timeout) == 0
    iclose = stats.wait_node("iclose")
    assert len(iclose) == 1 and iclose[0]["fathernode"] == "inst", iclose
    assert iclose[0]["mac"] == inst["mac"] and iclose[0]["pos"] == "1001", iclose


def case_agreement_gate(g):
    """With "opt_user" cleared, "立即安装" on pages 0, 1 and 4 changes no page and sends nothing.
    Each click is followed by a page change that shows it has been handled."""
    stats = g.stats("gate")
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
    assert w.process.wait(g.exit_timeout) == 0
    assert stats.nodes() == ["inst", "iclose"], stats.nodes()


def case_licence_and_back(g):
    """The licence page shows the licence text, back returns to the welcome page, and a second
    visit shows the same page."""
    stats = g.stats("licence")
    w = Wizard(g, stats)
    w.click(WELCOME["btn_user"])
    w.assert_page(4, "page4")
    w.click(LICENCE["opt_back"])
    w.assert_page(0, "page0-back")
    w.click(WELCOME["btn_user"])
    w.assert_page(4, "page4-again")
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup"))
    assert w.process.wait(g.exit_timeout) == 0


def case_custom_folder(g):
    """A folder chosen through the real chooser becomes <folder>/QHPDFConverter/: the page shows
    it, and "立即安装" reports "install" once and makes that folder."""
    stats = g.stats("custom")
    w = Wizard(g, stats)
    w.click(WELCOME["opt_custom"])
    w.assert_page(1, "page1")
    # A short path: Wine's folder browser is walked level by level.
    parent = tempfile.mkdtemp(prefix="qhgui-", dir="/tmp")
    g.cleanups.append(lambda: shutil.rmtree(parent, ignore_errors=True))
    w.click(CUSTOM["btn_selpath"])
    g.choose_folder(CHOOSER_TITLE, parent)
    shown = g.native_path(parent) + g.separator + "QHPDFConverter" + g.separator
    w.install_dir = shown
    w.assert_page(1, "page1-chosen")
    stats.wait_node("inst")
    w.click(CUSTOM["installPage"])
    installs = stats.wait_node("install")
    assert len(installs) == 1 and installs[0]["fathernode"] == "inst", installs
    assert os.path.isdir(os.path.join(parent, "QHPDFConverter")), "install folder not made"
    w.assert_page(2, "page2", limit=600)
    w.key("alt+F4")
    w.click(POPUP["btn_ok"], w.assert_popup("popup"))
    assert w.process.wait(g.exit_timeout) == 0


def case_exit_popup_every_page(g):
    """On pages 0, 1, 4 (cross and Alt+F4) and 2 (Alt+F4) the popup opens; the wizard's buttons
    do not react while it is open; cancel and the popup's cross leave page and values as they
    were; on page 3 (installed) the cross and Alt+F4 end the program without asking."""
    stats = g.stats("popup")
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
            after = w.shot(f"page{page}-after-{opener}")
            assert same_picture(g, before, after), f"page {page} changed after {closer}"
    assert stats.nodes() == ["inst"], stats.nodes()

    # Page 2: the installation runs on behind the popup.
    w.click(LICENCE["installPage"])
    w.assert_page(2, "page2", limit=600)
    w.key("alt+F4")
    popup = w.assert_popup("popup-page2")
    w.click(POPUP["btn_cancel"], popup)
    w.popup_gone(popup)
    w.assert_page(3, "page3")
    w.click(FINISH["closebtn"])
    assert w.process.wait(g.exit_timeout) == 0
    assert stats.nodes() == ["inst", "install"], stats.nodes()

    w = Wizard(g, stats)
    w.click(WELCOME["installPage"])
    w.assert_page(3, "page3-again")
    w.key("alt+F4")
    assert w.process.wait(g.exit_timeout) == 0


def case_slow_statistics_server(g):
    """"install" and "iclose" wait at most about 3 s for a server that answers 20 s late."""
    stats = g.stats("limit", slow=True)
    w = Wizard(g, stats)
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    # The progress page (or already the finish page) well before the server's 20 s.
    wait_for(lambda: w.page("page2")[0] in (2, 3), 12, "the installation to start")
    w.key("alt+F4")
    popup = w.assert_popup("popup")
    w.click(POPUP["btn_ok"], popup)
    wait_for(lambda: not g.is_viewable(w.window), 12, "the wizard to close")
    assert w.process.wait(g.exit_timeout) == 0
    assert stats.nodes().count("iclose") == 1, stats.nodes()


def cases(target):
    return [
        ("wizard_identity_and_launch_event", case_identity_and_launch_event),
        ("wizard_agreement_gate", case_agreement_gate),
        ("wizard_licence_and_back", case_licence_and_back),
        ("wizard_custom_folder", case_custom_folder),
        ("wizard_exit_popup_every_page", case_exit_popup_every_page),
        ("wizard_slow_statistics_server", case_slow_statistics_server),
    ]


# --- what the cases use of the driver ---------------------------------------------------------

class Gui:
    """The per-run side of the cases: programs, windows, input, pictures. One object per run;
    `begin(case)` gives each case a fresh scratch folder."""

    def __init__(self, target, build, work, shots=None, server_dir=None):
        self.target, self.build, self.work, self.shots = target, os.path.abspath(build), work, shots
        self.root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.server_dir = server_dir or os.path.join(self.build, "test-server")
        self.separator = "\\" if target == "win64" else "/"
        self.sign_key = self._cache_value("QH_STATS_SIGN_KEY")
        self.references = {}
        self.processes = []
        self.cleanups = []
        licence = open(os.path.join(self.root, "wizard/skin/licence.txt"), encoding="utf-8",
                       newline="").read()
        self.licence_texts = (("edt_shouquan", licence),)
        self.count = 0
        # Wine ends a program with its server and the prefix's clean-up: allow for that.
        self.exit_timeout = 60 if target == "win64" else 15

    def _cache_value(self, name):
        for line in open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8"):
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
        raise AssertionError(f"{name} not in the build's cache")

    def begin(self, case):
        self.case = case
        self.scratch = os.path.join(self.work, case)
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.scratch)

    def end(self):
        for cleanup in self.cleanups:
            cleanup()
        self.cleanups = []
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.processes = []

    def stats(self, name, slow=False):
        self.count += 1
        return Stats(self.server_dir, f"{name}-{os.getpid()}-{self.count}", self.sign_key, slow)

    # --- programs ------------------------------------------------------------------------------
    def launch(self, program, env_extra, copy_as=None):
        home = os.path.join(self.scratch, "home")
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory",
                   NO_AT_BRIDGE="1", XDG_DATA_HOME=os.path.join(home, "data"),
                   QH_REGISTRY_ROOT=os.path.join(home, "registry"))
        env.update(env_extra)
        suffix = ".exe" if self.target == "win64" else ""
        source = os.path.join(self.build, "bin", program + suffix)
        path = os.path.join(self.scratch, (copy_as or program) + suffix)
        shutil.copy2(source, path)
        command = [path] if self.target == "linux" else [os.path.join(self.root, "scripts/wine-exec"), path]
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=open(os.path.join(self.scratch, "program.log"), "ab"),
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)

        class Handle:
            def wait(self, timeout):
                return process.wait(timeout)

            def alive(self):
                return process.poll() is None
        return Handle()

    def skinview(self, args):
        if self.target == "win64":
            command = [os.path.join(self.root, "scripts/wine-exec"),
                       os.path.join(self.build, "bin", "skinview.exe")]
            args = [("Z:" + a) if a.startswith("/") else a for a in args]
        else:
            command = [os.path.join(self.build, "bin", "skinview")]
        subprocess.run(command + args, check=True, stdout=subprocess.DEVNULL, timeout=120)

    # --- windows -------------------------------------------------------------------------------
    def _xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                               timeout=timeout).stdout

    def visible_windows(self):
        ids = self._xdotool("search", "--onlyvisible", "--name", ".").split()
        return {i: self._xdotool("getwindowname", i).strip() for i in ids}

    def find_window(self, title, timeout):
        def found():
            return next((i for i, name in self.visible_windows().items() if name == title), None)
        return wait_for(found, timeout, f'a window "{title}"', step=0.2)

    def window_rect(self, window):
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def is_viewable(self, window):
        """False also for a window that no longer exists."""
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
        return "IsViewable" in info

    def click(self, window, x, y):
        left, top, _, _ = self.window_rect(window)
        self._xdotool("mousemove", "--sync", str(left + x), str(top + y))
        self._xdotool("click", "1")

    def move_away(self):
        self._xdotool("mousemove", "--sync", "0", "0")

    def key(self, window, keys):
        self._xdotool("windowfocus", "--sync", str(window))
        self._xdotool("key", keys)

    def choose_folder(self, title, folder):
        """Chooses `folder` in the system's folder chooser; GTK titles it `title`, Windows shows
        `title` inside its "browse for folder" dialog."""
        if self.target == "linux":
            chooser = self.find_window(title, 30)
        else:
            chooser = wait_for(lambda: next((i for i, name in self.visible_windows().items()
                                             if name not in (TITLE, POPUP_TITLE, "")), None),
                               30, "the folder browser", step=0.2)
        if self.target == "linux":
            # GTK opens on its recent files, where a typed path leads nowhere: go home first
            # (Alt+Home), type the path into the location field (Ctrl+L), open it (Return) and
            # choose it ("_OK").
            for keys in ("alt+Home", "ctrl+l"):
                self.key(chooser, keys)
                time.sleep(0.3)
            self._xdotool("type", "--delay", "20", folder)
            for keys in ("Return", "alt+o"):
                time.sleep(0.5)
                self._xdotool("key", keys)
        else:
            # Wine's SHBrowseForFolder takes the tree's selection, not a typed path: walk the
            # tree from the Unix root ("/", Desktop's first child) by the keyboard, each folder
            # opened with Right and found by typing its name.
            self._xdotool("windowfocus", "--sync", str(chooser))
            self._xdotool("key", "Down")
            for name in folder.strip("/").split("/"):
                time.sleep(0.5)
                self._xdotool("key", "Right")
                time.sleep(1.0)  # Wine lists the folder's children
                self._xdotool("type", "--delay", "30", name)
            time.sleep(1.0)  # the type-ahead search ends
            self._xdotool("key", "Return")
        wait_for(lambda: not self.is_viewable(chooser) or None, 15, "the chooser to close")

    def native_path(self, path):
        return ("Z:" + path.replace("/", "\\")) if self.target == "win64" else path

    # --- pictures ------------------------------------------------------------------------------
    def screenshot(self, window, path):
        left, top, width, height = self.window_rect(window)
        full = path + ".root.png"
        subprocess.run(["import", "-window", "root", full], check=True)
        subprocess.run([CONVERT, full, "-crop", f"{width}x{height}+{left}+{top}", "+repage", path],
                       check=True)
        os.remove(full)

    def compare_content(self, a, b, mask=None):
        pictures = []
        for index, source in enumerate((a, b)):
            out = f"{a}.cmp{index}.png"
            args = [CONVERT, source, "-background", "black", "-alpha", "remove", "-crop",
                    "+%d+%d" % (SHADOW, SHADOW), "-crop", "-%d-%d" % (SHADOW, SHADOW), "+repage"]
            if mask:
                args += ["-fill", "black", "-draw", "rectangle %d,%d %d,%d" % mask]
            subprocess.run(args + [out], check=True)
            pictures.append(out)
        result = subprocess.run([COMPARE, "-metric", "AE", "-fuzz", "20%", *pictures, "null:"],
                                capture_output=True, text=True)
        for p in pictures:
            os.remove(p)
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            return 10 ** 9  # sizes differ: no match


def main():
    """Runs the wizard cases on their own (the shared driver imports `cases` instead)."""
    import argparse
    import traceback
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=["linux", "win64"], default="linux")
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", default=None)
    parser.add_argument("--shots", default=None)
    parser.add_argument("--only", default=None)
    options = parser.parse_args()
    work = options.work or os.path.join(os.path.abspath(options.build), "gui-wizard")
    os.makedirs(work, exist_ok=True)
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
    g = Gui(options.target, options.build, work, options.shots)
    compositor = subprocess.Popen(["xcompmgr", "-n"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failed = 0
    try:
        for name, case in cases(options.target):
            if options.only and options.only not in name:
                continue
            g.begin(name)
            started = time.monotonic()
            try:
                case(g)
                print(f"PASS {name} ({time.monotonic() - started:.1f}s)", flush=True)
            except Exception:
                failed += 1
                print(f"FAIL {name}\n{traceback.format_exc()}", flush=True)
            finally:
                g.end()
    finally:
        compositor.kill()
        compositor.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main())
