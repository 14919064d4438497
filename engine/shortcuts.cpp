#include "engine/shortcuts.h"

#include "app/product_profile.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/known_folders.h"
#include "sys/registry.h"
#include "sys/shell_link.h"

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

WString ShellFolder(const char* valueName, KnownFolder fallback) {
  WString folder = AnsiToWide(ReadRegistryString(RegistryHive::kCurrentUser, kShellFoldersKey, valueName));
  return folder.empty() ? QueryKnownFolder(fallback) : folder;
}

}  // namespace

WString GetUserDesktopFolder() { return ShellFolder("Desktop", KnownFolder::kDesktop); }

WString GetUserProgramsFolder() { return ShellFolder("Programs", KnownFolder::kStartMenu); }

void CreateShellLink(const WString& target, const WString& linkPath, const StepLog& log) {
  size_t cut = target.find_last_of(u"\\/");
  WString workingFolder = cut == WString::npos ? WString() : target.substr(0, cut);
  WriteShellLink(linkPath, target, workingFolder);
  LogStep(log, "shortcut " + Utf16ToUtf8(linkPath) + " -> " + Utf16ToUtf8(target));
}

void CreateShortcuts(const InstallContext& context, const StepLog& log) {
  const WString program = context.installDir + MainExeFor(context.osBits);
  const WString uninstaller = FormatString(u"%suninst.exe", context.installDir.c_str());

  const WString menuFolder = FormatString(u"%s\\%s\\", GetUserProgramsFolder().c_str(), kDisplayName);
  const WString desktopLink = FormatString(u"%s\\%s.lnk", GetUserDesktopFolder().c_str(), kDisplayName);
  const WString menuLink =
      FormatString(u"%s\\%s\\%s.lnk", GetUserProgramsFolder().c_str(), kDisplayName, kDisplayName);
  const WString uninstallLink =
      FormatString(u"%s\\%s\\卸载.lnk", GetUserProgramsFolder().c_str(), kDisplayName);

  CreateFolder(menuFolder);

  const WString commonDesktop = GetCommonDesktopFolder();
  if (!commonDesktop.empty()) {
    const WString shared = FormatString(u"%s\\常用软件\\", commonDesktop.c_str());
    if (IsFolder(shared))
      CreateShellLink(program, FormatString(u"%s%s.lnk", shared.c_str(), kDisplayName), log);
  }
  CreateShellLink(program, desktopLink, log);
  CreateShellLink(program, menuLink, log);
  CreateShellLink(uninstaller, uninstallLink, log);
}
