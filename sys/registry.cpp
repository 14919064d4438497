/*
 * Reads a string value; a missing value, a non-string type and empty text all look alike.
 */
#include "sys/registry.h"

std::string ReadRegistryString(RegistryHive hive, const std::string& subKey, const std::string& name) {
  std::string text;
  uint32_t type = 0;
  if (!RegistryRoot(hive).ReadValue(subKey, name, text, type)) return std::string();
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz ? text : std::string();
}
