"""Signed packages through the wizard (tests/gui/gui_test.py runs them): InstallPageSigned is the
installer built with one minisign public key (the build tree's gui-signing/minisign.pub), on Linux
and under Wine. The driver signs with the host's minisign; a package it may not install shows the
download failure's page with "安装包已损坏，请重试" and leaves the previous install as it was.
"""
import io
import os
import random
import re
import subprocess
import sys
import zipfile

from command_line_cases import PRODUCT_FOLDER, folder_and_log
from wizard_cases import (EXIT_LIMIT, FAILED, FINISH, INSTALLED, PACKAGE_DAMAGED, SHADOW, WELCOME,
                          Stats, WizardWindow, installer_env, package_path, wait_failure_shown)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "demo"))
from install_report import UNINSTALL_KEY, unescape  # noqa: E402 (after its folder is on the path)

DAMAGED_TEXT = "安装包已损坏，请重试"
DOWNLOAD_FAILED_TEXT = "下载安装包失败，请检查网络连接后重试"
# The progress label, in content coordinates (skinview layout of page 2, without the shadow).
LABEL_AREA = (55, 300, 490, 20)
PRODUCT_KEY = "QHPDFConverter"
# Two versions, folders several levels deep with Chinese names, an empty file and a big one.
FILES = {
    "A": {"pdfdesk.exe": b"program A\n" * 200, "文档/说明.txt": "青禾 readme A\n".encode(),
          "translations/语言/简体中文/界面.qm": "界面 A\n".encode() * 50, "Common/空.ini": b"",
          "data/数据.bin": random.Random(1).randbytes(3 << 20)},
    "B": {"pdfdesk.exe": b"program B\n" * 200, "文档/说明.txt": "青禾 readme B\n".encode(),
          "translations/语言/简体中文/界面.qm": "界面 B\n".encode() * 50, "only-B.txt": b"B\n",
          "data/数据.bin": random.Random(2).randbytes(3 << 20)},
}


def zip_of(files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in files.items():
            z.writestr(name, content)
    return data.getvalue()


def minisign_key(g, name):
    """A key pair made with minisign for this case (no password): its secret key file."""
    folder = os.path.join(g.scratch, "keys")
    os.makedirs(folder, exist_ok=True)
    secret = os.path.join(folder, name + ".key")
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, name + ".pub"), "-s", secret],
                   check=True, capture_output=True, timeout=60)
    return secret


def serve_signed(g, name, package, secret, version, served_bytes=None):
    """`package` served with its signature beside it (by `secret`, for this product and
    `version`); `served_bytes` replaces the package's bytes on the server after signing."""
    path, target = package_path(g, name)
    with open(path, "wb") as f:
        f.write(package)
    subprocess.run(["minisign", "-S", "-s", secret, "-m", path, "-x", path + ".minisig",
                    "-t", f"product:{PRODUCT_KEY} version:{version}"],
                   check=True, capture_output=True, timeout=60)
    if served_bytes is not None:
        with open(path, "wb") as f:
            f.write(served_bytes)
    return target


def tree(folder):
    """Every file and folder below `folder`: {relative path: bytes, or None for a folder}."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(root, name), folder)] = None
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def uninstall_entry(g):
    """The product's Uninstall entry as the registry stores it: on Linux the key's lines of the
    registry store, under Wine the key exported by reg.exe from the case's prefix."""
    if g.target == "linux":
        hive = os.path.join(g.scratch, "home", "registry", "hkcu.reg")
        lines, inside = [], False
        for line in open(hive, encoding="ascii", errors="replace"):
            if line.startswith("K "):
                inside = line.split()[1].lower().endswith(PRODUCT_KEY.lower())
            elif inside:
                lines.append(line.rstrip("\n"))
        return "\n".join(lines)
    out = os.path.join(g.scratch, "entry.reg")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, QH_WINE_SHARED=os.path.join(g.scratch, "wine"))
    subprocess.run([os.path.join(g.root, "scripts/wine-exec"), "reg", "export", "HKCU\\" + UNINSTALL_KEY,
                    g.native_path(out), "/y"], env=env, check=True, capture_output=True, timeout=300)
    return open(out, "rb").read().decode("utf-16")


def entry_value(g, entry, name):
    """A text value of the entry that uninstall_entry gave; None when it is missing."""
    if g.target == "linux":
        fields = [line.split() for line in entry.splitlines()]
        found = [f for f in fields if f[:1] == ["V"] and len(f) == 4 and unescape(f[1]) == name.encode()]
        return unescape(found[0][3]).split(b"\0")[0].decode("gbk") if found else None
    match = re.search(r'^"%s"="(.*)"\r?$' % re.escape(name), entry, re.M)
    return match.group(1) if match else None


def left_downloads(g):
    """Download folders of the installer left anywhere in the case's folder (the Wine prefix's
    temporary folder included)."""
    return [os.path.join(root, name) for root, folders, _ in os.walk(g.scratch)
            for name in folders if name.startswith("qhinstall-download-")]


def label_differences(w, shot, texts):
    """For each text, the pixels of the progress label's area of `shot` that differ from
    skinview's page 2 with that text in the label."""
    x, y, width, height = LABEL_AREA
    differences = []
    for index, text in enumerate(texts):
        reference = w.reference("controls.xml", 2, (("progress_msg", text),))
        crops = []
        for picture in (shot, reference):
            crop = f"{shot}.label{index}-{len(crops)}.png"
            subprocess.run(["/usr/bin/convert", picture, "-background", "black", "-alpha", "remove",
                            "-crop", f"{width}x{height}+{x + SHADOW}+{y + SHADOW}", "+repage", crop],
                           check=True)
            crops.append(crop)
        differences.append(w.g.compare(*crops))
        for crop in crops:
            os.remove(crop)
    return differences


def run_wizard(g, stats, target, args):
    """InstallPageSigned for the package at `target`, "立即安装" clicked once the window is up."""
    process = g.launch("InstallPageSigned", installer_env(g, stats, target), args=args)
    w = WizardWindow(g, process)
    stats.wait_node("inst")
    w.click(WELCOME["installPage"])
    return w


def case_signed_packages(g):
    """A package signed by the build's key installs through to the finish page, its signed version
    in the Uninstall entry; then a package signed by another key (refused before it is
    downloaded), and one with a byte changed after signing, each show "安装包已损坏，请重试" where download failures show, exit 2 with the
    reason in the log, and leave the previous install and its entry byte for byte, with nothing
    of the package left."""
    vendor = os.path.join(g.build, "gui-signing", "minisign.key")
    assert os.path.isfile(vendor), "the build has no signing key (minisign missing when it was configured)"
    parent, _, _ = folder_and_log(g)

    def args_for(run):
        log = os.path.join(g.scratch, f"{run}.log")
        return log, ["/LOG=" + g.native_path(log), "/D=" + g.native_path(parent)]

    stats = Stats(g, "signed-good")
    log, args = args_for("good")
    w = run_wizard(g, stats, serve_signed(g, "signed-a", zip_of(FILES["A"]), vendor, "2.0"), args)
    w.assert_page(3, "page3-signed", timeout=90)
    stats.wait_node("succeed", timeout=30)
    w.shot("page3-signed-done")
    w.click(FINISH["closebtn"])
    assert w.process.wait(EXIT_LIMIT[g.target]) == INSTALLED
    text = open(log, encoding="utf-8").read()
    assert f"signature: valid, {PRODUCT_KEY} version 2.0" in text, text
    folder = os.path.join(parent, PRODUCT_FOLDER)
    for name, content in FILES["A"].items():
        with open(os.path.join(folder, *name.split("/")), "rb") as f:
            assert f.read() == content, name
    entry = uninstall_entry(g)
    assert entry_value(g, entry, "DisplayVersion") == "2.0", entry
    assert entry_value(g, entry, "SignedVersion") == "2.0", entry
    before = tree(parent)
    assert not left_downloads(g), left_downloads(g)

    package_b = zip_of(FILES["B"])
    flipped = bytearray(package_b)
    flipped[len(flipped) // 2] ^= 0x01
    other = minisign_key(g, "other")
    # (name, package target, the log's reason, whether the package is downloaded before it)
    cases = [
        ("another-key", serve_signed(g, "signed-other-key", package_b, other, "2.1"),
         "signature refused: the package is signed by an unknown key", False),
        ("flipped-byte", serve_signed(g, "signed-flipped", package_b, vendor, "2.1", bytes(flipped)),
         "signature refused: the package's signature does not match the package", True),
    ]
    for name, target, reason, downloaded in cases:
        stats = Stats(g, "signed-" + name)
        log, args = args_for(name)
        w = run_wizard(g, stats, target, args)
        errors = stats.wait_node("error", timeout=90)
        assert [e["fathernode"] for e in errors] == ["install"], (name, errors)
        shot = wait_failure_shown(w, f"page2-{name}")
        damaged, download_failed = label_differences(w, shot, (DAMAGED_TEXT, DOWNLOAD_FAILED_TEXT))
        assert damaged < download_failed and damaged <= 40, (name, damaged, download_failed)
        w.click(FAILED["closebtn"])
        assert w.process.wait(EXIT_LIMIT[g.target]) == PACKAGE_DAMAGED, name
        text = open(log, encoding="utf-8").read()
        assert reason in text, (name, text)
        assert ("download attempt 1: status 200" in text) == downloaded, (name, text)
        assert "succeed" not in stats.nodes(), (name, stats.nodes())
        assert tree(parent) == before, name
        assert uninstall_entry(g) == entry, name
        assert not left_downloads(g), (name, left_downloads(g))


def cases(target):
    return [("signed_packages", case_signed_packages)]
