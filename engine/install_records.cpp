#include "engine/install_records.h"

#include <cstdint>
#include <string>

#include "engine/records_backup.h"
#include "engine/signed_release.h"
#include "sys/ini_file.h"
#include "sys/registry.h"

bool WriteUninstallEntry(const InstallContext& context, const ProductSettings& product,
                         const StepLog& log, const std::string& signedVersion) {
  const std::string folder = WideToAnsi(context.installDir);
  const std::string icon =
      FormatString("%s%s", folder.c_str(), product.MainExeAnsiFor(context.osBits).c_str());
  const std::string uninstall = FormatString("\"%suninst.exe\"", folder.c_str());
  const std::string key = product.UninstallKey();

  RegistryRoot user(RegistryHive::kCurrentUser);
  const std::string& version = signedVersion.empty() ? product.productVersion : signedVersion;
  const std::string texts[] = {product.displayNameAnsi, uninstall, icon, version,
                               product.publisher};
  bool all = true;
  for (size_t i = 0; i < 5; ++i) {
    const bool ok = user.WriteString(key, kUninstallValueNames[i], texts[i]);
    LogStep(log, FormatString("registry HKCU\\%s %s: %s", key.c_str(), kUninstallValueNames[i],
                              Outcome(ok)));
    all = all && ok;
  }
  if (!signedVersion.empty()) {
    const bool ok = user.WriteString(key, kSignedVersionValue, signedVersion);
    LogStep(log, FormatString("registry HKCU\\%s %s: %s", key.c_str(), kSignedVersionValue,
                              Outcome(ok)));
    all = all && ok;
  } else {
    // An unsigned package replaces whatever was signed before: the entry no longer claims that
    // version, nor bounds later signed packages by it (the backup puts it back on an undo).
    uint32_t type = 0;
    std::string bytes;
    if (user.ReadRaw(key, kSignedVersionValue, type, bytes)) {
      const bool ok = user.DeleteValue(key, kSignedVersionValue);
      LogStep(log, FormatString("registry HKCU\\%s %s: %s", key.c_str(), kSignedVersionValue,
                                ok ? "removed" : "could not be removed"));
      all = all && ok;
    }
  }
  // The entry is on the disk before the run may say it is committed.
  if (all && !user.Flush(key)) {
    LogStep(log, FormatString("registry HKCU\\%s: could not be flushed to the disk", key.c_str()));
    all = false;
  }
  return all;
}

bool WriteInstallRecord(const InstallContext& context, const StepLog& log) {
  const WString path = context.installDir + u"main.ini";
  const std::string stamp = LocalTimeStamp();
  struct Item {
    const char16_t* section;
    const char16_t* key;
    const std::string& value;
  } const items[] = {
      {u"info", u"InstDt", stamp},
      {u"info", u"setup", context.setupName},
      {u"info", u"packdt", context.fileVersion},
      {u"info", u"bdvid", context.bdvid},
      {u"uinfo", u"mid", context.deviceId},
      {u"uinfo", u"pos", context.channelPos},
      {u"uinfo", u"os", context.osVersion},
      {u"uinfo", u"ver", context.appVersion},
      {u"uinfo", u"app", context.appId},
  };
  // The time stamp is ASCII, so the code page conversion leaves it as it is.
  int failed = 0;
  // With two failures among the nine keys, the log line reads "7 keys written, 2 failed" and the
  // function returns false.
  for (const Item& item : items)
    if (!WriteIniString(item.section, item.key, AnsiToWide(item.value), path)) ++failed;
  // The values stay out of the log: one of them identifies the machine.
  LogStep(log, FormatString("file %s: %d keys written, %d failed", Utf16ToUtf8(path).c_str(),
                            static_cast<int>(sizeof items / sizeof items[0]) - failed, failed));
  return failed == 0;
}
