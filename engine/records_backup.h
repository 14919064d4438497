#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sys/text.h"

// The Uninstall entry's values and main.ini as they were before an installation wrote them, so
// that an installation that is undone leaves them exactly as it found them.
struct RecordsBackup {
  struct Value {
    std::string name;
    bool present = false;
    uint32_t type = 0;
    std::string bytes;
  };
  std::string uninstallKey;  // under HKEY_CURRENT_USER
  bool keyExisted = false;
  std::vector<Value> values;  // every value the installation writes
  WString iniPath;
  bool iniExisted = false;
  std::string iniBytes;

  static RecordsBackup Take(const std::string& uninstallKey, const WString& iniPath);
  // Puts everything back: values that were missing are deleted again, a key that was missing is
  // removed, main.ini gets its old bytes or goes. True when all of it was restored.
  bool Restore() const;

  std::string Serialise() const;
  static bool Parse(const std::string& text, RecordsBackup& backup);
};

// The names of the Uninstall entry's values, in the order they are written; the last, the signed
// version, is written for signed packages and removed for others.
extern const char* const kUninstallValueNames[6];
