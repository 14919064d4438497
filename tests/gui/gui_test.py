"""GUI tests: the real installer and the shell's test host, on Linux (GTK) and under Wine (the
win64 build), in an X display with a compositing manager, driven with xdotool.

    python3 tests/gui/gui_test.py --target linux|win64 --build build/<target> [--shots DIR] [--only TEXT]

Run it inside `xvfb-run -a -s "-screen 0 1600x1200x24"`. Every case waits on a condition with a
deadline; a case that fails raises AssertionError. Screenshots of each case stay in its scratch
folder (build/<target>/gui-tests/<case>/) and, with --shots, are copied there.

The cases are the table at the end: the shell's own (window, pixels, input states, drag, tooltip,
icon, single instance, shutdown) and, when tests/gui/wizard_cases.py is present, the wizard's.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

CONVERT = "/usr/bin/convert"
COMPARE = "/usr/bin/compare"
TITLE = "青禾PDF转换器 -安装程序"
SHADOW = 14
WINDOW_SIZE = (628, 428)
# Wine starts a program in a few seconds on an idle machine; a loaded one takes longer.
START_LIMIT = {"linux": 30, "win64": 90}


def wait_for(condition, timeout, what, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(step)


class Program:
    """A started program in a session of its own: everything it starts (the time limit and Wine's
    loader of scripts/wine-exec, which make process groups of their own) stays in that session
    and is ended with it, each process by its id."""

    def __init__(self, process):
        self.process = process

    def wait(self, timeout):
        return self.process.wait(timeout)

    def alive(self):
        return self.process.poll() is None

    def owns(self, pid):
        try:
            return os.getsid(pid) == self.process.pid
        except ProcessLookupError:
            return False

    def describe(self, log):
        """What became of the program, for a case that waited on it in vain: its exit status, or
        the stacks of its threads; and the end of its output."""
        lines = []
        if self.alive():
            lines.append(f"process {self.process.pid} still runs; its threads:")
            stacks = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-nx",
                                     "-ex", "thread apply all bt 25"],
                                    capture_output=True, text=True, timeout=120).stdout
            lines += [l for l in stacks.splitlines() if l.startswith(("#", "Thread"))]
        else:
            lines.append(f"process {self.process.pid} ended with {self.process.returncode}")
        try:
            with open(log, errors="replace") as f:
                lines += ["its output (end):"] + f.read()[-4000:].splitlines()
        except OSError:
            pass
        return "\n".join(lines)

    def end(self):
        for entry in os.listdir("/proc"):
            if entry.isdigit() and self.owns(int(entry)):
                try:
                    os.kill(int(entry), signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.process.wait()


class Gui:
    """The per-run side of the cases: programs, windows, input, pictures. `begin(case)` gives each
    case a fresh scratch folder (and, under Wine, one prefix that all its programs share)."""

    def __init__(self, target, build, work, shots=None, server_dir=None):
        self.target, self.build, self.work, self.shots = target, os.path.abspath(build), work, shots
        self.root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.server_dir = server_dir or os.path.join(self.build, "test-server")
        self.separator = "\\" if target == "win64" else "/"
        self.start_limit = START_LIMIT[target]
        self.references = {}
        self.layouts = {}
        self.programs = []
        self.count = 0
        self.case = None

    def cache_value(self, name):
        for line in open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8"):
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
        raise AssertionError(f"{name} not in the build's cache")

    def begin(self, case, scratch=None):
        """Starts a case in `scratch` (WORK/CASE unless given), made anew."""
        self.case = case
        self.scratch = scratch or os.path.join(self.work, case)
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.scratch)

    def end(self):
        for program in self.programs:
            program.end()
        self.programs = []
        wine = os.path.join(self.scratch, "wine")
        if self.target == "win64" and os.path.isdir(os.path.join(wine, "prefix")):
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(wine, "prefix")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            shutil.rmtree(wine, ignore_errors=True)
        if self.shots:
            for shot in glob.glob(os.path.join(self.scratch, "*.png")):
                shutil.copy2(shot, os.path.join(self.shots, f"{self.case}-{os.path.basename(shot)}"))

    # --- programs ------------------------------------------------------------------------------
    def launch(self, program, env_extra=None, copy_as=None, args=()):
        """Starts build/<target>/bin/<program> (a copy named `copy_as` when given) with `args`.
        Under Wine all programs of a case share one prefix, hence one wineserver and its named
        objects. A setting of None in `env_extra` removes it from the environment."""
        home = os.path.join(self.scratch, "home")
        runtime = os.path.join(self.scratch, "runtime")
        # A desktop, as a person's session has one: the shortcuts go there.
        os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory",
                   NO_AT_BRIDGE="1", XDG_DATA_HOME=os.path.join(home, "data"),
                   QH_REGISTRY_ROOT=os.path.join(home, "registry"), QH_TEST_DIR=self.scratch,
                   QH_WINE_SHARED=os.path.join(self.scratch, "wine"))
        if self.target == "linux":
            # A temporary folder of the case's own: an installer clears what earlier runs left
            # there, which must not reach the download folders of tests running beside it. (Under
            # Wine the prefix has its own, and a TMPDIR apart from the other programs of the case
            # keeps them from reaching the installer's wineserver.)
            env["TMPDIR"] = os.path.join(self.scratch, "tmp")
            os.makedirs(env["TMPDIR"], mode=0o700, exist_ok=True)
        env.update(env_extra or {})
        env = {name: value for name, value in env.items() if value is not None}
        suffix = ".exe" if self.target == "win64" else ""
        path = os.path.join(self.build, "bin", program + suffix)
        if copy_as:
            copy = os.path.join(self.scratch, copy_as + suffix)
            shutil.copy2(path, copy)
            path = copy
        command = [path] if self.target == "linux" else [os.path.join(self.root, "scripts/wine-exec"), path]
        command += list(args)
        log = open(os.path.join(self.scratch, "program.log"), "ab")
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        handle = Program(process)
        self.programs.append(handle)
        return handle

    def skinview(self, args):
        if self.target == "win64":
            command = [os.path.join(self.root, "scripts/wine-exec"), os.path.join(self.build, "bin", "skinview.exe")]
            args = [("Z:" + a) if a.startswith("/") else a for a in args]
        else:
            command = [os.path.join(self.build, "bin", "skinview")]
        return subprocess.run(command + args, check=True, capture_output=True, text=True, timeout=180).stdout

    def render(self, name, args):
        """`skinview render` of a layout (args after "render"), made once per run."""
        path = os.path.join(self.work, f"reference-{name}.png")
        if path not in self.references:
            self.skinview(["render", *args, "--out", path])
            self.references[path] = True
        return path

    def layout(self, args):
        """Controls of a layout as `skinview layout` arranges them: (type, name, x, y, w, h)."""
        key = tuple(args)
        if key in self.layouts:
            return self.layouts[key]
        rows = self.layouts[key] = []
        for line in self.skinview(["layout", *args]).splitlines():
            kind, name, x, y, w, h, visible = line.split("\t")
            if visible.strip() == "1":
                rows.append((kind, name, int(x), int(y), int(w), int(h)))
        return rows

    # --- windows -------------------------------------------------------------------------------
    def xdotool(self, *args, timeout=15):
        return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                              timeout=timeout).stdout

    def visible_windows(self):
        ids = self.xdotool("search", "--onlyvisible", "--name", ".").split()
        return {i: self.xdotool("getwindowname", i).strip() for i in ids}

    def find_program_window(self, program, title, timeout=None):
        """The window `title` of a started program; when it never shows, the failure says what
        became of the program."""
        try:
            return self.find_window(title, timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{program.describe(os.path.join(self.scratch, 'program.log'))}")

    def find_window(self, title, timeout=None):
        def found():
            return next((i for i, name in self.visible_windows().items() if name == title), None)
        return wait_for(found, timeout or self.start_limit, f'a window "{title}"', step=0.2)

    def find_window_not(self, title, exclude, timeout):
        def found():
            return next((i for i, name in self.visible_windows().items()
                         if i != exclude and name != title and name), None)
        return wait_for(found, timeout, "a second window", step=0.1)

    def windows_titled(self, title):
        return [i for i, name in self.visible_windows().items() if name == title]

    def mapped_windows(self):
        """Every viewable top-level window with its rectangle, named or not (tooltips)."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        result = {}
        for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", tree, re.M):
            window = str(int(match.group(1), 16))
            if self.is_viewable(window):
                result[window] = tuple(int(match.group(k)) for k in (4, 5, 2, 3))
        return result

    def window_rect(self, window):
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def screen_size(self):
        info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
        return tuple(int(re.search(k + r":\s+(\d+)", info).group(1)) for k in ("Width", "Height"))

    def is_viewable(self, window):
        """False also for a window that no longer exists."""
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
        return "IsViewable" in info

    def window_pid(self, window):
        return int(self.xdotool("getwindowpid", window).strip() or 0)

    def has_icon(self, window):
        """The window's _NET_WM_ICON: the sizes it carries, e.g. [(32, 32), (16, 16)]."""
        text = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"], capture_output=True, text=True).stdout
        return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", text)]

    def cursor(self):
        """What the pointer looks like now (XFixes): size, hot spot and a digest of its pixels."""
        import ctypes
        import hashlib

        class CursorImage(ctypes.Structure):
            _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                        ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                        ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                        ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
        x11 = ctypes.CDLL("libX11.so.6")
        xfixes = ctypes.CDLL("libXfixes.so.3")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        image = xfixes.XFixesGetCursorImage(display).contents
        pixels = bytes(memoryview((ctypes.c_ulong * (image.width * image.height)).from_address(
            ctypes.addressof(image.pixels.contents))))
        result = (image.width, image.height, image.xhot, image.yhot, hashlib.md5(pixels).hexdigest())
        x11.XFree(ctypes.byref(image))
        x11.XCloseDisplay(ctypes.c_void_p(display))
        return result

    # --- input (window coordinates: the top left corner of the shadow frame is 0,0) -------------
    def pointer_to(self, window, x, y):
        left, top, _, _ = self.window_rect(window)
        self.move_to(left + x, top + y)

    def pointer(self):
        here = dict(item.split(":") for item in self.xdotool("getmouselocation").split()[:2])
        return int(here["x"]), int(here["y"])

    def move_to(self, x, y):
        # Not "mousemove --sync": it waits for a movement, which never comes when the pointer is
        # already there, and hangs when it arrives before xdotool starts watching.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", x, y)
            wait_for(lambda: self.pointer() == (x, y), 10, f"the pointer at {x},{y}", step=0.05)

    def click(self, window, x, y):
        self.pointer_to(window, x, y)
        self.xdotool("click", "1")

    def mouse_down(self, window, x, y):
        self.pointer_to(window, x, y)
        self.xdotool("mousedown", "1")

    def mouse_up(self):
        self.xdotool("mouseup", "1")

    def drag_by(self, dx, dy, steps=10):
        """With the button down: moves the pointer in steps, as a hand does."""
        x, y = self.pointer()
        for i in range(1, steps + 1):
            self.move_to(x + dx * i // steps, y + dy * i // steps)

    def move_away(self):
        self.move_to(0, 0)

    def key(self, window, keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", keys)

    def native_path(self, path):
        return ("Z:" + path.replace("/", "\\")) if self.target == "win64" else path

    # --- pictures ------------------------------------------------------------------------------
    def screenshot(self, window, path):
        left, top, width, height = self.window_rect(window)
        full = path + ".root.png"
        subprocess.run(["import", "-window", "root", full], check=True)
        subprocess.run([CONVERT, full, "-crop", f"{width}x{height}+{left}+{top}", "+repage", path], check=True)
        os.remove(full)

    def sanitizer_reports(self):
        """Error reports of the sanitizers in the case's program log (sanitizer builds)."""
        log = os.path.join(self.scratch, "program.log")
        if not os.path.exists(log):
            return []
        text = open(log, encoding="utf-8", errors="replace").read()
        return re.findall(r"ERROR: AddressSanitizer.*|runtime error:.*", text)

    def shot(self, window, name):
        path = os.path.join(self.scratch, name + ".png")
        self.screenshot(window, path)
        return path

    def compare_content(self, a, b, mask=None, fuzz="20%"):
        """Pixels that differ by more than `fuzz` inside the content (the shadow frame cut off)."""
        return self.compare(a, b, crop=SHADOW, mask=mask, fuzz=fuzz)

    def compare(self, a, b, crop=0, mask=None, fuzz="20%", background="black"):
        """Differing pixels of two pictures of the same size, each flattened onto `background`
        (a screenshot has no alpha; a rendering is laid on what lies behind the window)."""
        pictures = []
        for index, source in enumerate((a, b)):
            out = f"{a}.cmp{index}.png"
            args = [CONVERT, source, "-background", background, "-alpha", "remove"]
            if crop:
                args += ["-crop", f"+{crop}+{crop}", "-crop", f"-{crop}-{crop}", "+repage"]
            if mask:
                args += ["-fill", "black", "-draw", "rectangle %d,%d %d,%d" % mask]
            subprocess.run(args + [out], check=True)
            pictures.append(out)
        result = subprocess.run([COMPARE, "-metric", "AE", "-fuzz", fuzz, *pictures, "null:"],
                                capture_output=True, text=True)
        for p in pictures:
            os.remove(p)
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            return 10 ** 9  # sizes differ: no match

    def pixel(self, picture, x, y):
        text = subprocess.run([CONVERT, picture, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                              capture_output=True, text=True).stdout
        return tuple(int(float(v)) for v in re.findall(r"[\d.]+", text)[:3])


# --- the shell's cases ---------------------------------------------------------------------------

# Pixels allowed to differ from the rendering (text antialiasing at glyph edges) within the fuzz.
TOLERANCE = 200
SKIN = ["--skin", "pdf", "controls.xml"]


def centre(rect):
    _, _, x, y, w, h = rect
    return x + w // 2, y + h // 2


def control(g, name):
    return next(r for r in g.layout(SKIN) if r[1] == name)


def caption_point(g):
    """A point of the content that drags the window: inside no button, check box or rich edit."""
    rows = g.layout(SKIN)
    pressable = [r for r in rows if r[0] in ("Button", "CheckBox", "RichEdit", "Option")]
    for y in range(60, 200, 10):
        for x in range(40, 580, 10):
            if not any(r[2] <= x < r[2] + r[4] and r[3] <= y < r[3] + r[5] for r in pressable):
                return x, y
    raise AssertionError("the layout has no caption point")


def matches(g, window, reference, name, fuzz="20%"):
    """Waits until the window's content looks like the reference; returns the last screenshot."""
    def look():
        shot = g.shot(window, name)
        return shot if g.compare_content(shot, reference, fuzz=fuzz) <= TOLERANCE else None
    return wait_for(look, 15, f"{name}: the window to look like {os.path.basename(reference)}", step=0.3)


def case_window_appears(g):
    """The installer's window: its title, 628 x 428, centred on the screen, with its icon."""
    g.launch("InstallPage")
    window = g.find_window(TITLE)
    left, top, width, height = g.window_rect(window)
    assert (width, height) == WINDOW_SIZE, (width, height)
    screen_w, screen_h = g.screen_size()
    assert abs(left - (screen_w - width) // 2) <= 1 and abs(top - (screen_h - height) // 2) <= 1, (left, top)
    icons = wait_for(lambda: g.has_icon(window), 10, "the window icon")
    assert any(w >= 16 for w, _ in icons), icons
    g.shot(window, "installer")


def case_pixels_match_rendering(g):
    """The shown window against `skinview render`: the content, and the shadow frame blended
    with what lies behind the window (per-pixel transparency)."""
    g.launch("gui_test_host")
    window = g.find_window(TITLE)
    reference = g.render("page0", SKIN)
    shot = matches(g, window, reference, "window")
    left, top, _, _ = g.window_rect(window)
    g.screenshot(window, shot)  # a steady frame
    root = os.path.join(g.scratch, "root.png")
    subprocess.run(["import", "-window", "root", root], check=True)
    behind = "rgb(%d,%d,%d)" % g.pixel(root, max(0, left - 20), max(0, top - 20))
    whole = g.compare(shot, reference, background=behind, fuzz="8%")
    assert whole <= TOLERANCE, f"{whole} pixels of the whole window differ from the rendering over {behind}"
    # The shadow is neither missing nor opaque: beside the content it is darker than what is
    # behind and lighter than black.
    edge = g.pixel(shot, SHADOW - 2, WINDOW_SIZE[1] // 2)
    back = g.pixel(root, max(0, left - 20), max(0, top - 20))
    assert 0 < sum(edge) < sum(back), (edge, back)


def case_hover_and_press(g):
    """Hover and press change the button's picture as the rendering of those states shows; a
    press released outside the button is no click and the button returns to normal."""
    g.launch("gui_test_host")
    window = g.find_window(TITLE)
    normal = g.render("page0", SKIN)
    hot = g.render("page0-hot", [*SKIN, "--hot", "installPage"])
    pushed = g.render("page0-pushed", [*SKIN, "--pushed", "installPage"])
    # The states differ by a few shades: compared more finely than whole windows. They must
    # differ, or the test proves nothing.
    fine = "5%"
    assert g.compare_content(normal, hot, fuzz=fine) > TOLERANCE
    assert g.compare_content(hot, pushed, fuzz=fine) > TOLERANCE
    matches(g, window, normal, "normal", fine)
    x, y = centre(control(g, "installPage"))
    g.pointer_to(window, x, y)
    matches(g, window, hot, "hover", fine)
    g.xdotool("mousedown", "1")
    matches(g, window, pushed, "pressed", fine)
    g.move_away()
    g.mouse_up()
    matches(g, window, normal, "released", fine)


def case_caption_drags_button_does_not(g):
    g.launch("gui_test_host")
    window = g.find_window(TITLE)
    matches(g, window, g.render("page0", SKIN), "before")
    left, top, _, _ = g.window_rect(window)
    x, y = caption_point(g)
    g.mouse_down(window, x, y)
    g.drag_by(60, 40)
    g.mouse_up()
    wait_for(lambda: g.window_rect(window)[:2] == (left + 60, top + 40), 10,
             f"the window to move from {(left, top)} by 60,40 (now {g.window_rect(window)[:2]})")
    moved = g.window_rect(window)[:2]
    bx, by = centre(control(g, "installPage"))
    g.mouse_down(window, bx, by)
    g.drag_by(60, 40)
    g.mouse_up()
    # The input above has been handled once the hover over the button shows again.
    g.pointer_to(window, bx, by)
    matches(g, window, g.render("page0-hot", [*SKIN, "--hot", "installPage"]), "after-button-drag", "5%")
    assert g.window_rect(window)[:2] == moved, (g.window_rect(window)[:2], moved)


def case_tooltip(g):
    """Resting on the close cross shows its tooltip: a new small window near the pointer."""
    g.launch("gui_test_host")
    window = g.find_window(TITLE)
    matches(g, window, g.render("page0", SKIN), "before")
    before = set(g.mapped_windows())
    x, y = centre(control(g, "closebtn"))
    g.pointer_to(window, x, y)
    left, top, _, _ = g.window_rect(window)
    px, py = left + x, top + y

    def tooltip():
        for w, (wx, wy, ww, wh) in g.mapped_windows().items():
            if w not in before and ww < 300 and wh < 100 and abs(wx - px) < 200 and abs(wy - py) < 100:
                return w
        return None
    tip = wait_for(tooltip, 15, "a tooltip window near the pointer")
    root = os.path.join(g.scratch, "tooltip.png")
    subprocess.run(["import", "-window", "root", root], check=True)
    wx, wy, ww, wh = g.mapped_windows()[tip]
    subprocess.run([CONVERT, root, "-crop", f"{ww + 80}x{wh + 60}+{max(0, wx - 40)}+{max(0, wy - 40)}",
                    "+repage", root], check=True)


def case_cursor(g):
    """The hand over a button ("cursortype" "hand"), the arrow over the caption area, each time."""
    g.launch("gui_test_host")
    window = g.find_window(TITLE)
    matches(g, window, g.render("page0", SKIN), "before")
    caption, button = caption_point(g), centre(control(g, "installPage"))
    g.pointer_to(window, *caption)
    first = g.cursor()
    g.pointer_to(window, *button)
    hand = wait_for(lambda: g.cursor() != first and g.cursor(), 10, "a new cursor over the button")
    g.pointer_to(window, *caption)
    arrow = wait_for(lambda: g.cursor() != hand and g.cursor(), 10, "another cursor over the caption area")
    g.pointer_to(window, *button)
    wait_for(lambda: g.cursor() == hand, 10, "the hand over the button again")
    g.pointer_to(window, *caption)
    wait_for(lambda: g.cursor() == arrow, 10, "the arrow over the caption area again")


def case_single_instance(g):
    """A second start leaves at once with 0 while the first runs; after the first is killed
    (SIGKILL), a new start runs normally."""
    first = g.launch("InstallPage")
    window = g.find_window(TITLE)
    second = g.launch("InstallPage")
    assert second.wait(g.start_limit) == 0
    assert first.alive() and g.is_viewable(window)
    assert g.windows_titled(TITLE) == [window]
    pid = g.window_pid(window)
    assert pid and first.owns(pid), f"window {window} belongs to {pid}, not to the first start"
    os.kill(pid, signal.SIGKILL)
    wait_for(lambda: not g.is_viewable(window), 30, "the killed installer's window to go")
    third = g.launch("InstallPage")
    again = g.find_window(TITLE)
    # X may give the new window the old one's id: the process tells them apart.
    assert third.alive() and third.owns(g.window_pid(again))
    g.shot(again, "after-kill")


def case_close_keys(g):
    """Escape and Alt+F4 reach the window's close hook (no window manager runs here)."""
    for keys in ("Escape", "alt+F4"):
        mark = os.path.join(g.scratch, "close-requested")
        if os.path.exists(mark):
            os.remove(mark)
        host = g.launch("gui_test_host")
        window = g.find_window(TITLE)
        g.key(window, keys)
        assert host.wait(g.start_limit) == 0, keys
        assert os.path.exists(mark), f"{keys} did not reach the close hook"


def case_shutdown_waits_for_background_task(g):
    """The UI loop ends while the background thread runs a task: the process stays, windowless,
    until the task has returned, then exits with 0."""
    host = g.launch("gui_test_host")
    window = g.find_window(TITLE)
    x, y = centre(control(g, "closebtn"))
    g.click(window, x, y)  # the test host posts a task that ends the UI loop and waits for "release"
    path = lambda name: os.path.join(g.scratch, name)
    wait_for(lambda: os.path.exists(path("task-started")), g.start_limit, "the background task to start")
    wait_for(lambda: not g.is_viewable(window), 15, "the window to go")
    # Proving that the process does not leave needs a time window: it must still be there after it.
    try:
        host.wait(3)
        raise AssertionError("the process ended while its background task was still running")
    except subprocess.TimeoutExpired:
        pass
    assert not os.path.exists(path("shell-ended")) and not os.path.exists(path("task-done"))
    open(path("release"), "w").close()
    assert host.wait(g.start_limit) == 0
    assert os.path.exists(path("task-done")) and os.path.exists(path("shell-ended"))
    assert os.path.getmtime(path("task-done")) <= os.path.getmtime(path("shell-ended"))


def case_load_failure(g):
    """A layout that cannot be loaded shows the kit's message box; dismissing it ends the program
    with 0, and no window of the layout ever appears."""
    host = g.launch("gui_test_host", {"QH_TEST_LAYOUT": "missing.xml"})
    box = g.find_window("Duilib")
    g.shot(box, "message-box")
    g.key(box, "Return")
    assert host.wait(g.start_limit) == 0
    assert not g.windows_titled(TITLE)


def shell_cases():
    return [
        ("shell_window_appears", case_window_appears),
        ("shell_pixels_match_rendering", case_pixels_match_rendering),
        ("shell_hover_and_press", case_hover_and_press),
        ("shell_caption_drags_button_does_not", case_caption_drags_button_does_not),
        ("shell_tooltip", case_tooltip),
        ("shell_cursor", case_cursor),
        ("shell_single_instance", case_single_instance),
        ("shell_close_keys", case_close_keys),
        ("shell_shutdown_waits_for_background_task", case_shutdown_waits_for_background_task),
        ("shell_load_failure", case_load_failure),
    ]


def all_cases(target):
    cases = shell_cases()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import command_line_cases
    import product_cases
    import signed_cases
    import wizard_cases
    return (cases + wizard_cases.cases(target) + command_line_cases.cases(target) +
            product_cases.cases(target) + signed_cases.cases(target))


def start_compositor(work):
    """xcompmgr, once its window is there: windows made before it runs get no translucency."""
    log = os.path.join(work, "xcompmgr.log")
    for attempt in range(3):
        compositor = subprocess.Popen(["xcompmgr", "-n"], stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        try:
            wait_for(lambda: compositor.poll() is not None or "xcompmgr" in subprocess.run(
                ["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout, 15, "xcompmgr")
        except AssertionError:
            pass
        if compositor.poll() is None:
            return compositor
        print(f"xcompmgr ended ({compositor.returncode}): {open(log).read().strip()}", flush=True)
    raise AssertionError("no compositing manager")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=["linux", "win64"], default="linux")
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", default=None)
    parser.add_argument("--shots", default=None)
    parser.add_argument("--only", default=None)
    options = parser.parse_args()
    work = options.work or os.path.join(os.path.abspath(options.build), "gui-tests")
    os.makedirs(work, exist_ok=True)
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
    g = Gui(options.target, options.build, work, options.shots)
    compositor = start_compositor(work)
    failed = []
    try:
        for name, case in all_cases(options.target):
            if options.only and options.only not in name:
                continue
            g.begin(name)
            started = time.monotonic()
            try:
                case(g)
                reports = g.sanitizer_reports()
                assert not reports, "the program reported: " + "; ".join(reports[:3])
                print(f"PASS {name} ({time.monotonic() - started:.1f}s)", flush=True)
            except Exception:
                failed.append(name)
                print(f"FAIL {name}\n{traceback.format_exc()}", flush=True)
            finally:
                g.end()
    finally:
        compositor.kill()
        compositor.wait()
    if failed:
        print("failed: " + " ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main())
