#include "engine/file_folder_clash.h"

#include <map>
#include <vector>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "sys/file_system.h"

namespace {

// What one place holds: a file, or a folder (named or needed by an entry below it).
struct Place {
  bool file = false;
  int entry = 0;  // the entry that put it there first
};

}  // namespace

bool FileMeetsFolder(const WString& archive, std::string& reason) {
  PackageReader reader;
  if (reader.Open(archive) != StepError::kNone) return false;
  const char16_t separator = PathSeparator();
  std::map<WString, Place> places;  // by the file system's key of the path
  std::vector<WString> names(static_cast<size_t>(reader.EntryCount()));
  auto clash = [&](int earlier, int later) {
    reason = "the entries " + Utf16ToUtf8(names[earlier]) + " and " + Utf16ToUtf8(names[later]) +
             " reach the same place";
    return true;
  };
  for (int i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry;
    if (!reader.Entry(i, entry) || entry.nameTooLong) continue;  // extraction reports it
    names[i] = entry.name;
    // The path as the file system sees it: no empty or "." segment.
    WString key;
    const WString path = EntryPath(entry.name) + separator;
    for (size_t start = 0, cut; (cut = path.find(separator, start)) != WString::npos; start = cut + 1) {
      const WString segment = path.substr(start, cut - start);
      if (segment.empty() || segment == u".") continue;
      if (!key.empty()) {
        // Each folder above the entry.
        const Place& above = places.emplace(FileNameKey(key), Place{false, i}).first->second;
        if (above.file) return clash(above.entry, i);
        key += separator;
      }
      key += segment;
    }
    if (key.empty()) continue;
    const bool file = !entry.folder;
    auto placed = places.emplace(FileNameKey(key), Place{file, i});
    if (placed.second) continue;
    if (placed.first->second.file != file) return clash(placed.first->second.entry, i);
  }
  return false;
}
