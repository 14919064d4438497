// Embedded resources on Linux: resources_linux.S.in places each file between two symbols. The
// references are weak so that programs without resources still link; there LoadResource finds
// nothing.
#include <cstring>

#include "sys/resource.h"

extern "C" {
extern const char qh_resource_zip_135[] __attribute__((weak));
extern const char qh_resource_zip_135_end[] __attribute__((weak));
extern const char qh_resource_txt_132[] __attribute__((weak));
extern const char qh_resource_txt_132_end[] __attribute__((weak));
extern const char qh_resource_icon_108[] __attribute__((weak));
extern const char qh_resource_icon_108_end[] __attribute__((weak));
extern const char qh_resource_font_140[] __attribute__((weak));
extern const char qh_resource_font_140_end[] __attribute__((weak));
extern const char qh_resource_font_141[] __attribute__((weak));
extern const char qh_resource_font_141_end[] __attribute__((weak));
}

namespace {

struct Embedded {
  const char* type;
  int id;
  const char* begin;
  const char* end;
};

}  // namespace

// Matches type and id together, since the two FONT entries differ only in id. On success bytes
// points straight into the program's own image: nothing is copied or has to be freed, and no
// terminating zero may be assumed. On failure bytes keeps its old value.
bool ViewResource(const char* type, int id, std::string_view& bytes) {
  const Embedded table[] = {
      {"ZIP", 135, qh_resource_zip_135, qh_resource_zip_135_end},
      {"TXT", 132, qh_resource_txt_132, qh_resource_txt_132_end},
      {"ICON", 108, qh_resource_icon_108, qh_resource_icon_108_end},
      {"FONT", 140, qh_resource_font_140, qh_resource_font_140_end},
      {"FONT", 141, qh_resource_font_141, qh_resource_font_141_end},
  };
  for (const Embedded& e : table) {
    if (e.id != id || std::strcmp(e.type, type) != 0) continue;
    // A weak symbol that nothing defines has the address null, so an entry whose file was not
    // linked in fails here. Equal addresses pass: an empty file is found, with a view of length 0.
    if (!e.begin || !e.end || e.end < e.begin) return false;
    bytes = std::string_view(e.begin, static_cast<size_t>(e.end - e.begin));
    return true;
  }
  return false;
}
