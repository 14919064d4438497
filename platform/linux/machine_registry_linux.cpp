// Linux has one registry view: the HKLM hive of the file-backed store.
#include "sys/machine_registry.h"
#include "sys/registry.h"

bool WriteMachineString32(const std::string& subKey, const std::string& name, const std::string& text) {
  return RegistryRoot(RegistryHive::kLocalMachine).WriteString(subKey, name, text);
}
