/*
 * Gives the engine tests their Linux means: running programs, pinned files, small volumes,
 * redirected user folders and a reader for desktop entries. The mount helpers share one scheme:
 * the mount is made at a real path, its ID is looked up in the mount table, and the owning object
 * keeps ID and path until it detaches the mount. An empty path means that nothing is held, so
 * releasing twice does nothing, and taking a new mount first releases the old one. Helpers without
 * a counterpart here return false, an empty string or their argument unchanged.
 */
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "sys/environment.h"
#include "tests/engine/test_platform.h"

namespace {

// Undoes the Desktop Entry value escapes.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char c = value[++i];
      // An escape not listed yields the character itself, so a doubled backslash becomes one. A
      // lone backslash at the very end is kept by the other branch.
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The first Exec argument, quoted or bare, with "%%" and the quoting escapes undone.
std::string FirstExecArgument(const std::string& exec) {
  std::string out;
  if (exec.empty() || exec[0] != '"') return exec.substr(0, exec.find(' '));
  // Stops at the first quote that is not escaped. In "/a/100%%/b" %U the first percent sign is
  // skipped and the second appended, giving /a/100%/b.
  for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
    out += exec[i];
  }
  return out;
}

}  // namespace

WString ProgramSuffix() { return WString(); }

// The unnamed flag tells folders from files, a difference that symlink does not make.
bool MakeSymbolicLink(const WString& target, const WString& link, bool) {
  return symlink(Utf16ToUtf8(target).c_str(), Utf16ToUtf8(link).c_str()) == 0;
}

WString RecorderProgram() { return GetModuleFolder() + u"qh_test_recorder"; }

bool RunningProgram::Start(const WString& path, const WString& workingFolder) {
  std::string file = Utf16ToUtf8(path);
  std::error_code ec;
  std::filesystem::copy_file(Utf16ToUtf8(RecorderProgram()), file,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, so that a failed start neither runs the test program's exit
    // handlers nor writes its buffered output a second time.
    if (!workingFolder.empty() && chdir(Utf16ToUtf8(workingFolder).c_str()) != 0) _exit(127);
    execl(file.c_str(), file.c_str(), "sleep", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;
  // Stored before the wait below, so Stop can end the child even when Start gives up and returns
  // false.
  handle_ = pid;
  // Running once the copy has replaced the test program in the child.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  // Up to 500 looks 10 ms apart, about five seconds. The link holds a resolved path, so the
  // comparison needs `path` to be absolute and free of symbolic links. readlink adds no
  // terminating null, hence the explicit length.
  for (int i = 0; i < 500; ++i) {
    char target[4096];
    ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == file) return true;
    usleep(10000);
  }
  return false;
}

void RunningProgram::Stop() {
  // The guard matters beyond an unused object: kill with 0 or a negative number signals whole
  // groups of processes.
  if (handle_ <= 0) return;
  kill(static_cast<pid_t>(handle_), SIGKILL);
  // Collects the killed child, so that it does not stay behind as a zombie and is really gone when
  // Stop returns.
  waitpid(static_cast<pid_t>(handle_), nullptr, 0);
  handle_ = 0;
}

bool HeldFile::Hold(const WString&) { return false; }
void HeldFile::Release() {}

namespace {

// Mount points by mount ID, from /proc/self/mountinfo (its octal escapes undone).
std::map<long, std::string> MountPoints() {
  std::map<long, std::string> points;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    long id = 0, parent = 0;
    std::string device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    std::string unescaped;
    for (size_t i = 0; i < point.size(); ++i) {
      // The table writes a space as \040: the three digits are read as octal, giving 32, and i
      // moves past them, the loop adding the step over the backslash.
      if (point[i] == '\\' && i + 3 < point.size()) {
        unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        unescaped += point[i];
      }
    }
    points[id] = unescaped;
  }
  return points;
}

// The real path of an existing `path`; empty when it has none.
std::string RealPath(const WString& path) {
  char* real = realpath(Utf16ToUtf8(path).c_str(), nullptr);
  if (!real) return std::string();
  const std::string p = real;
  std::free(real);
  return p;
}

// The ID of the newest mount at `point` (listed last), or -1: known by it, a mount is found again
// after a folder that holds it has moved.
long NewestMountAt(const std::string& point) {
  long newest = -1;
  for (const auto& [id, at] : MountPoints())
    if (at == point) newest = id;
  return newest;
}

// Detaches the mount `id` wherever it is now, or the newest at `fallback` when it is not listed.
void DetachMount(long id, const std::string& fallback) {
  const std::map<long, std::string> points = MountPoints();
  auto found = points.find(id);
  // MNT_DETACH takes the mount out of the tree at once even while files in it are open; a plain
  // unmount would fail as busy.
  umount2(found != points.end() ? found->second.c_str() : fallback.c_str(), MNT_DETACH);
}

// Binds a file or a folder onto itself: its real path and the new mount's ID, or an empty path
// where it cannot be done.
std::pair<std::string, long> BindOntoItself(const WString& path) {
  // The mount table lists resolved paths, so the lookup by text after mounting only matches the
  // real path.
  const std::string real = RealPath(path);
  if (real.empty() || mount(real.c_str(), real.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return {std::string(), -1L};
  return {real, NewestMountAt(real)};
}

}  // namespace

// A mount point can be neither deleted nor renamed within its own mount namespace, which is what
// pins the file. Mounting takes privileges, so callers must expect false.
bool PinnedFile::Hold(const WString& path) {
  Release();
  const auto [real, id] = BindOntoItself(path);
  if (real.empty()) return false;
  handle_ = id;
  path_ = path;
  return true;
}

void PinnedFile::Release() {
  if (path_.empty()) return;
  DetachMount(static_cast<long>(handle_), Utf16ToUtf8(path_));
  handle_ = -1;
  path_.clear();
}

bool BoundFolder::Bind(const WString& folder) {
  Release();
  // On failure both members receive the values that mean nothing is bound, an empty path and -1,
  // so Release stays harmless.
  std::tie(folder_, id_) = BindOntoItself(folder);
  return !folder_.empty();
}

void BoundFolder::Release() {
  if (folder_.empty()) return;
  DetachMount(id_, folder_);
  id_ = -1;
  folder_.clear();
}

bool SmallVolume::Mount(const WString& folder, int megabytes) {
  Unmount();
  const std::string f = RealPath(folder);
  // The limit of the tmpfs: 8 megabytes become "size=8m", and writes beyond that fail for lack of
  // space.
  const std::string options = "size=" + std::to_string(megabytes) + "m";
  if (f.empty() || mount("tmpfs", f.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  id_ = NewestMountAt(f);
  folder_ = f;
  return true;
}

void SmallVolume::Unmount() {
  if (folder_.empty()) return;
  DetachMount(id_, folder_);
  id_ = -1;
  folder_.clear();
}

SmallVolume::~SmallVolume() { Unmount(); }

WString ShortcutFile(const WString& linkPath) {
  // Drops the last four characters, the length of ".lnk", which the path must therefore end with:
  // Tools\App.lnk becomes Tools/App.desktop.
  WString path = linkPath.substr(0, linkPath.size() - 4) + u".desktop";
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

void IsolateUserFolders(const WString& folder) {
  // Names are appended directly, so `folder` must end with a separator.
  const std::string root = Utf16ToUtf8(folder);
  setenv("QH_REGISTRY_ROOT", (root + "registry").c_str(), 1);
  setenv("HOME", (root + "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "home/.config").c_str(), 1);
}

bool ProvideDesktopShell() { return true; }

WString SetTemporaryRoot(const WString& folder) {
  // An unset variable is returned as an empty string, and an empty argument unsets it, so passing
  // the result back restores the earlier state.
  const char* previous = std::getenv("TMPDIR");
  WString old = previous ? Utf8ToUtf16(previous) : WString();
  if (folder.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", Utf16ToUtf8(folder).c_str(), 1);
  return old;
}

WString RegisterProbeDll() { return WString(); }

std::string MachineKey32(const std::string& key) { return key; }

LoadedLink LoadShortcut(const WString& linkPath) { return LoadShortcutFile(ShortcutFile(linkPath)); }

LoadedLink LoadShortcutFile(const WString& file) {
  const std::string path = Utf16ToUtf8(file);
  LoadedLink link;
  std::ifstream in(path);
  if (!in) return link;
  link.found = true;
  std::string line;
  while (std::getline(in, line)) {
    // The general value escapes are undone before the quoting of Exec, the reverse of the order in
    // which an entry is written. Each of the three prefixes is five characters long, and a later
    // line with the same key replaces an earlier one.
    if (line.rfind("Exec=", 0) == 0) link.target = Utf8ToUtf16(FirstExecArgument(UnescapeValue(line.substr(5))));
    if (line.rfind("Path=", 0) == 0) link.workingFolder = Utf8ToUtf16(UnescapeValue(line.substr(5)));
    if (line.rfind("Icon=", 0) == 0) link.icon = Utf8ToUtf16(UnescapeValue(line.substr(5)));
  }
  return link;
}

WString IconThemeFile(const WString& name) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (!data || name.empty()) return WString();
  // A theme lookup takes the size folders "NxN" and, for a launcher, the biggest image.
  const std::filesystem::path theme = std::filesystem::path(data) / "icons" / "hicolor";
  std::error_code error;
  int best = 0;
  WString found;
  // With the error code, a missing theme folder gives an empty loop instead of an exception, and
  // so an empty result.
  for (const auto& folder : std::filesystem::directory_iterator(theme, error)) {
    const std::string size = folder.path().filename().string();
    const int side = std::atoi(size.c_str());
    const std::filesystem::path icon = folder.path() / "apps" / (Utf16ToUtf8(name) + ".png");
    // Writing the number back rejects names that merely start with one: "48x48@2" parses as 48 but
    // is not "48x48". "scalable" parses as 0 and never beats `best`. Keeping the maximum makes the
    // result independent of the listing order.
    if (side > best && size == std::to_string(side) + "x" + std::to_string(side) &&
        std::filesystem::is_regular_file(icon)) {
      best = side;
      found = Utf8ToUtf16(icon.string());
    }
  }
  return found;
}
