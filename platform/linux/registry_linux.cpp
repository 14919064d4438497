#include "platform/linux/registry_store.h"
#include "sys/registry.h"

bool RegistryRoot::ReadValue(const std::string& subKey, const std::string& name, std::string& text,
                             uint32_t& type) const {
  registry_store::Value value;
  switch (registry_store::Read(hive_, subKey, name, value)) {
    case registry_store::ReadResult::kNoKey:
      return false;
    case registry_store::ReadResult::kNoValue:
      // Type 0 marks a key that exists without this value; for kNoKey the caller's type is left
      // untouched.
      type = 0;
      return false;
    case registry_store::ReadResult::kFound:
      break;
  }
  type = value.type;
  // Cuts at the first zero, so a multi-string "one\0two\0\0" yields just "one". For other types
  // text stays unchanged though the result is true.
  if (value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz)
    text = value.data.substr(0, value.data.find('\0'));
  return true;
}

bool RegistryRoot::WriteString(const std::string& subKey, const std::string& name,
                               const std::string& text) const {
  return WriteRaw(subKey, name, kRegSz, std::string(text.c_str(), text.size()) + '\0');
}

bool RegistryRoot::WriteRaw(const std::string& subKey, const std::string& name, uint32_t type,
                            const std::string& bytes) const {
  return registry_store::Write(hive_, subKey, registry_store::Value{name, type, bytes});
}

// Each change of the store is flushed as it is saved.
bool RegistryRoot::Flush(const std::string&) const { return true; }

bool RegistryRoot::DeleteTree(const std::string& subKey) const {
  return registry_store::DeleteTree(hive_, subKey);
}

bool RegistryRoot::ReadRaw(const std::string& subKey, const std::string& name, uint32_t& type,
                           std::string& bytes) const {
  registry_store::Value value;
  if (registry_store::Read(hive_, subKey, name, value) != registry_store::ReadResult::kFound)
    return false;
  type = value.type;
  bytes = value.data;
  return true;
}

bool RegistryRoot::DeleteValue(const std::string& subKey, const std::string& name) const {
  // A value that does not exist counts as deleted: the store returns true.
  return registry_store::DeleteValue(hive_, subKey, name);
}
