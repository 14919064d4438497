// The registry through the ANSI functions, with no view flag: a 32-bit process sees the 32-bit
// view wherever Windows redirects keys.
#include <windows.h>

#include <vector>

#include "sys/disk_flush.h"
#include "sys/registry.h"

namespace {

HKEY RootKey(RegistryHive hive) {
  return hive == RegistryHive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

// Asks for the size first and then for the data; a value that grows in between makes the second
// query fail and the answer false. For a type that isn't a string, type is set and text left as it
// was.
bool RegistryRoot::ReadValue(const std::string& subKey, const std::string& name, std::string& text,
                             uint32_t& type) const {
  HKEY key;
  if (RegOpenKeyExA(RootKey(hive_), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  type = 0;
  DWORD valueType = 0, size = 0;
  LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &valueType, nullptr, &size);
  bool ok = false;
  if (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
    std::vector<char> data(size, '\0');
    DWORD got = size;
    r = RegQueryValueExA(key, name.c_str(), nullptr, &valueType,
                         reinterpret_cast<BYTE*>(data.data()), &got);
    if (r == ERROR_SUCCESS) {
      if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
        // Stored strings may or may not end in a null, so the text is cut at the first one, if
        // any: the 4 bytes of abc and a null give abc. Of a REG_MULTI_SZ only the first string is
        // kept.
        std::string raw(data.data(), got);
        text = raw.substr(0, raw.find('\0'));
      }
      type = valueType;
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

bool RegistryRoot::WriteString(const std::string& subKey, const std::string& name,
                               const std::string& text) const {
  // The registry counts the terminator in a string's size, so abc is stored as 4 bytes.
  return WriteRaw(subKey, name, REG_SZ, std::string(text) + '\0');
}

bool RegistryRoot::WriteRaw(const std::string& subKey, const std::string& name, uint32_t type,
                            const std::string& bytes) const {
  HKEY key;
  if (RegCreateKeyExA(RootKey(hive_), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// With disk flushing off this is a success that touches nothing, not even to see whether the key
// exists.
bool RegistryRoot::Flush(const std::string& subKey) const {
  if (!DiskFlushing()) return true;
  HKEY key;
  if (RegOpenKeyExA(RootKey(hive_), subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  const LONG r = RegFlushKey(key);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool RegistryRoot::DeleteTree(const std::string& subKey) const {
  // An empty name would aim at the hive's root, so it is refused; a key that is already gone
  // counts as deleted.
  if (subKey.empty()) return false;
  LONG r = RegDeleteTreeA(RootKey(hive_), subKey.c_str());
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// Unlike ReadValue this keeps the bytes whole, terminator included, in the form WriteRaw takes.
// The type and bytes are meaningful only when the answer is true.
bool RegistryRoot::ReadRaw(const std::string& subKey, const std::string& name, uint32_t& type,
                           std::string& bytes) const {
  HKEY key;
  if (RegOpenKeyExA(RootKey(hive_), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD valueType = 0, size = 0;
  LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &valueType, nullptr, &size);
  if (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
    bytes.assign(size, '\0');
    DWORD got = size;
    r = RegQueryValueExA(key, name.c_str(), nullptr, &valueType,
                         reinterpret_cast<BYTE*>(bytes.data()), &got);
    bytes.resize(got);
    type = valueType;
  }
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool RegistryRoot::DeleteValue(const std::string& subKey, const std::string& name) const {
  HKEY key;
  LONG r = RegOpenKeyExA(RootKey(hive_), subKey.c_str(), 0, KEY_SET_VALUE, &key);
  // A missing key means the value is gone already, which is what the caller asked for; a missing
  // value below is treated alike.
  if (r == ERROR_FILE_NOT_FOUND) return true;
  if (r != ERROR_SUCCESS) return false;
  r = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}
