#include "engine/installed_files.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"

const char16_t kInstalledFilesName[] = u"installed-files.txt";

namespace {

constexpr char kHeader[] = "qhinstall-files 1";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// One spelling per name: "/" between segments, no empty or "." segment, a folder's trailing "/".
WString Normalised(const WString& name, bool folder) {
  WString result, segment;
  auto flush = [&] {
    if (!segment.empty() && segment != u".") result += segment + u"/";
    segment.clear();
  };
  for (char16_t c : name) {
    if (IsSeparator(c)) flush();
    else segment += c;
  }
  flush();
  if (!folder && !result.empty()) result.pop_back();
  return result;
}

bool IsFolderName(const WString& name) { return !name.empty() && name.back() == u'/'; }

// The key under which the file system finds a normalised name, with or without its trailing "/".
WString Key(const WString& name) {
  return FileNameKey(IsFolderName(name) ? name.substr(0, name.size() - 1) : name);
}

std::string Escaped(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescaped(const std::string& text, std::string& out) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    const int high = i + 1 < text.size() ? digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

WString WithSeparator(const WString& name, char16_t separator) {
  WString out = name;
  for (char16_t& c : out)
    if (c == u'/') c = separator;
  return out;
}

}  // namespace

std::string SerialiseInstalledFiles(const std::vector<WString>& names) {
  std::string text = std::string(kHeader) + "\n";
  for (const WString& name : names) text += Escaped(Utf16ToUtf8(name)) + "\n";
  return text;
}

bool ParseInstalledFiles(const std::string& text, std::vector<WString>& names) {
  names.clear();
  if (text.compare(0, sizeof kHeader, std::string(kHeader) + "\n") != 0) return false;
  size_t start = sizeof kHeader;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // cut off: not a whole record
    std::string name;
    if (!Unescaped(text.substr(start, end - start), name)) return false;
    const WString normalised = Normalised(Utf8ToUtf16(name), IsFolderName(Utf8ToUtf16(name)));
    if (!normalised.empty()) names.push_back(normalised);
    start = end + 1;
  }
  return true;
}

bool PackagePlacedNames(const WString& archive, std::vector<WString>& names) {
  names.clear();
  PackageReader reader;
  if (reader.Open(archive) != StepError::kNone) return false;
  std::set<WString> seen;
  auto add = [&](const WString& name) {
    if (seen.insert(Key(name)).second) names.push_back(name);
  };
  for (int i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry;
    if (!reader.Entry(i, entry)) return false;
    if (entry.nameTooLong) continue;
    const WString name = Normalised(CleanEntryName(entry.name), entry.folder);
    if (name.empty()) continue;
    for (size_t cut = name.find(u'/'); cut != WString::npos && cut + 1 < name.size();
         cut = name.find(u'/', cut + 1))
      add(name.substr(0, cut + 1));
    add(name);
  }
  return true;
}

std::vector<WString> LeftoverNames(const WString& installDir, const std::vector<WString>& recorded,
                                   const std::vector<WString>& placed) {
  const char16_t separator = PathSeparator();
  std::set<WString> kept;
  for (const WString& name : placed) kept.insert(Key(Normalised(name, IsFolderName(name))));

  // Through real folders only: a link on the way means the name is not the recorded one.
  auto reachable = [&](const WString& name) {
    for (size_t cut = name.find(u'/'); cut != WString::npos && cut + 1 < name.size();
         cut = name.find(u'/', cut + 1))
      if (!IsRealFolder(installDir + WithSeparator(name.substr(0, cut), separator))) return false;
    return true;
  };
  std::vector<WString> files, folders;
  std::set<WString> removed;  // keys of what goes, to tell which folders end up empty
  for (const WString& name : recorded) {
    if (kept.count(Key(name)) || !reachable(name)) continue;
    const WString path = installDir + WithSeparator(name, separator);
    if (IsFolderName(name)) {
      folders.push_back(name);
    } else if (!IsRealFolder(path) && (PathExists(path) || GetFileSize64(path) != kNoFileSize)) {
      files.push_back(name);
      removed.insert(Key(name));
    }
  }
  std::vector<WString> result;
  for (const WString& name : files) result.push_back(WithSeparator(name, separator));
  // Deepest first, so that a folder is looked at once what it holds is decided.
  auto depth = [](const WString& name) { return std::count(name.begin(), name.end(), u'/'); };
  ptrdiff_t deepest = 0;
  for (const WString& folder : folders) deepest = std::max(deepest, depth(folder));
  for (ptrdiff_t level = deepest; level > 0; --level) {
    for (const WString& folder : folders) {
      if (depth(folder) != level) continue;
      const WString path = installDir + WithSeparator(folder, separator);
      std::vector<FolderItem> items;
      if (!IsRealFolder(path) || !ListFolder(path, items)) continue;
      const bool empty = std::all_of(items.begin(), items.end(), [&](const FolderItem& item) {
        return removed.count(Key(folder + item.name)) > 0;
      });
      if (!empty) continue;
      removed.insert(Key(folder));
      result.push_back(WithSeparator(folder, separator));
    }
  }
  return result;
}
