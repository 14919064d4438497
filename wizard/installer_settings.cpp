#include "wizard/installer_settings.h"

#include "product/package_settings.h"
#include "product/product_profile.h"
#include "sys/environment.h"

namespace {

std::string& PackageUrlOverride() {
  // Built on first use, so a static initialiser in another source file can set it whatever the
  // initialisation order.
  static std::string url;
  return url;
}

// Beside the device identifier's key name: the installer's own corner of the user's data.
WString RunNoteFile() {
  const WString data = GetLocalAppDataFolder();
  // back() below needs a non-empty string. It supplies the separator, so the folder must end with
  // one.
  if (data.empty()) return WString();
  return data + u"QHSOFT" + data.back() + kProductKey + u".install-run";
}

}  // namespace

void SetInstallPackageUrl(const std::string& url) { PackageUrlOverride() = url; }

InstallSettings InstallerSettings() {
  InstallSettings settings;
  settings.packageUrl = PackageUrlOverride().empty() ? kPackageUrl : PackageUrlOverride();
  settings.packageSha256 = kPackageSha256;
  std::string reason;
  if (!ParseSigningKeys(kPackagePublicKeys, settings.packageKeys, reason)) {
    // The build checked the keys; should one still not parse, nothing may install unchecked: a
    // key no signature names refuses every package.
    settings.packageKeys.assign(1, SigningKey());
  }
  settings.product = ProductSettings{kProductKey,   kDisplayName,      kDisplayNameAnsi,
                                     kUninstallKeyRoot, kProductVersion, kPublisher,
                                     kMainExe,      kMainExeAnsi,      kMainExe64,
                                     kMainExe64Ansi};
  settings.components = ComponentProfile{kAssocToolExe,   kShellMenuDll, kShellMenuDll64,
                                         kExtraExe,       kExtraExeArgs, kRegisterDlls,
                                         kRegisterDlls64, kRegisterDllsExtra, kSdkRegistryKey, {}};
  for (const SdkPathValue* value = kSdkPathValues; value->name; ++value)
    settings.components.sdkPathValues.emplace_back(value->name, value->folder);
  settings.runNoteFile = RunNoteFile();
  return settings;
}
