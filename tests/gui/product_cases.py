"""The second product of the GUI tests (tests/gui/gui_test.py runs it): InstallPageOther is the
installer built from tests/product/other.toml. Its window, records, launchers and events carry
that product, on Linux and under Wine.
"""
import os
import sys

from command_line_cases import assert_in_order, folder_and_log, log_lines
from wizard_cases import EXIT_LIMIT, WELCOME, Stats, installer_env, serve_package

# tests/product/other.toml
TITLE = "晨星笔记 -安装程序"
NAME = "晨星笔记"
FOLDER = "ChenxingNotes"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + FOLDER
MAIN_64 = "notes64.exe"
FILES = {"notes.exe": "32-bit program\n" * 40, "notes64.exe": "64-bit program\n" * 40,
         "文档/说明.txt": "晨星 readme\n" * 40}


def case_other_product(g):
    """"立即安装" in InstallPageOther: the window is titled with the other name, the package goes
    into its product folder, the Uninstall entry, the launchers and the start are the other
    product's (its 64-bit program: both systems here are 64-bit), nothing is registered and every
    report carries its app id."""
    stats = Stats(g, "other-product")
    parent, log, args = folder_and_log(g)
    env = installer_env(g, stats, serve_package(g, "other-product", FILES))
    process = g.launch("InstallPageOther", env, args=args)
    window = g.find_program_window(process, TITLE)
    stats.wait_node("inst")
    g.click(window, *WELCOME["installPage"])
    g.move_away()
    stats.wait_node("succeed", timeout=60)
    events = stats.events()
    assert [e["node"] for e in events] == ["inst", "install", "succeed"], events
    assert {e["appid"] for e in events} == {"notes"}, events
    for name in FILES:
        assert os.path.isfile(os.path.join(parent, FOLDER, *name.split("/"))), name
    g.key(window, "alt+F4")
    assert process.wait(EXIT_LIMIT[g.target]) == 0

    folder = g.native_path(os.path.join(parent, FOLDER)) + g.separator
    lines = log_lines(log)
    assert_in_order(lines, [
        "start: installer ", "event inst: delivered", f"install folder {folder}",
        f"registry HKCU\\{UNINSTALL_KEY} DisplayName: written",
        f"registry HKCU\\{UNINSTALL_KEY} Publisher: written", "shortcut ",
        "event succeed (after install): delivered", "end: installed, exit code 0"])
    # The program it starts is the 64-bit one (a text file here, which does not start).
    assert any(line.endswith(f"start {folder}{MAIN_64}") or line.endswith(f"started {folder}{MAIN_64}")
               for line in lines), lines
    shortcuts = [line for line in lines if line.startswith("shortcut ")]
    assert any(NAME in line and line.endswith(f"-> {folder}{MAIN_64}: written") for line in shortcuts), \
        shortcuts
    assert any(NAME in line and line.endswith(f"-> {folder}uninst.exe: written") for line in shortcuts), \
        shortcuts
    # No component of the first product: no registration, no component folder values.
    assert not [line for line in lines if line.startswith(("registration", "registry HKLM"))], lines
    if g.target == "linux":
        # The registry store holds the code page 936 texts byte for byte.
        sys.path.insert(0, os.path.join(g.root, "tools", "demo"))
        from install_report import read_hive_key
        entry = read_hive_key(os.path.join(g.scratch, "home", "registry", "hkcu.reg"), UNINSTALL_KEY)
        assert entry.get("DisplayName") == NAME and entry.get("Publisher") == "杭州晨星软件有限公司", entry
        assert entry.get("DisplayVersion") == "3.1.4.27", entry
        assert entry.get("DisplayIcon", "").endswith(os.path.join(FOLDER, MAIN_64)), entry


def cases(target):
    return [("product_other_product", case_other_product)]
