// Fuzz target: the Linux registry store's hive files. What a parse understood is written and read
// again without a loss; a wholly understood file comes back as the same hive.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/linux/registry_store.h"

namespace {

bool SameHive(const registry_store::Hive& a, const registry_store::Hive& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.path != j->second.path ||
        i->second.values.size() != j->second.values.size())
      return false;
    for (auto v = i->second.values.begin(), w = j->second.values.begin(); v != i->second.values.end();
         ++v, ++w)
      if (v->first != w->first || v->second.name != w->second.name ||
          v->second.type != w->second.type || v->second.data != w->second.data)
        return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  registry_store::Hive hive;
  registry_store::Parse(text, hive);  // a partly understood file keeps what was understood
  const std::string written = registry_store::Serialise(hive);
  registry_store::Hive again;
  FUZZ_CHECK(registry_store::Parse(written, again));
  FUZZ_CHECK(SameHive(hive, again));
  FUZZ_CHECK(registry_store::Serialise(again) == written);
  // Keys and values are found under their lower-cased names whatever their spelling.
  for (const auto& [lower, key] : hive) {
    FUZZ_CHECK(lower == registry_store::LowerAscii(key.path));
    for (const auto& [lowerName, value] : key.values)
      FUZZ_CHECK(lowerName == registry_store::LowerAscii(value.name));
  }
  return 0;
}
