"""Command-line cases of the GUI tests (tests/gui/gui_test.py runs them): the installer started
with switches, on Linux and under Wine. An unattended install (/S) against the test server shows
no window and ends with its exit code; the wizard honours /D= and /LOG=; another installer
running gives 4 to /S; a wrong switch gives 5, and the usage shows where the system shows it.
"""
import glob
import os
import shutil
import subprocess
import zipfile

from gui_test import wait_for
from wizard_cases import (CUSTOM, DISPLAY_NAME, EXIT_LIMIT, FINISH, GOOD_FILES, TITLE, WELCOME,
                          Stats, Wizard, installer_env, installed_files, package_path, serve_package)

# Under Wine a whole unattended run (prefix, download, events) takes longer than a window's start.
SILENT_LIMIT = {"linux": 60, "win64": 180}
PRODUCT_FOLDER = "QHPDFConverter"


def log_lines(path):
    """The log's lines without their time stamps ("YYYY-MM-DD hh:mm:ss mmm ")."""
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split(" ", 3)[3] for line in f if line.strip()]


def assert_in_order(lines, expected):
    """Each expected text starts a line, in this order; other lines may come between."""
    at = 0
    for text in expected:
        while at < len(lines) and not lines[at].startswith(text):
            at += 1
        assert at < len(lines), f'"{text}" missing (in order) from the log:\n' + "\n".join(lines)
        at += 1


def folder_and_log(g):
    """A parent folder with a space and Chinese characters, and a log path, both in the case's
    scratch folder; the switches that name them as the installer sees them."""
    parent = os.path.join(g.scratch, "安装 目录")
    os.makedirs(parent)
    log = os.path.join(g.scratch, "install.log")
    # /D= last: it takes the rest of the line, spaces included.
    return parent, log, ["/LOG=" + g.native_path(log), "/D=" + g.native_path(parent)]


def run_silent(g, stats, package, args):
    process = g.launch("InstallPageTest", installer_env(g, stats, package), args=["/S"] + args)
    return process.wait(SILENT_LIMIT[g.target])


def case_silent_install(g):
    """/S /LOG= /D=: the package lands under the named folder's product folder without any
    window, the events are "inst", "install", "succeed", the log tells the run, exit code 0."""
    stats = Stats(g, "silent")
    parent, log, args = folder_and_log(g)
    assert run_silent(g, stats, serve_package(g, "silent", GOOD_FILES), args) == 0
    assert not g.windows_titled(TITLE)
    installed = installed_files(g, GOOD_FILES)
    assert installed == GOOD_FILES, installed
    for name in GOOD_FILES:
        assert os.path.isfile(os.path.join(parent, PRODUCT_FOLDER, *name.split("/"))), name
    assert stats.nodes() == ["inst", "install", "succeed"], stats.nodes()
    assert_in_order(log_lines(log), [
        "start: installer ", "install folder " + g.native_path(parent), "event inst: delivered",
        "event install (after inst): delivered", "download attempt 1: status 200",
        "package: ", "extraction: complete, 3 entries", "shortcut ", "not started: ",
        "event succeed (after install): delivered", "end: installed, exit code 0"])


def case_silent_failure(g):
    """/S against a missing package: ten attempts, "error", exit code 1; nothing installed."""
    stats = Stats(g, "silent-404")
    parent, log, args = folder_and_log(g)
    assert run_silent(g, stats, f"/status/404?run={stats.prefix.strip('/')}", args) == 1
    assert stats.nodes() == ["inst", "install", "error"], stats.nodes()
    assert_in_order(log_lines(log), ["download attempt 1: status 404", "download attempt 10",
                                     "event error (after install)", "end: download failed, exit code 1"])
    assert not installed_files(g, GOOD_FILES)


def case_silent_while_wizard_runs(g):
    """Another installer holds the instance: /S leaves at once with 4, the wizard goes on."""
    stats = Stats(g, "silent-second")
    w = Wizard(g, stats)
    process = g.launch("InstallPageTest", installer_env(g, stats, "/stall"), args=["/S"])
    assert process.wait(SILENT_LIMIT[g.target]) == 4
    assert w.process.alive() and g.is_viewable(w.window)
    assert stats.nodes().count("install") == 0, stats.nodes()


def case_wizard_honours_folder_and_log(g):
    """/D= puts the custom page's folder under the named one and the installation there; /LOG=
    keeps the wizard's run."""
    stats = Stats(g, "wizard-switches")
    parent, log, args = folder_and_log(g)
    w = Wizard(g, stats, package=serve_package(g, "switches", GOOD_FILES), args=args)
    w.install_dir = g.native_path(parent) + g.separator + PRODUCT_FOLDER + g.separator
    w.click(WELCOME["opt_custom"])
    w.assert_page(1, "page1-named-folder")
    stats.wait_node("inst")
    w.click(CUSTOM["installPage"])
    w.assert_page(3, "page3", timeout=60)
    for name in GOOD_FILES:
        assert os.path.isfile(os.path.join(parent, PRODUCT_FOLDER, *name.split("/"))), name
    w.key("alt+F4")
    assert w.process.wait(EXIT_LIMIT[g.target]) == 0
    assert_in_order(log_lines(log), [
        "start: installer ", "event inst: delivered", "event install (after inst): delivered",
        "install folder " + w.install_dir, "download attempt 1: status 200", "extraction: complete",
        "event succeed (after install): delivered", "end: installed, exit code 0"])


def case_finish_button_start_is_logged(g):
    """The product is started twice, by the run and by "安装完成", and the log tells both starts as
    they happened: each "started" line is a start the product recorded."""
    stats = Stats(g, "second-start")
    parent, log, args = folder_and_log(g)
    path, target = package_path(g, "second-start")
    recorder = os.path.join(g.build, "bin", "qh_test_recorder" + (".exe" if g.target == "win64" else ""))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("pdfdesk.exe", date_time=(2024, 10, 2, 17, 8, 20))
        info.create_system = 3  # Unix: its mode keeps the execute bit
        info.external_attr = 0o100755 << 16
        z.writestr(info, open(recorder, "rb").read())
        z.writestr("文档/说明.txt", "青禾 readme\n")
    w = Wizard(g, stats, package=target, args=args)
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    w.assert_page(3, "page3", timeout=60)
    stats.wait_node("succeed")
    w.click(FINISH["openmain"])
    assert w.process.wait(EXIT_LIMIT[g.target]) == 0
    program = g.native_path(os.path.join(parent, PRODUCT_FOLDER, "pdfdesk.exe"))
    lines = log_lines(log)
    at = [i for i, line in enumerate(lines) if line in ("started " + program, "could not start " + program)]
    assert len(at) == 2, "\n".join(lines)
    starts = [lines[i] for i in at]
    # The button's start comes once the run is over.
    succeeded = next(i for i, line in enumerate(lines) if line.startswith("event succeed "))
    assert at[1] > succeeded, "\n".join(lines)
    assert lines[-1] == "end: installed, exit code 0", "\n".join(lines)
    records = os.path.join(parent, PRODUCT_FOLDER, "records")
    started = sum(line.startswith("started ") for line in starts)
    wait_for(lambda: len(glob.glob(os.path.join(records, "*.txt"))) >= started, 20,
             f"{started} recorded start(s)")
    assert len(glob.glob(os.path.join(records, "*.txt"))) == started, (starts, os.listdir(records))
    if g.target == "linux":
        assert started == 2, starts


def case_usage(g):
    """A wrong switch is refused with 5 (silently next to /S); the usage is shown on request:
    standard output on Linux, a message box under Windows."""
    env = {"QH_TEST_PACKAGE_URL": "https://localhost:1/none"}
    assert g.launch("InstallPageTest", env, args=["/S", "/bogus"]).wait(SILENT_LIMIT[g.target]) == 5
    # Asked for the usage, an unattended run still shows nothing.
    assert g.launch("InstallPageTest", env, args=["/S", "/?"]).wait(SILENT_LIMIT[g.target]) == 0
    assert not g.windows_titled(DISPLAY_NAME)
    output = os.path.join(g.scratch, "program.log")
    for args, code in ((["--help"], 0), (["/bogus"], 5)):
        process = g.launch("InstallPageTest", env, args=args)
        if g.target == "win64":
            box = g.find_window(DISPLAY_NAME)
            g.shot(box, "usage-" + args[0].strip("/-"))
            g.key(box, "Return")
        assert process.wait(SILENT_LIMIT[g.target]) == code, args
    if g.target == "linux":
        with open(output, encoding="utf-8") as f:
            text = f.read()
        assert "/S, --silent" in text and "5 usage error" in text, text
        assert "/bogus: unknown switch" in text, text


def cases(target):
    return [
        ("command_line_silent_install", case_silent_install),
        ("command_line_silent_failure", case_silent_failure),
        ("command_line_silent_while_wizard_runs", case_silent_while_wizard_runs),
        ("command_line_wizard_honours_folder_and_log", case_wizard_honours_folder_and_log),
        ("command_line_finish_button_start_is_logged", case_finish_button_start_is_logged),
        ("command_line_usage", case_usage),
        ("command_line_killed_runs_converge", case_killed_runs_converge),
        ("command_line_one_run_per_folder", case_one_run_per_folder),
    ]


def product_tree(parent):
    """Every file of the product folder with its bytes, and every folder."""
    tree = {}
    root = os.path.join(parent, PRODUCT_FOLDER)
    for folder, folders, files in os.walk(root):
        for name in folders:
            tree[os.path.relpath(os.path.join(folder, name), root) + "/"] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                tree[os.path.relpath(os.path.join(folder, name), root)] = f.read()
    return tree


def case_killed_runs_converge(g):
    """An upgrade from A to B killed (SIGKILL) at each phase, then the next start: it undoes the
    cut-off run before anything else, so that a failing run after it leaves A whole, byte for byte,
    and a good one leaves B whole: without A's files that B does not hold, with the person's own
    file. No staging, backup or download folder is left."""
    stats = Stats(g, "killed")
    parent, log, args = folder_and_log(g)
    version_a = {name: text + "version A\n" for name, text in GOOD_FILES.items()}
    version_a["only-a.txt"] = "A" * 600
    version_b = {name: text + "version B\n" for name, text in GOOD_FILES.items()}
    version_b["新/only-b.txt"] = "B" * 600
    package_a = serve_package(g, "killed-a", version_a)
    package_b = serve_package(g, "killed-b", version_b)
    missing = f"/status/404?run={stats.prefix.strip('/')}"
    temporary = os.path.join(g.scratch, "tmp")  # the case's TMPDIR (Gui.launch)

    def run(package, extra=None, wait=True):
        env = installer_env(g, stats, package)
        env.update(extra or {})
        process = g.launch("InstallPageTest", env, args=["/S"] + args)
        return process.wait(SILENT_LIMIT[g.target]) if wait else process

    def leftovers():
        # The install folder's lock file stays beside it.
        found = [name for name in os.listdir(parent)
                 if name not in (PRODUCT_FOLDER, "." + PRODUCT_FOLDER + ".qhinstall-lock")]
        found += glob.glob(os.path.join(temporary, "qhinstall-*"))
        # Wine's temporary folder of the user (never a recursive walk: the prefix links to "/").
        found += glob.glob(os.path.join(g.scratch, "wine", "prefix", "drive_c", "users", "*", "Temp",
                                        "qhinstall-*"))
        return found

    assert run(package_a) == 0
    # A file of the person's own, which no version's package holds.
    with open(os.path.join(parent, PRODUCT_FOLDER, "mine.txt"), "wb") as f:
        f.write(b"my notes")
    tree_a = product_tree(parent)
    assert tree_a["only-a.txt"] == b"A" * 600, tree_a.keys()
    for phase in ("downloaded", "unpacking", "swapping", "records"):
        marker = os.path.join(g.scratch, f"paused-{phase}")
        process = run(package_b, {"QH_TEST_PAUSE_AT": phase, "QH_TEST_PAUSE_FILE": g.native_path(marker)},
                      wait=False)
        wait_for(lambda: os.path.exists(marker), SILENT_LIMIT[g.target], f"the run to reach {phase}")
        process.end()
        # The next start undoes the cut-off run first; this one then fails to download.
        assert run(missing) == 1, phase
        assert product_tree(parent) == tree_a, phase
        assert not leftovers(), (phase, leftovers())
        assert any(line.startswith("interrupted run: undone") for line in log_lines(log)), phase
    assert run(package_b) == 0
    tree_b = product_tree(parent)
    for name, text in version_b.items():
        assert tree_b[name.replace("/", os.sep)] == text.encode("utf-8"), name
    assert "only-a.txt" not in tree_b  # A's own file, which B does not hold, went
    assert tree_b["mine.txt"] == b"my notes"  # the person's stays
    assert not leftovers(), leftovers()


def case_one_run_per_folder(g):
    """Two profiles (each with its own HOME and runtime folder and, under Wine, its own prefix and
    wineserver) install into one /D= folder. While the first is held in its swap, the second
    leaves at once with 4 and changes nothing; on Linux a start of the first profile in another
    runtime folder finds the live run's note and leaves it alone. Once the first run is killed,
    the next start undoes it: A whole, byte for byte, never a mix of A and B."""
    stats = Stats(g, "two-profiles")
    parent = os.path.join(g.scratch, "安装 目录")
    os.makedirs(parent)
    version_a = {name: text + "version A\n" for name, text in GOOD_FILES.items()}
    version_b = {name: text + "version B\n" for name, text in GOOD_FILES.items()}
    version_b["新/only-b.txt"] = "B" * 600
    package_a = serve_package(g, "profiles-a", version_a)
    package_b = serve_package(g, "profiles-b", version_b)
    missing = f"/status/404?run={stats.prefix.strip('/')}"
    second_wine = os.path.join(g.scratch, "second", "wine")

    def profile(name, runtime_only=False):
        """The settings of another profile; with `runtime_only` the first profile's user in a
        runtime folder of its own (as after su or another session)."""
        root = os.path.join(g.scratch, name)
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        if runtime_only:
            return {"XDG_RUNTIME_DIR": runtime}
        home = os.path.join(root, "home")
        os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
        return {"HOME": home, "XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": os.path.join(home, "data"),
                "QH_REGISTRY_ROOT": os.path.join(home, "registry"), "QH_WINE_SHARED": second_wine}

    def run(package, log, extra=None, wait=True):
        env = installer_env(g, stats, package)
        env.update(extra or {})
        args = ["/S", "/LOG=" + g.native_path(os.path.join(g.scratch, log)), "/D=" + g.native_path(parent)]
        process = g.launch("InstallPageTest", env, args=args)
        return process.wait(SILENT_LIMIT[g.target]) if wait else process

    try:
        assert run(package_a, "a.log") == 0
        tree_a = product_tree(parent)
        marker = os.path.join(g.scratch, "paused-swapping")
        first = run(package_b, "b.log", {"QH_TEST_PAUSE_AT": "swapping",
                                         "QH_TEST_PAUSE_FILE": g.native_path(marker)}, wait=False)
        wait_for(lambda: os.path.exists(marker), SILENT_LIMIT[g.target], "the first run to reach its swap")
        held = product_tree(parent)

        assert run(package_a, "second.log", profile("second")) == 4
        assert_in_order(log_lines(os.path.join(g.scratch, "second.log")), [
            "another installer is installing into ",
            "end: another installer is installing into the folder, exit code 4"])
        assert product_tree(parent) == held
        if g.target == "linux":
            # Windows keeps one instance per session with a named mutex, which this start would meet.
            assert run(package_a, "again.log", profile("again", runtime_only=True)) == 4
            lines = log_lines(os.path.join(g.scratch, "again.log"))
            assert any("belongs to a run still installing into" in line for line in lines), lines
            assert product_tree(parent) == held
        assert first.alive()

        first.end()
        assert run(missing, "after.log") == 1
        assert product_tree(parent) == tree_a
        assert any(line.startswith("interrupted run: undone") for line in log_lines(os.path.join(g.scratch, "after.log")))
    finally:
        if g.target == "win64" and os.path.isdir(os.path.join(second_wine, "prefix")):
            subprocess.run(["/usr/lib/wine/wineserver", "-k"],
                           env=dict(os.environ, WINEPREFIX=os.path.join(second_wine, "prefix")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            shutil.rmtree(second_wine, ignore_errors=True)
