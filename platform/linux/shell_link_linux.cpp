// Shortcuts on Linux are desktop launchers (freedesktop Desktop Entry files) named like the
// Windows link with ".desktop" in place of ".lnk"; their icon is the program's own, in the user's
// hicolor icon theme.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/linux/native_path.h"
#include "platform/linux/xdg_folders.h"
#include "sys/environment.h"
#include "sys/icon_image.h"
#include "sys/resource.h"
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

// Creates `file` whole with `text` and `mode`, or leaves nothing of it.
bool WriteNewFile(const std::string& file, const std::string& text, mode_t mode) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !ok) {
    unlink(file.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteShellLink(const WString& linkPath, const WString& target, const WString& workingFolder,
                    const WString& icon, WString& written) {
  const std::string file = LauncherPath(NativePath(linkPath));
  written = Utf8ToUtf16(file);
  unlink(file.c_str());
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(BaseName(file)) +
                     "\nExec=" + EscapeValue(ExecArgument(NativePath(target))) +
                     "\nPath=" + EscapeValue(NativePath(workingFolder)) + "\n";
  if (!icon.empty()) text += "Icon=" + EscapeValue(Utf16ToUtf8(icon)) + "\n";
  // Desktops start only launchers marked executable.
  return WriteNewFile(file, text, 0755);
}

bool InstallLinkIcon(const WString& name, WString& written) {
  written.clear();
  constexpr int kProgramIcon = 108;
  std::string_view ico, png;
  int side = 0;
  const std::string data = XdgDataHome();
  if (data.empty() || name.empty() || !ViewResource("ICON", kProgramIcon, ico) ||
      !LargestPngOfIcon(ico, png, side))
    return false;
  const std::string size = std::to_string(side) + "x" + std::to_string(side);
  const std::string folder = data + "/icons/hicolor/" + size + "/apps";
  const std::string file = folder + "/" + NativePath(name) + ".png";
  written = Utf8ToUtf16(file);
  // Written beside and renamed over, so that a desktop never reads half an icon.
  const std::string part = file + ".part-" + std::to_string(getpid());
  unlink(part.c_str());
  if (!CreateFolder(Utf8ToUtf16(folder)) || !WriteNewFile(part, std::string(png), 0644)) return false;
  if (rename(part.c_str(), file.c_str()) != 0) {
    unlink(part.c_str());
    return false;
  }
  return true;
}
