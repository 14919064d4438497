#!/usr/bin/env python3
"""The product file at configure time: bad files are refused with the field's name, by
scripts/product-profile and by a real configuration of the project; a second product's file
(TOML, or the same as JSON) configures a build whose generated constants are that product's."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tomllib
import zipfile

# (case, change to the product in the tree, text the error must hold)
BAD = [
    ("missing field", lambda p: p.pop("publisher"), "field `publisher`: missing"),
    ("missing table field", lambda p: p["programs"].pop("main"), "field `programs.main`: missing"),
    ("outside code page 936", lambda p: p.update(publisher="青禾 \U0001F600 公司"),
     "field `publisher`: '\U0001F600' is not in code page 936"),
    ("Korean name", lambda p: p.update(name="청화 PDF"), "field `name`:"),
    ("unknown field", lambda p: p.update(publisher_name="x"), "field `publisher_name`: not a field"),
    ("misspelt table field", lambda p: p["registration"].update(dll=[]), "field `registration.dll`"),
    ("text for a table", lambda p: p.update(programs="pdfdesk.exe"), "field `programs`: must be a table"),
    ("number for text", lambda p: p.update(required_space=73), "field `required_space`: must be a text"),
    ("empty key", lambda p: p.update(key=""), "field `key`: must not be empty"),
    ("key with a separator", lambda p: p.update(key="QH/PDF"), "field `key`: must be usable as a file name"),
    ("main outside the folder", lambda p: p["programs"].update(main="..\\pdfdesk.exe"),
     "field `programs.main`: must be a path inside the install folder"),
    ("absolute extra program", lambda p: p["programs"].update(extra="C:\\tools\\x.exe"),
     "field `programs.extra`: must be a path inside"),
    ("list item with a bar", lambda p: p["registration"].update(dlls=["a.dll|b.dll"]),
     "field `registration.dlls`: an item holds"),
    ("app id with a space", lambda p: p.update(stat_app_id="p d f"), "field `stat_app_id`: must be printable ASCII"),
    ("control character", lambda p: p.update(version="1.0\n"), "field `version`: holds a control character"),
    ("component values without a key", lambda p: p["sdk"].update(registry_key=""), "field `sdk.paths`"),
    ("component folder outside", lambda p: p["sdk"]["paths"].update(RtfPath="..\\Rtf\\"),
     "field `sdk.paths.RtfPath`: must be a path inside"),
]


def toml_text(product):
    """TOML for the product (tables of texts, lists of texts, inline tables), all texts literal
    as JSON strings, which TOML basic strings read the same way."""
    def value(v):
        if isinstance(v, dict):
            return "{ " + ", ".join(f"{k} = {value(x)}" for k, x in v.items()) + " }"
        if isinstance(v, list):
            return "[" + ", ".join(value(x) for x in v) + "]"
        return json.dumps(v, ensure_ascii=False)
    lines = [f"{k} = {value(v)}" for k, v in product.items() if not isinstance(v, dict)]
    for table, fields in product.items():
        if isinstance(fields, dict):
            lines.append(f"[{table}]")
            lines += [f"{k} = {value(v)}" for k, v in fields.items()]
    return "\n".join(lines) + "\n"


# scripts/required-space: (case, entries name -> size, expected line)
SPACES = [
    ("two megabytes exactly", {"a/b/c.bin": 2 << 20}, 'required_space = "2MB"'),
    ("a byte more takes a cluster", {"a/b/c.bin": 2 << 20, "深/一.txt": 1, "empty": 0, "d/": 0},
     'required_space = "3MB"'),
    ("clusters add up", {f"f{i}": 1 for i in range(300)}, 'required_space = "2MB"'),  # 300 x 4 KiB
    ("only empty files", {"empty": 0, "d/": 0}, 'required_space = "1MB"'),
]


def check_required_space(source, work, failures):
    for name, entries, expected in SPACES:
        package = os.path.join(work, re.sub(r"\W", "-", name) + ".zip")
        with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as z:
            for entry, size in entries.items():
                z.writestr(entry, b"x" * size)
        result = subprocess.run([sys.executable, os.path.join(source, "scripts/required-space"), package],
                                capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip() != expected:
            failures.append(f"required space of {name}: {result.stdout.strip()!r} {result.stderr.strip()!r}")
    # The line it prints is a field of the product file.
    product = tomllib.loads(expected)
    if product != {"required_space": expected.split('"')[1]}:
        failures.append(f"required-space's line is no TOML field: {product}")


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def generate(source, product_file, out):
    return subprocess.run([sys.executable, os.path.join(source, "scripts/product-profile"), product_file, out],
                          capture_output=True, text=True)


def configure(source, tree, product_file):
    return subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DQH_BUILD_TESTS=OFF",
                           f"-DQH_PRODUCT_FILE={product_file}"], capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    source, work = options.source, options.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(source, "product/product.toml"), "rb") as f:
        today = tomllib.load(f)
    failures = []

    # Every bad file is refused, names its field and writes no constants.
    for name, change, expected in BAD:
        product = json.loads(json.dumps(today))
        change(product)
        path = write(os.path.join(work, re.sub(r"\W", "-", name) + ".toml"), toml_text(product))
        out = os.path.join(work, "bad.cpp")
        result = generate(source, path, out)
        if result.returncode == 0 or expected not in result.stderr or os.path.exists(out):
            failures.append(f"{name}: status {result.returncode}, said {result.stderr.strip()!r}")
    for name, text, expected in [("not TOML", "name = \n", "cannot be read"),
                                 ("not UTF-8", "name = \"\xc7\xe0\"\n", "not UTF-8")]:
        path = os.path.join(work, re.sub(r"\W", "-", name) + ".toml")
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        result = generate(source, path, os.path.join(work, "bad.cpp"))
        if result.returncode == 0 or expected not in result.stderr:
            failures.append(f"{name}: status {result.returncode}, said {result.stderr.strip()!r}")

    # The file in the tree, rewritten as JSON, gives the same constants as the TOML.
    from_toml, from_json = os.path.join(work, "toml.cpp"), os.path.join(work, "json.cpp")
    json_file = write(os.path.join(work, "today.json"), json.dumps(today, ensure_ascii=False, indent=2))
    for path, out in [(os.path.join(source, "product/product.toml"), from_toml), (json_file, from_json)]:
        result = generate(source, path, out)
        if result.returncode != 0:
            failures.append(f"{path}: {result.stderr.strip()}")
    if not failures and open(from_toml, encoding="utf-8").read() != open(from_json, encoding="utf-8").read():
        failures.append("the JSON form of the product file gives other constants than the TOML")

    # A real configuration: a text outside code page 936 stops it with the field's name ...
    product = json.loads(json.dumps(today))
    product["programs"]["main"] = "\u0986.exe"  # a Bengali letter
    bad = write(os.path.join(work, "bad-configure.toml"), toml_text(product))
    result = configure(source, os.path.join(work, "tree-bad"), bad)
    # CMake wraps its message at a width that depends on the paths in it.
    said = " ".join(result.stderr.split())
    if result.returncode == 0 or "field `programs.main`" not in said:
        failures.append(f"configure with {bad}: status {result.returncode}, said {result.stderr[-2000:]!r}")
    # ... and a second product's file gives a build of that product.
    other = os.path.join(source, "tests/product/other.toml")
    tree = os.path.join(work, "tree-other")
    result = configure(source, tree, other)
    if result.returncode != 0:
        failures.append(f"configure with {other}: {result.stderr[-2000:]}")
    else:
        constants = open(os.path.join(tree, "product/product_constants.cpp"), encoding="utf-8").read()
        for line in ['kDisplayName[] = u"\\u6668\\u661F\\u7B14\\u8BB0";',  # 晨星笔记
                     # 杭州晨星软件有限公司 in code page 936
                     'kPublisher[] = "' + "".join(f"\\{b:03o}" for b in "杭州晨星软件有限公司".encode("gbk")) + '";',
                     'kMainExe64Ansi[] = "notes64.exe";', 'kStatAppId[] = "notes";', 'kRegisterDlls[] = u"";',
                     'kSdkRegistryKey[] = "";']:
            if line not in constants:
                failures.append(f"the other product's constants lack {line}:\n{constants}")
        # Changing the setting back reconfigures the same tree for the product in the tree.
        result = configure(source, tree, os.path.join(source, "product/product.toml"))
        constants = open(os.path.join(tree, "product/product_constants.cpp"), encoding="utf-8").read()
        if result.returncode != 0 or constants != open(from_toml, encoding="utf-8").read():
            failures.append("the tree configured back to the product in the tree has other constants")

    check_required_space(source, work, failures)
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
        print("product file checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
