/*
 * String helpers for resource paths: one closes a folder name, one brings separators and dot
 * components to a single form, one lowers ASCII letters. They work on the text alone and do not
 * touch the file system.
 */
#include "ui/resource/resource_path.h"

namespace ui {

std::string WithTrailingBackslash(const std::string& folder) {
  // An empty folder stays empty; a separator would turn a relative path into a rooted one.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + "\\";
}

std::string NormaliseResourcePath(const std::string& path) {
  std::string s;
  s.reserve(path.size());
  for (char c : path) {
    char d = c == '\\' ? '/' : c;
    if (d == '/' && !s.empty() && s.back() == '/') continue;  // doubled slash
    s += d;
  }
  std::string out;
  out.reserve(s.size());
  bool componentStart = true;
  size_t i = 0;
  while (i < s.size()) {
    if (componentStart) {
      if (s[i] == '/' && !out.empty()) {
        ++i;
        continue;
      }
      if (s.compare(i, 2, "./") == 0) {
        i += 2;
        continue;
      }
      if (s.compare(i, 3, "../") == 0) {
        i += 3;
        // Drop the component before, keeping a leading root slash.
        if (!out.empty() && out != "/") {
          // For "a/b/../c", out is "a/b/" here: the last slash goes, then everything after the
          // slash before it, leaving "a/".
          out.pop_back();
          size_t slash = out.rfind('/');
          out.erase(slash == std::string::npos ? 0 : slash + 1);
        }
        continue;
      }
    }
    out += s[i];
    componentStart = s[i] == '/';
    ++i;
  }
  return out;
}

std::string LowerAsciiBytes(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace ui
