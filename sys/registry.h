#pragma once
#include <cstdint>
#include <string>

// Registry access with ANSI (code page 936) key paths, value names and texts. Every operation opens
// and closes its own key. Windows uses the real registry; Linux a file-backed store with the same
// observable behaviour (see platform/linux/registry_store.h).

enum class RegistryHive { kCurrentUser, kLocalMachine };

// Registry value types as Windows numbers them.
enum RegistryType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

class RegistryRoot {
 public:
  explicit RegistryRoot(RegistryHive hive) : hive_(hive) {}

  // True if the value was read. A missing key leaves both outputs untouched; a missing value in
  // an existing key sets `type` to 0. String types fill `text` up to their first NUL; other types
  // leave it as it was.
  bool ReadValue(const std::string& subKey, const std::string& name, std::string& text,
                 uint32_t& type) const;

  // The value's type and its bytes as stored; false when the key or the value is missing.
  bool ReadRaw(const std::string& subKey, const std::string& name, uint32_t& type,
               std::string& bytes) const;

  // Stores `text` as REG_SZ including its terminating NUL, creating missing keys on the path.
  bool WriteString(const std::string& subKey, const std::string& name, const std::string& text) const;

  // Stores raw bytes of any type (for DWORD values and the like).
  bool WriteRaw(const std::string& subKey, const std::string& name, uint32_t type,
                const std::string& bytes) const;

  // Removes one value; true if it is gone afterwards (a missing key or value included).
  bool DeleteValue(const std::string& subKey, const std::string& name) const;

  // Removes a key and everything below it; true if it is gone afterwards.
  bool DeleteTree(const std::string& subKey) const;

  // Puts the key's changes on the disk now: Windows keeps them in memory for a few seconds
  // (RegFlushKey); the Linux store is on the disk after each change already. Nothing is forced
  // while the durability benchmark turns flushing off (sys/disk_flush.h).
  bool Flush(const std::string& subKey) const;

 private:
  RegistryHive hive_;
};

// The text of a string value, or empty text.
std::string ReadRegistryString(RegistryHive hive, const std::string& subKey, const std::string& name);
