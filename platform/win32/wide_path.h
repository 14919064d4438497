#pragma once
#include "sys/text.h"

// The system's wide strings are the same UTF-16 units.
inline const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline WString FromW(const wchar_t* s) { return s ? WString(reinterpret_cast<const char16_t*>(s)) : WString(); }

// A path the file functions take at any length (pass W(SystemPath(path)): the text lives until the
// end of the call's full expression). Up to MAX_PATH less the 12 characters a folder
// needs for its own names, the path as it is; beyond, an absolute path ("X:\\...", "\\\\server\\share\\...")
// gets the extended-length prefix. With it Windows no longer turns "/" into "\\" nor drops "." and
// empty segments, so that is done here; ".." takes its segment off as Windows would.
inline WString SystemPath(const WString& path) {
  constexpr size_t kShortLimit = 248;
  auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (path.size() < kShortLimit || path.compare(0, 4, u"\\\\?\\") == 0) return path;
  const bool drive = path.size() >= 3 && path[1] == u':' && separator(path[2]);
  const bool unc = separator(path[0]) && separator(path[1]);
  if (!drive && !unc) return path;
  WString result = drive ? u"\\\\?\\" + path.substr(0, 2) : WString(u"\\\\?\\UNC");
  const size_t root = result.size();
  WString segment;
  auto flush = [&] {
    if (segment == u"..") {
      const size_t cut = result.find_last_of(u'\\');
      if (cut != WString::npos && cut >= root) result.erase(cut);
    } else if (!segment.empty() && segment != u".") {
      result += u'\\';
      result += segment;
    }
    segment.clear();
  };
  for (size_t i = drive ? 2 : 0; i < path.size(); ++i) {
    if (separator(path[i])) flush();
    else segment += path[i];
  }
  flush();
  if (separator(path.back())) result += u'\\';
  return result;
}
