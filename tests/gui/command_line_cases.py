"""Command-line cases of the GUI tests (tests/gui/gui_test.py runs them): the installer started
with switches, on Linux and under Wine. An unattended install (/S) against the test server shows
no window and ends with its exit code; the wizard honours /D= and /LOG=; another installer
running gives 4 to /S; a wrong switch gives 5, and the usage shows where the system shows it.
"""
import os

from gui_test import wait_for
from wizard_cases import (CUSTOM, DISPLAY_NAME, EXIT_LIMIT, GOOD_FILES, TITLE, WELCOME, Stats,
                          Wizard, installer_env, installed_files, serve_package)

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
        "event succeed (after install): delivered", "end: the wizard closed"])


def case_usage(g):
    """A wrong switch is refused with 5 (silently next to /S); the usage is shown on request:
    standard output on Linux, a message box under Windows."""
    env = {"QH_TEST_PACKAGE_URL": "https://localhost:1/none"}
    assert g.launch("InstallPageTest", env, args=["/S", "/bogus"]).wait(SILENT_LIMIT[g.target]) == 5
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
        ("command_line_usage", case_usage),
    ]
