// Fuzz target: cleaning of archive entry names. The cleaned name stays inside the install folder:
// relative, without a drive prefix or a parent segment; it is what is left of the stored name after
// dropped prefixes, and cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/entry_name.h"
#include "fuzz/fuzz_check.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool HasParentSegment(const WString& name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    if (name.compare(start, i - start, u"..") == 0) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WString name = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const WString cleaned = CleanEntryName(name);
  FUZZ_CHECK(cleaned.empty() || !IsSeparator(cleaned[0]));
  FUZZ_CHECK(cleaned.size() < 2 || cleaned[1] != u':');
  FUZZ_CHECK(!HasParentSegment(cleaned));
  FUZZ_CHECK(cleaned.size() <= name.size() &&
             name.compare(name.size() - cleaned.size(), cleaned.size(), cleaned) == 0);
  FUZZ_CHECK(CleanEntryName(cleaned) == cleaned);
  return 0;
}
