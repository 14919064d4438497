/*
 * Builds the install folder's path and the free-space text by plain string work; only
 * FormatFreeSpace asks the system, and it falls back to a fixed text when the query fails.
 */
#include "wizard/install_location.h"

#include "sys/disk_space.h"

const char16_t kUnknownFreeSpace[] = u"未知";

WString DefaultInstallParent(const WString& localAppData) {
  static const WString kLocal = u"Local";
  WString parent = localAppData;
  size_t at = parent.rfind(kLocal);
  if (at != WString::npos) parent.replace(at, kLocal.size(), u"Roaming");
  return parent;
}

char16_t SeparatorOf(const WString& path) {
  return !path.empty() && path[0] == u'/' ? u'/' : u'\\';
}

WString WithTrailingSeparator(const WString& folder) {
  if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) return folder;
  return folder + SeparatorOf(folder);
}

WString InstallDirIn(const WString& parent, const WString& productKey) {
  // Without its trailing separator the parent would run into the key: D:\Apps and Key would give
  // D:\AppsKey\.
  return parent + productKey + SeparatorOf(parent);
}

WString FormatByteCount(uint64_t bytes) {
  static const struct {
    uint64_t above;
    int steps;
    const char16_t* format;
  } kUnits[] = {
      {1073741824ull, 3, u"%.2f GB"},
      {1048576ull, 2, u"%.2f MB"},
      {1024ull, 1, u"%.2f KB"},
      {0, 0, u"%.2f B"},
  };
  for (const auto& unit : kUnits) {
    // An exact boundary stays in the smaller unit: 1024 bytes print as 1024.00 B, 1536 as 1.50 KB.
    // The zero entry skips the test so that 0 bytes still match.
    if (unit.above != 0 && bytes <= unit.above) continue;
    double value = static_cast<double>(bytes);
    for (int i = 0; i < unit.steps; ++i) value *= 1.0 / 1024;
    return FormatString(unit.format, static_cast<double>(static_cast<float>(value)));
  }
  return WString();  // not reached: the last unit takes every count
}

WString FormatFreeSpace(const WString& folder) {
  uint64_t available = 0;
  if (!GetFreeDiskSpace(folder, available)) return kUnknownFreeSpace;
  return FormatByteCount(available);
}

WString SpaceMessage(const WString& required, const WString& available) {
  return FormatString(u"所需空间：%s 可用空间：%s", required.c_str(), available.c_str());
}
