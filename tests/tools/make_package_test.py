"""scripts/make-package: what it refuses (naming the file), what it warns of, and what it writes.
The installed round trip is in the install tests (made_package_fixture.py makes their package).

    make_package_test.py     runs the cases
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make-package")


def make_folder(root, files):
    """`files`: relative name -> bytes, or None for a folder."""
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


# What the product file (product/product.toml) has the installer start, run and register.
PRODUCT = {"pdfdesk.exe": b"MZ program", "uninst.exe": b"MZ uninstaller", "Rtf/beconv.dll": b"MZ dll",
           "文档/说明.txt": "说明\n".encode("utf-8")}


class Refusals(unittest.TestCase):
    # Each folder is the product plus one thing the installer would refuse or misplace; the
    # refusal names it.
    CASES = [
        ("name too long", {"a/" + ("长" * 40 + "/") * 4 + "x.txt": b"x"}, "/x.txt"),
        ("device name", {"bin/aux.dll": b"x"}, "bin/aux.dll"),
        ("device name with a space", {"con .txt": b"x"}, "con .txt"),
        ("forbidden character", {"what?.txt": b"x"}, "what?.txt"),
        ("backslash", {"a\\b.txt": b"x"}, "a\\b.txt"),
        ("trailing dot", {"notes./a.txt": b"x"}, "notes."),
        ("trailing space", {"notes ": b"x"}, "notes "),
        ("names differ only in case", {"Fonts/Arial.ttf": b"1", "fonts/x.ttf": b"2"}, "Fonts"),
    ]

    def test_each_refusal_names_the_file_and_writes_nothing(self):
        for label, extra, named in self.CASES:
            with self.subTest(label), tempfile.TemporaryDirectory() as scratch:
                folder = os.path.join(scratch, "product")
                make_folder(folder, {**PRODUCT, **extra})
                out = os.path.join(scratch, "package.zst")
                result = run(folder, out)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("refused", result.stderr)
                self.assertIn(named, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_a_link_is_refused(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "product")
            make_folder(folder, PRODUCT)
            os.symlink("pdfdesk.exe", os.path.join(folder, "link.exe"))
            result = run(folder, os.path.join(scratch, "package.zst"))
            self.assertEqual(result.returncode, 1)
            self.assertIn("link.exe", result.stderr)

    def test_a_top_folder_is_refused_unless_asked_for(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "product")
            make_folder(folder, {"v1/" + name: data for name, data in PRODUCT.items()})
            out = os.path.join(scratch, "package.zst")
            result = run(folder, out)
            self.assertEqual(result.returncode, 1)
            self.assertIn("v1/", result.stderr)
            self.assertFalse(os.path.exists(out))
            result = run("--top-folder", folder, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            # Kept as asked, the programs are one folder down: not where the product file says.
            self.assertIn("warning: pdfdesk.exe is not in the folder", result.stderr)


class Written(unittest.TestCase):
    def test_each_missing_file_of_the_product_file_is_a_warning(self):
        for missing in ("pdfdesk.exe", "uninst.exe", "Rtf/beconv.dll"):
            with self.subTest(missing), tempfile.TemporaryDirectory() as scratch:
                folder = os.path.join(scratch, "product")
                make_folder(folder, {n: d for n, d in PRODUCT.items() if n != missing})
                result = run(folder, os.path.join(scratch, "package.zst"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("warning"), 1, result.stderr)
                self.assertIn("warning: %s is not in the folder" % missing, result.stderr)

    def test_both_kinds_hold_the_folder_and_print_their_pin(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "product")
            make_folder(folder, {**PRODUCT, "empty/": None, "z.txt": b"z" * 1000, "a.dll": b"d",
                                 "b/c.txt": b"c"})
            for kind in ("zstd", "zip"):
                out = os.path.join(scratch, "package." + kind)
                result = run(*(["--zip"] if kind == "zip" else []), folder, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    data = f.read()
                digest = hashlib.sha256(data).hexdigest()
                self.assertIn("-DQH_PACKAGE_SHA256=%s\n" % digest, result.stdout)
                self.assertIn("size: %d bytes" % len(data), result.stdout)
                # scripts/required-space reads both kinds, and says what the tool says.
                space = subprocess.run([sys.executable, os.path.join(os.path.dirname(TOOL),
                                        "required-space"), out], capture_output=True, text=True)
                self.assertEqual(space.returncode, 0, space.stderr)
                self.assertTrue(space.stdout.startswith('required_space = "'))
                self.assertIn(space.stdout, result.stdout)
                if kind == "zstd":
                    self.assertEqual(data[:4], b"\x28\xb5\x2f\xfd")
                    inner = os.path.join(scratch, "inner.zip")
                    subprocess.run(["zstd", "-q", "-d", "-f", out, "-o", inner], check=True)
                    self.assertIn("declared window", result.stdout)
                else:
                    self.assertEqual(data[:2], b"PK")
                    inner = out
                with zipfile.ZipFile(inner) as package:
                    infos = package.infolist()
                    names = [i.filename for i in infos]
                    # Folders first, then by type: .dll, .exe, .txt.
                    self.assertEqual(names, ["Rtf/", "b/", "empty/", "文档/", "Rtf/beconv.dll",
                                             "a.dll", "pdfdesk.exe", "uninst.exe", "b/c.txt",
                                             "z.txt", "文档/说明.txt"])
                    method = zipfile.ZIP_STORED if kind == "zstd" else zipfile.ZIP_DEFLATED
                    for info in infos:
                        if not info.is_dir():
                            self.assertEqual(info.compress_type, method, info.filename)
                    chinese = package.getinfo("文档/说明.txt")
                    self.assertTrue(chinese.flag_bits & 0x800)
                    self.assertEqual(package.read(chinese), PRODUCT["文档/说明.txt"])


class Signing(unittest.TestCase):
    # The key pair the tool makes signs the packages it writes; Debian's minisign verifies them and
    # reads the trusted comment the installer checks.
    def test_a_new_key_signs_packages_that_minisign_verifies(self):
        with tempfile.TemporaryDirectory() as scratch:
            keys = os.path.join(scratch, "keys")
            made = run("--new-key", keys, "--no-password")
            self.assertEqual(made.returncode, 0, made.stderr)
            with open(os.path.join(keys, "minisign.pub"), encoding="ascii") as f:
                public = f.read().splitlines()[1]
            with open(os.path.join(keys, "minisign.key"), encoding="ascii") as f:
                secret = f.read().splitlines()[1]
            self.assertIn("-DQH_PACKAGE_PUBLIC_KEYS=" + public, made.stdout)
            again = run("--new-key", keys, "--no-password")
            self.assertEqual(again.returncode, 1)
            self.assertIn("never overwritten", again.stderr)

            folder = os.path.join(scratch, "product")
            make_folder(folder, PRODUCT)
            for kind in ("zstd", "zip"):
                with self.subTest(kind):
                    out = os.path.join(scratch, "package." + kind)
                    extra = ["--zip"] if kind == "zip" else []
                    result = run(*extra, "--sign", os.path.join(keys, "minisign.key"),
                                 "--version", "1.25.7.0", folder, out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    for text in (made.stdout, made.stderr, result.stdout, result.stderr):
                        self.assertNotIn(secret[20:60], text)
                    checked = subprocess.run(["minisign", "-V", "-P", public, "-m", out],
                                             capture_output=True, text=True)
                    self.assertEqual(checked.returncode, 0, checked.stderr)
                    self.assertIn("Trusted comment: product:QHPDFConverter version:1.25.7.0",
                                  checked.stdout)
                    # A package made again without signing loses the old signature.
                    unsigned = run(*extra, folder, out)
                    self.assertEqual(unsigned.returncode, 0, unsigned.stderr)
                    self.assertFalse(os.path.exists(out + ".minisig"))

    def test_signing_needs_a_version_of_dotted_numbers(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "product")
            make_folder(folder, PRODUCT)
            out = os.path.join(scratch, "package.zst")
            for version in (None, "1.x", "v1", "1..2", ""):
                with self.subTest(version):
                    args = ["--sign", os.path.join(scratch, "none.key")]
                    if version is not None:
                        args += ["--version", version]
                    result = run(*args, folder, out)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
