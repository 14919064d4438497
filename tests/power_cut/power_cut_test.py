#!/usr/bin/env python3
"""Power cuts during an upgrade: whatever moment the power goes, the next start of the installer
leaves version A or version B whole, byte for byte, with their records.

    power_cut_test.py --build build/linux [--states N] [--no-flush] [--trace-check] [--keep]

How (as root, with loop devices and FUSE):
 1. An ext4 image (a file) gets version A: mkfs, a loop device, mount, an unattended install
    (InstallPageTest /S) into it, the user's records (the registry store, main.ini, the run note)
    on the same image.
 2. A copy of that image sits behind qh_write_log_fs, a FUSE file system of this test's that logs
    every write that reaches the file and every flush (fsync) of it. A loop device on it (buffered,
    as it comes) is mounted at the same place, and the upgrade to B runs there; the log is what a
    disk received, with the barriers between.
 3. Crash states: the base image with every prefix of the writes up to each flush (a disk has
    made durable what came before a flush), and, bounded, subsets of the writes between two
    flushes (its volatile cache may have kept any of them). For each: `e2fsck -fy` replays the
    file system's journal, the image is mounted, the installer starts once more (which finishes or
    undoes a cut-off run first; its download then fails), and the install folder must hold A or B
    exactly, its records readable, no run folder left.

--no-flush runs the upgrade with the installer's flushing off (QH_TEST_NO_FLUSH), to show what the
test finds without it; the test then fails. Where loop devices or FUSE are missing, the test falls
back to a trace check (see trace_check) and says so; it never skips silently.
"""
import argparse, glob, hashlib, os, random, shutil, struct, subprocess, sys, tempfile, time, zipfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(TOP, "tests", "servers", "https_server.py")
PRODUCT = "QHPDFConverter"
IMAGE_MB = 64
RUN_LIMIT = 120  # seconds for one installer run
MOUNT_LIMIT = 20  # seconds for the FUSE file system to show its file


def deadline_wait(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            sys.exit("power cut test: timed out waiting for " + what)
        time.sleep(0.05)


# --- the product: two versions shaped like the real one -------------------------------------

def versions():
    """A and B: folders several levels deep, Chinese names, a big file, empty files, files both
    versions share unchanged, files only B has. Names map to bytes."""
    rng = random.Random(33)
    def text(n):
        return " ".join(rng.choice(["page", "转换", "font", "文档", "layout", "表格"])
                        for _ in range(n)).encode("utf-8")
    a, b = {}, {}
    for version, tree in (("A", a), ("B", b)):
        tree["pdfdesk.exe"] = rng.randbytes(400_000)
        tree["Common/核心/engine.dll"] = rng.randbytes(900_000)  # a big one
        tree["Rtf/beconv.dll"] = rng.randbytes(120_000)
        tree["lang/zh-cn/界面.txt"] = text(4000) + version.encode()
        tree["plugins/ocr/models/中文/字典.bin"] = rng.randbytes(250_000)
        for i in range(24):
            tree["res/皮肤/第%02d/icon%02d.png" % (i % 4, i)] = rng.randbytes(rng.randint(2_000, 40_000))
        tree["doc/说明.txt"] = text(800) + version.encode()
    # Unchanged from A to B: left in place by the upgrade.
    shared = {"fonts/NotoSans.ttf": rng.randbytes(300_000), "empty.dat": b"",
              "res/空/none.cfg": b""}
    a.update(shared)
    b.update(shared)
    b["新/only-b.txt"] = text(500)
    b["新/深/更深/only-b.bin"] = rng.randbytes(60_000)
    b["cache/was-empty.dat"] = rng.randbytes(5_000)
    a["cache/was-empty.dat"] = b""
    return a, b


def make_package(path, tree):
    with zipfile.ZipFile(path, "w") as z:
        for name, data in sorted(tree.items()):
            method = zipfile.ZIP_STORED if name.endswith((".png", ".bin")) else zipfile.ZIP_DEFLATED
            z.writestr(name, data, method)


def product_files(folder):
    """Relative name -> bytes of every file in the install folder, the records (main.ini, the
    record of the installed files) aside."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if relative not in ("main.ini", "installed-files.txt"):
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


# --- images, loop devices and the write log -------------------------------------------------

def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def attach(image):
    return run(["losetup", "-f", "--show", image]).stdout.decode().strip()


def detach(device):
    subprocess.run(["losetup", "-d", device], stderr=subprocess.DEVNULL)


def read_log(path):
    """The log as a list of epochs: the writes (offset, bytes) between one flush and the next."""
    epochs = [[]]
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        kind = data[at:at + 1]
        at += 1
        if kind == b"W":
            offset, length = struct.unpack_from("<QI", data, at)
            at += 12
            epochs[-1].append((offset, data[at:at + length]))
            at += length
        elif kind == b"F":
            epochs.append([])
        else:
            sys.exit("power cut test: the write log is damaged at byte %d" % (at - 1))
    return epochs


def apply_writes(image, writes):
    fd = os.open(image, os.O_WRONLY)
    try:
        for offset, data in writes:
            os.pwrite(fd, data, offset)
    finally:
        os.close(fd)


def crash_states(epochs, budget, rng):
    """(label, epoch k, writes of epoch k kept) in order of k: every prefix up to a flush (k
    whole epochs, none of the next), the end, and up to `budget` subsets of the writes of an epoch
    after the whole epochs before it, spread over the epochs that have two writes or more."""
    states = []
    subsets = {}
    candidates = [k for k, writes in enumerate(epochs) if len(writes) >= 2]
    for n in range(budget if candidates else 0):
        k = candidates[n % len(candidates)]
        count = len(epochs[k])
        if n < len(candidates):  # first round: the first half, as a queue cut short would leave
            kept = list(range(count // 2))
        else:  # then random subsets, as a cache that writes back in any order
            kept = sorted(rng.sample(range(count), rng.randint(1, count - 1)))
        subsets.setdefault(k, []).append(kept)
    for k in range(len(epochs)):
        if k == 0 or epochs[k - 1]:  # a flush with no write before it adds no state
            states.append(("after flush %d" % k if k else "before the upgrade", k, []))
        for kept in subsets.get(k, []):
            states.append(("flush %d + %d of %d writes" % (k, len(kept), len(epochs[k])), k, kept))
    states.append(("all writes", len(epochs), []))
    return states


class Machine:
    """The image mounted where the installer's run left it, and the installer's environment."""

    def __init__(self, work, build, server_dir):
        self.work = work
        self.mount = os.path.join(work, "mnt")
        self.build = build
        os.makedirs(self.mount)
        with open(os.path.join(server_dir, "state")) as state:
            self.port = dict(line.split() for line in state)["port_https"]
        self.ca = os.path.join(server_dir, "ca.pem")
        self.runs = 0

    def url(self, target):
        return "https://localhost:%s%s" % (self.port, target)

    def install_folder(self):
        return os.path.join(self.mount, "prog", PRODUCT)

    def installer(self, package_target, extra_env=None):
        """One unattended run of the installer on the mounted image; its exit code."""
        self.runs += 1
        home = os.path.join(self.mount, "home")
        runtime = os.path.join(self.work, "runtime-%d" % self.runs)
        temporary = os.path.join(self.work, "tmp")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(temporary, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
                   QH_REGISTRY_ROOT=os.path.join(self.mount, "registry"), TMPDIR=temporary,
                   QH_TEST_STATS_URL=self.url("/powercut"), QH_TEST_CA_FILE=self.ca,
                   QH_TEST_PACKAGE_URL=self.url(package_target))
        env.pop("DISPLAY", None)
        env.update(extra_env or {})
        log = os.path.join(self.work, "logs", "run-%d.log" % self.runs)
        os.makedirs(os.path.dirname(log), exist_ok=True)
        program = os.path.join(self.build, "bin", "InstallPageTest")
        process = subprocess.run([program, "/S", "/LOG=" + log, "/D=" + os.path.join(self.mount, "prog")],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 timeout=RUN_LIMIT)
        shutil.rmtree(runtime, ignore_errors=True)
        self.last_log = log
        return process.returncode

    def mount_image(self, device):
        run(["mount", "-t", "ext4", device, self.mount])

    def unmount(self):
        run(["umount", self.mount])


def verdict(machine, a, b):
    """"A" or "B" for a whole version with its records, else what is wrong."""
    folder = machine.install_folder()
    if not os.path.isdir(folder):
        return "no install folder"
    files = product_files(folder)
    version = "A" if files == a else "B" if files == b else None
    if version is None:
        def damage(tree):
            wrong = sorted(n for n in set(tree) | set(files) if tree.get(n) != files.get(n))
            empty = [n for n in wrong if files.get(n) == b"" or
                     (files.get(n) and files[n].count(0) == len(files[n]))]
            return "%d files differ (%d empty or zero-filled), e.g. %s" % (len(wrong), len(empty), wrong[:3])
        return "neither version: against A %s; against B %s" % (damage(a), damage(b))
    # The install folder's lock file stays beside it; a run folder may not.
    leftovers = [path for path in glob.glob(os.path.join(machine.mount, "prog", ".%s.qhinstall-*" % PRODUCT))
                 if not path.endswith(".qhinstall-lock")]
    if leftovers:
        return "version %s, but the run folder stays: %s" % (version, leftovers)
    with open(os.path.join(folder, "main.ini"), "rb") as f:
        ini = f.read()
    if b"[info]" not in ini or b"InstDt=" not in ini:
        return "version %s, but main.ini is damaged: %r" % (version, ini[:60])
    hives = glob.glob(os.path.join(machine.mount, "registry", "*"))
    for hive in hives:
        if hive.endswith(".lock"):
            continue
        with open(hive, "rb") as f:
            if not f.read().startswith(b"QHREG1"):
                return "version %s, but the registry store %s is damaged" % (version, hive)
    if not any(not h.endswith(".lock") for h in hives):
        return "version %s, but the registry store is missing" % version
    return version


def power_cut_replay(args, work, machine, a, b):
    base = os.path.join(work, "base.img")
    with open(base, "wb") as f:
        f.truncate(IMAGE_MB << 20)
    run(["mkfs.ext4", "-q", "-F", base])

    # Version A, installed straight onto the image.
    device = attach(base)
    try:
        machine.mount_image(device)
        try:
            os.makedirs(os.path.join(machine.mount, "home", "Desktop"))
            code = machine.installer("/package/a.zip")
            if code != 0 or product_files(machine.install_folder()) != a:
                sys.exit("power cut test: version A did not install (exit %d, log %s)" % (code, machine.last_log))
        finally:
            machine.unmount()
    finally:
        detach(device)

    # The upgrade to B, on a copy behind the write log.
    backing = os.path.join(work, "logged.img")
    shutil.copyfile(base, backing)
    fuse_mount = os.path.join(work, "fuse")
    os.makedirs(fuse_mount)
    write_log = os.path.join(work, "writes.log")
    fs = subprocess.Popen([os.path.join(args.build, "bin", "qh_write_log_fs"), backing, write_log,
                           fuse_mount, "-f", "-s"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        shown = os.path.join(fuse_mount, "disk.img")
        deadline_wait(lambda: os.path.exists(shown) or fs.poll() is not None, MOUNT_LIMIT, "the write log file system")
        if fs.poll() is not None:
            sys.exit("power cut test: qh_write_log_fs ended: " + fs.stderr.read().decode())
        device = attach(shown)
        try:
            machine.mount_image(device)
            try:
                extra = {"QH_TEST_NO_FLUSH": "1"} if args.no_flush else {}
                code = machine.installer("/package/b.zip", extra)
            finally:
                machine.unmount()
        finally:
            detach(device)
    finally:
        subprocess.run(["umount", fuse_mount], stderr=subprocess.DEVNULL)
        try:
            fs.wait(timeout=MOUNT_LIMIT)
        except subprocess.TimeoutExpired:
            fs.kill()
            fs.wait()
    if code != 0:
        sys.exit("power cut test: the upgrade to B failed (exit %d, log %s)" % (code, machine.last_log))

    epochs = read_log(write_log)
    writes = sum(len(e) for e in epochs)
    states = crash_states(epochs, args.states, random.Random(20270102))
    print("power cut test: %d writes, %d flushes; %d crash states" % (writes, len(epochs) - 1, len(states)),
          flush=True)

    prefix = os.path.join(work, "prefix.img")
    shutil.copyfile(base, prefix)
    state_image = os.path.join(work, "state.img")
    applied = 0  # epochs in `prefix`
    counts = {"A": 0, "B": 0}
    broken = []
    for label, k, kept in states:
        while applied < k:
            apply_writes(prefix, epochs[applied])
            applied += 1
        shutil.copyfile(prefix, state_image)
        if kept:
            apply_writes(state_image, [epochs[k][i] for i in kept])
        fsck = subprocess.run(["e2fsck", "-fy", state_image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if fsck.returncode >= 4:
            broken.append((label, "e2fsck left errors (%d): %s" % (fsck.returncode, fsck.stdout.decode()[-300:])))
            continue
        device = attach(state_image)
        try:
            machine.mount_image(device)
            try:
                machine.installer("/status/404")  # recovers first; then its download fails
                seen = verdict(machine, a, b)
            finally:
                machine.unmount()
        finally:
            detach(device)
        if seen in counts:
            counts[seen] += 1
        else:
            broken.append((label, seen + " (log %s)" % machine.last_log))
    print("power cut test: %d states held A whole, %d held B whole, %d held neither"
          % (counts["A"], counts["B"], len(broken)))
    for label, what in broken[:10]:
        print("  %s: %s" % (label, what))
    if counts["B"] == 0:
        sys.exit("power cut test: no state held B: the replay reached no end of the upgrade")
    return not broken


def trace_check(args, work, machine, a, b):
    """Without loop devices or FUSE: the upgrade's system calls, traced (strace), against a model
    of a file system that keeps of each file only what a flush of its volume (syncfs) forced to
    disk, and orders renames and removals after the flushes before them. A power cut then leaves
    A or B whole only if the staged files are all closed before a syncfs that comes before the
    rename that puts the journal's "committed" in place, and no backup is removed before that
    journal has been flushed (its fsync, then its folder's)."""
    print("power cut test: %s: a trace check instead of the replay"
          % ", ".join(missing_parts() or ["asked for"]))
    machine.mount = os.path.join(work, "machine")
    os.makedirs(os.path.join(machine.mount, "home", "Desktop"))
    if machine.installer("/package/a.zip") != 0 or product_files(machine.install_folder()) != a:
        sys.exit("power cut test: version A did not install (log %s)" % machine.last_log)
    trace = os.path.join(work, "upgrade.strace")
    calls = "openat,close,rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,syncfs"
    program = os.path.join(args.build, "bin", "InstallPageTest")
    wrapper = os.path.join(work, "traced-installer")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec strace -f -qq -o "%s" -e trace=%s "%s" "$@"\n' % (trace, calls, program))
    os.chmod(wrapper, 0o755)
    traced_bin = os.path.join(work, "traced", "bin")
    os.makedirs(traced_bin)
    os.symlink(wrapper, os.path.join(traced_bin, "InstallPageTest"))
    machine.build = os.path.dirname(traced_bin)
    extra = {"QH_TEST_NO_FLUSH": "1"} if args.no_flush else {}
    if machine.installer("/package/b.zip", extra) != 0 or product_files(machine.install_folder()) != b:
        sys.exit("power cut test: the upgrade to B failed (log %s)" % machine.last_log)
    staged_open, last_staged_close, commit, flushes, syncs_after, backup_removed = {}, -1, -1, [], [], -1
    with open(trace, encoding="utf-8", errors="replace") as f:
        lines = [line for line in f if "resumed>" not in line]
    for at, line in enumerate(lines):
        pid, _, call = line.partition(" ")
        call = call.strip()
        quoted = call.split('"')
        if call.startswith("openat(") and "/staging/" in call and "O_CREAT" in call and "= " in call:
            fd = call.rsplit("= ", 1)[1].split()[0]
            staged_open[(pid, fd)] = True
        elif call.startswith("close("):
            fd = call[6:].split(")")[0]
            if staged_open.pop((pid, fd), None):
                last_staged_close = at
        elif call.startswith("syncfs(") and call.endswith("= 0"):
            flushes.append(at)
        elif call.startswith(("fsync(", "fdatasync(")) and call.endswith("= 0"):
            syncs_after.append(at)
        elif call.startswith("rename") and len(quoted) > 3 and quoted[3].endswith("/journal"):
            commit = at  # the last one puts "committed" in place
        elif call.startswith("unlink") and "/backup/" in call and backup_removed < 0:
            backup_removed = at
    problems = []
    if commit < 0 or last_staged_close < 0:
        problems.append("the trace shows no staged file or no journal")
    if not any(last_staged_close < flush < commit for flush in flushes):
        problems.append("no syncfs between the last staged file's close and the committed journal: "
                        "a power cut can leave B's files empty while the journal says committed")
    if backup_removed >= 0 and not any(commit < s < backup_removed for s in syncs_after):
        problems.append("a backup is removed before the committed journal's folder is flushed")
    for problem in problems:
        print("  " + problem)
    return not problems


def missing_parts():
    missing = []
    if os.geteuid() != 0:
        missing.append("not root")
    if not os.path.exists("/dev/fuse"):
        missing.append("no /dev/fuse")
    if subprocess.run(["losetup", "-f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        missing.append("no free loop device")
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--states", type=int, default=int(os.environ.get("QH_POWER_CUT_SUBSETS", "100")),
                        help="how many subsets of the writes between flushes to try")
    parser.add_argument("--no-flush", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--trace-check", action="store_true",
                        help="the fallback's trace check even where the replay can run")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    fs_program = os.path.join(args.build, "bin", "qh_write_log_fs")
    work = tempfile.mkdtemp(prefix="qh-power-cut-", dir=args.build)
    server_dir = os.path.join(work, "server")
    run([sys.executable, SERVER, "start", server_dir])
    try:
        a, b = versions()
        os.makedirs(os.path.join(server_dir, "packages"), exist_ok=True)
        make_package(os.path.join(server_dir, "packages", "a.zip"), a)
        make_package(os.path.join(server_dir, "packages", "b.zip"), b)
        machine = Machine(work, args.build, server_dir)
        missing = missing_parts()
        if not missing and not os.path.exists(fs_program):
            sys.exit("power cut test: %s is missing: the build lacked libfuse3 (scripts/setup-deps "
                     "installs it)" % fs_program)
        traced = bool(missing) or args.trace_check
        whole = trace_check(args, work, machine, a, b) if traced else power_cut_replay(args, work, machine, a, b)
    finally:
        subprocess.run([sys.executable, SERVER, "stop", server_dir], stdout=subprocess.DEVNULL)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if not whole:
        sys.exit("power cut test: " + ("the trace breaks the model" if traced else
                                       "some crash states held neither version whole"))
    print("power cut test: " + ("the trace keeps the model's order" if traced else
                                "every crash state held A or B whole"))


if __name__ == "__main__":
    main()
