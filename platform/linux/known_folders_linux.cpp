// The XDG folders stand for the shell's: Desktop is the XDG desktop folder, the Start menu the
// XDG applications folder (its launchers make the desktop's menu). There is no all-users desktop.
#include <string>

#include "platform/linux/whole_file.h"
#include "platform/linux/xdg_folders.h"
#include "sys/known_folders.h"
#include "sys/text.h"

namespace {

std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted absolute path or one starting with "$HOME/".
std::string DesktopFolder() {
  std::string text;
  ReadWholeNativeFile(XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", text);
  for (const std::string& line : SplitByDelimiter(text, "\n")) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 6, "$HOME/") == 0) return HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return HomeFolder().empty() ? "" : HomeFolder() + "/Desktop";
}

std::string ApplicationsFolder() {
  const std::string data = XdgDataHome();
  return data.empty() ? "" : data + "/applications";
}

}  // namespace

WString QueryKnownFolder(KnownFolder folder) {
  std::string path = folder == KnownFolder::kDesktop ? DesktopFolder() : ApplicationsFolder();
  return Utf8ToUtf16(StripTrailingSlash(path));
}

WString GetCommonDesktopFolder() { return WString(); }
