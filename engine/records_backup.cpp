/*
 * Captures a registry key's listed values and one ini file before they are overwritten, and puts
 * them back on request. Take reads the current state into a RecordsBackup, Serialise turns that
 * into lines of text, and Parse rebuilds the same fields so that Restore can run from stored text.
 * Restore relies on the presence flags to choose between writing old bytes and deleting.
 */
#include "engine/records_backup.h"

#include <sstream>

#include "engine/install_journal.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/registry.h"

namespace {

constexpr size_t kMaxIniSize = 1 << 20;

}  // namespace

const char* const kUninstallValueNames[5] = {"DisplayName", "UninstallString", "DisplayIcon",
                                             "DisplayVersion", "Publisher"};

RecordsBackup RecordsBackup::Take(const std::string& uninstallKey, const WString& iniPath) {
  RecordsBackup backup;
  backup.uninstallKey = uninstallKey;
  backup.iniPath = iniPath;
  RegistryRoot user(RegistryHive::kCurrentUser);
  for (const char* name : kUninstallValueNames) {
    Value value;
    value.name = name;
    value.present = user.ReadRaw(uninstallKey, name, value.type, value.bytes);
    backup.values.push_back(value);
  }
  // A missing key leaves the type alone; a missing value in an existing key sets it to 0.
  std::string text;
  uint32_t type = ~uint32_t{0};
  user.ReadValue(uninstallKey, kUninstallValueNames[0], text, type);
  backup.keyExisted = type != ~uint32_t{0};
  backup.iniExisted = ReadSmallFile(iniPath, backup.iniBytes, kMaxIniSize);
  return backup;
}

bool RecordsBackup::Restore() const {
  RegistryRoot user(RegistryHive::kCurrentUser);
  bool ok = true;
  // Removing the whole key also removes its values, so the list is not walked in this case.
  if (!keyExisted) {
    ok = user.DeleteTree(uninstallKey);
  } else {
    // The call stands before `&& ok`, so one failed value does not short-circuit the rest; the
    // failure still shows in the result.
    for (const Value& value : values)
      ok = (value.present ? user.WriteRaw(uninstallKey, value.name, value.type, value.bytes)
                          : user.DeleteValue(uninstallKey, value.name)) && ok;
  }
  if (iniExisted) {
    ok = WriteFileDurably(iniPath, iniBytes) && ok;
  } else if (PathExists(iniPath)) {
    ok = DeleteFilePath(iniPath) && ok;
  }
  return ok;
}

std::string RecordsBackup::Serialise() const {
  // Names, paths and bytes go out as hex, so a space or line feed inside them cannot split a field
  // or a line. A present value "A" of type 1 starts "value 41 1 1 ".
  std::string text = "key " + HexOf(uninstallKey) + (keyExisted ? " 1" : " 0") + "\n";
  for (const Value& value : values)
    text += "value " + HexOf(value.name) + (value.present ? " 1 " : " 0 ") +
            std::to_string(value.type) + " " + HexOf(value.bytes) + "\n";
  text += "ini " + HexOf(Utf16ToUtf8(iniPath)) + (iniExisted ? " 1 " : " 0 ") + HexOf(iniBytes) + "\n";
  return text;
}

// `backup` is reset and then filled line by line, so after a false return it may hold only part of
// the text.
bool RecordsBackup::Parse(const std::string& text, RecordsBackup& backup) {
  backup = RecordsBackup();
  std::istringstream in(text);
  std::string line;
  bool keySeen = false, iniSeen = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag, first, flag, rest;
    fields >> tag >> first >> flag;
    std::string decoded;
    if (!BytesOfHex(first, decoded) || (flag != "0" && flag != "1")) return false;
    if (tag == "key") {
      backup.uninstallKey = decoded;
      backup.keyExisted = flag == "1";
      // An empty key name counts as not seen, which makes the final check fail.
      keySeen = !decoded.empty();
    } else if (tag == "value") {
      Value value;
      value.name = decoded;
      value.present = flag == "1";
      std::string hex;
      if (!(fields >> value.type)) return false;
      fields >> hex;  // empty for a value without bytes
      if (!BytesOfHex(hex, value.bytes)) return false;
      backup.values.push_back(value);
    } else if (tag == "ini") {
      backup.iniPath = Utf8ToUtf16(decoded);
      backup.iniExisted = flag == "1";
      std::string hex;
      fields >> hex;
      if (!BytesOfHex(hex, backup.iniBytes)) return false;
      iniSeen = !decoded.empty();
    } else {
      return false;
    }
    // A field left over after the expected ones rejects the whole text.
    if (fields >> rest) return false;
  }
  return keySeen && iniSeen;
}
