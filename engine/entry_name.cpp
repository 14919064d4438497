#include "engine/entry_name.h"

#include "sys/file_system.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Drops one unsafe prefix; false when none applies.
bool DropUnsafePrefix(WString& name) {
  if (name.size() >= 2 && name[1] == u':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && IsSeparator(name[0])) {
    name.erase(0, 1);
    return true;
  }
  if (name == u".." || (name.size() >= 3 && name.compare(0, 2, u"..") == 0 && IsSeparator(name[2]))) {
    name.erase(0, 3);
    return true;
  }
  // A parent segment inside the name, or closing it: all up to and including it goes.
  for (size_t i = 0; i + 2 < name.size(); ++i) {
    if (!IsSeparator(name[i]) || name[i + 1] != u'.' || name[i + 2] != u'.') continue;
    if (i + 3 == name.size()) {
      name.clear();
      return true;
    }
    if (IsSeparator(name[i + 3])) {
      name.erase(0, i + 4);
      return true;
    }
  }
  return false;
}

}  // namespace

WString CleanEntryName(const WString& name) {
  WString cleaned = name;
  while (DropUnsafePrefix(cleaned)) {
  }
  return cleaned;
}

WString EntryPath(const WString& name) {
  WString path = CleanEntryName(name);
  const char16_t separator = PathSeparator();
  for (char16_t& c : path)
    if (IsSeparator(c)) c = separator;
  return path;
}
