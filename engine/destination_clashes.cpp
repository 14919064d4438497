/*
 * Finds entries with colliding destinations by reducing each name to a key and looking it up among
 * the keys added before. A clashing entry is not recorded.
 */
#include "engine/destination_clashes.h"

namespace {

std::string DestinationKey(const WString& name) {
  std::string key;
  size_t start = 0;
  // The added slash closes the last segment: Bin\.\A.dll gives bin/a.dll.
  const std::string text = Utf16ToUtf8(name) + "/";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/' && text[i] != '\\') continue;
    const std::string segment = text.substr(start, i - start);
    start = i + 1;
    if (segment.empty() || segment == ".") continue;
    if (!key.empty()) key += '/';
    key += segment;
  }
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool DestinationClashes::Add(const WString& cleanedName, bool folder) {
  const std::string key = DestinationKey(cleanedName);
  // The same folder may come twice; a file may not repeat any key.
  if (all_.count(key) && (!folder || files_.count(key))) return true;
  // A file where an entry added before needs a folder: any key below this one.
  if (!folder) {
    // With the slash, key "a" meets "a/b" but not "ab".
    auto below = all_.lower_bound(key + "/");
    if (below != all_.end() && below->compare(0, key.size() + 1, key + "/") == 0) return true;
  }
  for (size_t cut = key.find('/'); cut != std::string::npos; cut = key.find('/', cut + 1))
    if (files_.count(key.substr(0, cut))) return true;
  all_.insert(key);
  if (!folder) files_.insert(key);
  return false;
}
