#include "engine/records_backup.h"

#include "engine/install_journal.h"
#include "engine/signed_release.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/registry.h"

namespace {

constexpr size_t kMaxIniSize = 1 << 20;

}  // namespace

const char* const kUninstallValueNames[6] = {"DisplayName", "UninstallString", "DisplayIcon",
                                             "DisplayVersion", "Publisher", kSignedVersionValue};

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
  if (!keyExisted) {
    ok = user.DeleteTree(uninstallKey);
  } else {
    for (const Value& value : values)
      ok = (value.present ? user.WriteRaw(uninstallKey, value.name, value.type, value.bytes)
                          : user.DeleteValue(uninstallKey, value.name)) && ok;
  }
  std::string current;
  if (iniExisted) {
    // Unchanged, it needs no rewrite, which a full disk would refuse.
    if (!ReadSmallFile(iniPath, current, kMaxIniSize) || current != iniBytes)
      ok = WriteFileDurably(iniPath, iniBytes) && ok;
  } else if (PathExists(iniPath) && !IsFolder(iniPath)) {  // a folder there is not the record's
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

// Each line: a tag, the hex of a name or path, a flag, and what the tag adds: for a value its type
// and the hex of its bytes (left out when there are none), for main.ini the hex of its bytes.
bool RecordsBackup::Parse(const std::string& text, RecordsBackup& backup) {
  backup = RecordsBackup();
  bool keySeen = false, iniSeen = false;
  for (const std::string& line : SplitByDelimiter(text, "\n")) {
    const std::vector<std::string> fields = Tokenize(line, kBlanks);
    auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    const std::string tag = field(0), flag = field(2);
    std::string decoded;
    if (!BytesOfHex(field(1), decoded) || (flag != "0" && flag != "1")) return false;
    size_t used = 3;
    if (tag == "key") {
      backup.uninstallKey = decoded;
      backup.keyExisted = flag == "1";
      keySeen = !decoded.empty();
    } else if (tag == "value") {
      Value value;
      value.name = decoded;
      value.present = flag == "1";
      if (!ParseDecimal32(field(3), value.type)) return false;
      if (!BytesOfHex(field(4), value.bytes)) return false;  // no field for a value without bytes
      backup.values.push_back(value);
      used = 5;
    } else if (tag == "ini") {
      backup.iniPath = Utf8ToUtf16(decoded);
      backup.iniExisted = flag == "1";
      if (!BytesOfHex(field(3), backup.iniBytes)) return false;
      iniSeen = !decoded.empty();
      used = 4;
    } else {
      return false;
    }
    if (fields.size() > used) return false;
  }
  return keySeen && iniSeen;
}
