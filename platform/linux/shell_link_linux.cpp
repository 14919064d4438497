// Shortcuts on Linux are desktop launchers (freedesktop Desktop Entry files) named like the
// Windows link with ".desktop" in place of ".lnk".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/native_path.h"
#include "sys/shell_link.h"

namespace {

// Value escapes of the Desktop Entry format.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// One quoted Exec argument: quoting escapes first, "%" doubled as field codes demand.
std::string ExecArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LauncherPath(const std::string& linkPath) {
  const std::string ext = ".lnk";
  if (linkPath.size() >= ext.size() && linkPath.compare(linkPath.size() - ext.size(), ext.size(), ext) == 0)
    return linkPath.substr(0, linkPath.size() - ext.size()) + ".desktop";
  return linkPath + ".desktop";
}

std::string BaseName(const std::string& launcher) {
  size_t slash = launcher.rfind('/');
  std::string name = slash == std::string::npos ? launcher : launcher.substr(slash + 1);
  return name.substr(0, name.size() - std::string(".desktop").size());
}

}  // namespace

bool WriteShellLink(const WString& linkPath, const WString& target, const WString& workingFolder) {
  const std::string file = LauncherPath(NativePath(linkPath));
  unlink(file.c_str());
  const std::string targetPath = NativePath(target);
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(BaseName(file)) +
                           "\nExec=" + EscapeValue(ExecArgument(targetPath)) +
                           "\nPath=" + EscapeValue(NativePath(workingFolder)) +
                           "\nIcon=" + EscapeValue(targetPath) + "\n";
  // Desktops start only launchers marked executable.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !ok) {
    unlink(file.c_str());
    return false;
  }
  return true;
}
