/*
 * Builds the link paths from the user's shell folders and the product's name, then writes the
 * links one by one. The menu folder and the icon are prepared first, because the links depend on
 * both. A link that fails is logged and counted but does not stop the others.
 */
#include "engine/shortcuts.h"

#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/known_folders.h"
#include "sys/registry.h"
#include "sys/shell_link.h"

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The registry value wins; a missing or empty one falls back to the known folder.
WString ShellFolder(const char* valueName, KnownFolder fallback) {
  WString folder = AnsiToWide(ReadRegistryString(RegistryHive::kCurrentUser, kShellFoldersKey, valueName));
  return folder.empty() ? QueryKnownFolder(fallback) : folder;
}

}  // namespace

WString GetUserDesktopFolder() { return ShellFolder("Desktop", KnownFolder::kDesktop); }

WString GetUserProgramsFolder() { return ShellFolder("Programs", KnownFolder::kStartMenu); }

bool CreateShellLink(const WString& target, const WString& linkPath, const WString& icon,
                     const StepLog& log) {
  // For C:\App\app.exe the working folder is C:\App; a target without a separator gets an empty
  // one.
  size_t cut = target.find_last_of(u"\\/");
  WString workingFolder = cut == WString::npos ? WString() : target.substr(0, cut);
  WString written;
  const bool ok = WriteShellLink(linkPath, target, workingFolder, icon, written);
  LogStep(log, "shortcut " + Utf16ToUtf8(written) + " -> " + Utf16ToUtf8(target) + ": " +
                   Outcome(ok));
  return ok;
}

int CreateShortcuts(const InstallContext& context, const ProductSettings& product,
                    const StepLog& log) {
  const WString program = context.installDir + product.MainExeFor(context.osBits);
  // Points into product.displayName, so the product must stay unchanged while the paths are built.
  const char16_t* const name = product.displayName.c_str();
  // No separator is put in between, so installDir has to end with one.
  const WString uninstaller = FormatString(u"%suninst.exe", context.installDir.c_str());

  const WString menuFolder = FormatString(u"%s\\%s\\", GetUserProgramsFolder().c_str(), name);
  const WString desktopLink = FormatString(u"%s\\%s.lnk", GetUserDesktopFolder().c_str(), name);
  const WString menuLink =
      FormatString(u"%s\\%s\\%s.lnk", GetUserProgramsFolder().c_str(), name, name);
  const WString uninstallLink =
      FormatString(u"%s\\%s\\卸载.lnk", GetUserProgramsFolder().c_str(), name);

  // Has to come before menuLink and uninstallLink are written, since both lie in this folder.
  CreateFolder(menuFolder);
  // The links name the icon only once it is there; a missing icon leaves them the desktop's
  // default, which is no reason to warn.
  WString iconFile;
  const bool icon = InstallLinkIcon(product.productKey, iconFile);
  // Success without a file means that no icon had to be installed, and logs nothing; a failure is
  // logged with or without a file.
  if (!icon || !iconFile.empty())
    LogStep(log, "icon " + (iconFile.empty() ? std::string("of the program") : Utf16ToUtf8(iconFile)) +
                     ": " + Outcome(icon));
  const WString iconName = icon && !iconFile.empty() ? product.productKey : WString();

  int failed = 0;
  const WString commonDesktop = GetCommonDesktopFolder();
  if (!commonDesktop.empty()) {
    // This folder is only used when it is already there; without it the link is skipped and not
    // counted as failed.
    const WString shared = FormatString(u"%s\\常用软件\\", commonDesktop.c_str());
    if (IsFolder(shared) &&
        !CreateShellLink(program, FormatString(u"%s%s.lnk", shared.c_str(), name), iconName, log))
      ++failed;
  }
  // These three are tried on every run, so with the shared link the result lies between 0 and 4.
  for (const auto& [target, link] : {std::pair{program, desktopLink}, std::pair{program, menuLink},
                                     std::pair{uninstaller, uninstallLink}})
    if (!CreateShellLink(target, link, iconName, log)) ++failed;
  return failed;
}
