#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "sys/registry.h"

// The Linux stand-in for the Windows registry: one file per hive holding keys and typed values.
// - Key paths and value names compare without regard to ASCII case; the first spelling is kept.
// - Writing a value creates every missing key on its path.
// - Writers lock the hive against each other and replace its file atomically, so a reader or a
//   crash never sees half a file.
// - A hive file that is not wholly understood (another format, a damaged line) is read as far as
//   it goes but never written: it stays byte for byte as it is.
// Files live in $QH_REGISTRY_ROOT when set (tests), otherwise in the user's config folder (HKCU;
// none without a home, and then nothing is stored) and /var/lib/qinghe-registry (HKLM).
namespace registry_store {

struct Value {
  std::string name;
  uint32_t type = 0;
  std::string data;
};

struct Key {
  std::string path;
  std::map<std::string, Value> values;  // by lower-cased name
};

using Hive = std::map<std::string, Key>;  // by lower-cased, normalised path

std::string HiveFile(RegistryHive hive);  // empty when the hive has no place
std::string NormalisePath(const std::string& path);
std::string LowerAscii(const std::string& text);

// Parses a hive file's text into `hive`, skipping unknown or damaged lines. True only when every
// line was understood (empty text is an empty hive); anything else must not be written back.
bool Parse(const std::string& text, Hive& hive);
std::string Serialise(const Hive& hive);

enum class ReadResult { kNoKey, kNoValue, kFound };
ReadResult Read(RegistryHive hive, const std::string& path, const std::string& name, Value& value);
bool Write(RegistryHive hive, const std::string& path, const Value& value);
bool DeleteValue(RegistryHive hive, const std::string& path, const std::string& name);
bool DeleteTree(RegistryHive hive, const std::string& path);

}  // namespace registry_store
