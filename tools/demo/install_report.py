"""What a demo installation left behind, printed for the person and checked: the install folder
against the package, main.ini, the Uninstall entry in the registry store, the launchers, the
product's own record of its start and the statistics reports with their signatures.

`print_report(...)` prints every section and returns the problems found (empty: it installed).
Needs tests/gui on the module path (the wizard cases' names of the product and of report fields).
"""
import io
import os
import stat
import subprocess
import zipfile

from wizard_cases import DISPLAY_NAME, FIELDS

MAIN_EXE = "pdfdesk.exe"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QHPDFConverter"
MAIN_INI_KEYS = {"info": ["InstDt", "setup", "packdt", "bdvid"],
                 "uinfo": ["mid", "pos", "os", "ver", "app"]}


def section(title):
    print(f"\n== {title}")


def show_tree(folder):
    for root, folders, files in os.walk(folder):
        folders.sort()
        for name in sorted(folders) + sorted(files):
            path = os.path.join(root, name)
            info = os.lstat(path)
            size = "" if stat.S_ISDIR(info.st_mode) else str(info.st_size)
            print(f"  {stat.filemode(info.st_mode)} {size:>6}  {os.path.relpath(path, folder)}")


def open_package(package):
    """The package's ZIP: the file itself, or the ZIP inside its zstd frame (the demo's is small)."""
    with open(package, "rb") as f:
        framed = f.read(4) == b"\x28\xb5\x2f\xfd"
    if not framed:
        return zipfile.ZipFile(package)
    inner = subprocess.run(["zstd", "-q", "-d", "-c", package], capture_output=True, check=True)
    return zipfile.ZipFile(io.BytesIO(inner.stdout))


def check_files(folder, package):
    """Every entry of the package in place with its bytes, and the product's execute bit kept."""
    problems, entries = [], 0
    with open_package(package) as archive:
        for entry in archive.infolist():
            entries += 1
            # Either separator is a folder level, as the installer reads names.
            path = os.path.join(folder, entry.filename.replace("\\", "/"))
            if entry.is_dir():
                if not os.path.isdir(path):
                    problems.append(f"folder {entry.filename} missing")
            elif not os.path.isfile(path):
                problems.append(f"file {entry.filename} missing")
            elif open(path, "rb").read() != archive.read(entry):
                problems.append(f"file {entry.filename} differs from the package")
    if entries and len(problems) == entries:
        return ["nothing of the package was installed"]
    main = os.path.join(folder, MAIN_EXE)
    if os.path.isfile(main) and not os.access(main, os.X_OK):
        problems.append(f"{MAIN_EXE} lost its execute bit")
    return problems


def read_ini(path):
    """{section: {key: value}} of an INI file, names as written."""
    sections, current = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def unescape(text):
    """A field of the registry store's hive file: "%XX" escapes, a lone "%" for nothing."""
    if text == "%":
        return b""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "%":
            out.append(int(text[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(ord(text[i]))
            i += 1
    return bytes(out)


def read_hive_key(hive, key):
    """The values of `key` in a hive file of the registry store: {name: text}; text values are
    stored in code page 936."""
    values, inside = {}, False
    if not os.path.isfile(hive):
        return values
    for line in open(hive, encoding="ascii", errors="replace"):
        fields = line.split()
        if fields[:1] == ["K"]:
            inside = unescape(fields[1]).decode("gbk", "replace").lower() == key.lower()
        elif fields[:1] == ["V"] and inside and len(fields) == 4:
            data = unescape(fields[3])
            values[unescape(fields[1]).decode("gbk", "replace")] = \
                data.split(b"\0")[0].decode("gbk", "replace") if fields[2] in ("1", "2") else data.hex()
    return values


def launchers(home):
    found = []
    for root, _, files in os.walk(home):
        found += [os.path.join(root, f) for f in sorted(files) if f.endswith(".desktop")]
    return sorted(found)


def themed_icon(data_home, name):
    """The PNG file an icon theme lookup finds for `name` in the user's hicolor theme (the
    biggest size), if it is one."""
    theme = os.path.join(data_home, "icons", "hicolor")
    sizes = sorted((int(d.split("x")[0]), d) for d in (os.listdir(theme) if os.path.isdir(theme) else [])
                   if d.count("x") == 1 and d.split("x")[0].isdigit())
    for _, size in reversed(sizes):
        path = os.path.join(theme, size, "apps", name + ".png")
        if os.path.isfile(path) and open(path, "rb").read(8) == b"\x89PNG\r\n\x1a\n":
            return path
    return None


def print_report(install_dir, home, registry_root, record, package, reports):
    """`reports`: the recorder's reports in order as (event, whether its signature is right)."""
    problems = []

    section(f"install folder {install_dir}")
    if os.path.isdir(install_dir):
        show_tree(install_dir)
        problems += check_files(install_dir, package)
    else:
        print("  (not there)")
        problems.append("no install folder")

    ini = os.path.join(install_dir, "main.ini")
    section("main.ini")
    if os.path.isfile(ini):
        print(open(ini, encoding="utf-8", errors="replace").read().rstrip())
        values = read_ini(ini)
        missing = [f"{s}/{k}" for s, keys in MAIN_INI_KEYS.items() for k in keys
                   if k not in values.get(s, {})]
        if missing:
            problems.append("main.ini lacks " + ", ".join(missing))
    else:
        print("  (not there)")
        problems.append("no main.ini")

    hive = os.path.join(registry_root, "hkcu.reg")
    section(f"Uninstall entry (HKEY_CURRENT_USER\\{UNINSTALL_KEY}, in {hive})")
    entry = read_hive_key(hive, UNINSTALL_KEY)
    for name, value in entry.items():
        print(f"  {name} = {value}")
    if entry.get("DisplayName") != DISPLAY_NAME:
        problems.append("no Uninstall entry named " + DISPLAY_NAME)
    elif not entry.get("DisplayIcon", "").endswith(os.path.join(install_dir, MAIN_EXE)):
        problems.append("the Uninstall entry's icon is not the installed " + MAIN_EXE)

    section("shortcuts (desktop launchers)")
    found = launchers(home)
    target = os.path.join(install_dir, MAIN_EXE)
    for launcher in found:
        print(f"  {os.path.relpath(launcher, home)}:")
        for line in open(launcher, encoding="utf-8", errors="replace"):
            print("    " + line.rstrip())
    to_product = [f for f in found
                  if f"Exec=\"{target}\"" in open(f, encoding="utf-8", errors="replace").read()]
    if len(to_product) < 2:
        problems.append(f"expected a desktop and a menu launcher of {MAIN_EXE}, found {len(to_product)}")
    icons = {line.strip()[5:] for f in found for line in open(f, encoding="utf-8", errors="replace")
             if line.startswith("Icon=")}
    for name in sorted(icons):
        path = themed_icon(os.path.join(home, "data"), name)
        print(f"  Icon={name}: " + (os.path.relpath(path, home) if path else "not in the icon theme"))
        if not path:
            problems.append(f"the launchers' icon {name} is not in the user's icon theme")
    if not icons:
        problems.append("the launchers name no icon")

    section(f"the product's record of its start ({record})")
    started = open(record, encoding="utf-8", errors="replace").read() if os.path.isfile(record) else ""
    print("  " + (started.strip() or "(nothing: it did not start)"))
    if not started.strip():
        problems.append(f"{MAIN_EXE} did not start")

    section("statistics reports the collector stored (its check of each signature)")
    for event, signed in reports:
        mark = "signature ok" if signed else "BAD SIGNATURE"
        print(f"  {event.get('node', '?'):8} fathernode={event.get('fathernode', '?'):8} "
              f"pos={event.get('pos', '?')} appver={event.get('appver', '?')} {mark}")
        if not signed:
            problems.append(f"bad signature on \"{event.get('node')}\"")
        if list(event) != FIELDS:
            problems.append(f"report \"{event.get('node')}\" has fields {list(event)}")
    if not any(e.get("node") == "succeed" and e.get("fathernode") == "install" for e, _ in reports):
        problems.append("no \"succeed\" report")
    return problems
