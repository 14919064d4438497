// Environment probes on Linux. There is no Windows version to report: the OS code is that of a
// current system (5) and the name is "linux".
#include <limits.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/own_version.h"
#include "platform/linux/xdg_folders.h"
#include "sys/environment.h"

namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminator, so the length comes from its result. A failure gives an empty
  // path.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int GetOsCode() { return 5; }

std::string GetOsName() { return "linux"; }

// Asks the kernel, not this program's own build. An unlisted machine name such as "i686", or a
// failed call, counts as 32.
int GetNativeBitness() {
  struct utsname u;
  if (uname(&u) != 0) return 32;
  std::string machine = u.machine;
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
                 machine == "s390x" || machine == "riscv64"
             ? 64
             : 32;
}

WString GetModuleFolder() {
  WString folder, name;
  SplitModulePath(Utf8ToUtf16(ExecutablePath()), folder, name);
  return folder;
}

WString GetModuleFileName() {
  WString folder, name;
  SplitModulePath(Utf8ToUtf16(ExecutablePath()), folder, name);
  return name;
}

std::string GetOwnFileVersion() { return own_version::ReadFromElf(ExecutablePath()); }

std::string FileVersionOf(const WString& path) { return own_version::ReadFromElf(Utf16ToUtf8(path)); }

WString GetLocalAppDataFolder() {
  const std::string folder = XdgDataHome();
  if (folder.empty() || !CreateFolder(Utf8ToUtf16(folder))) return WString();
  return WithTrailingSeparator(Utf8ToUtf16(folder), u'/');
}

bool CreateFolder(const WString& path) {
  // Both separators are accepted, as on Windows.
  std::string p = Utf16ToUtf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') {  // only absolute paths name a place
    KeepFileError(ENOENT);
    return false;
  }
  // Mostly the folder, or all but its last part, is there already: one call then, where making
  // each part from the root costs a lookup of the whole path per part (a swap calls this per file).
  if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) {
    for (size_t pos = 1; pos <= p.size(); ++pos) {
      if (pos != p.size() && p[pos] != '/') continue;
      std::string part = p.substr(0, pos);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return FailWithErrno();
    }
  }
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return FailWithErrno();
  if (S_ISDIR(st.st_mode)) return true;
  KeepFileError(ENOTDIR);
  return false;
}
