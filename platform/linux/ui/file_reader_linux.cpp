// File access of the UI kit on Linux: backslashes in skin paths are separators.
#include <cstdio>

#include "ui/resource/file_reader.h"

namespace ui {

namespace {

std::string LocalPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

// Returns true with no bytes for an empty file. On failure `bytes` keeps its old content, as the
// data is swapped in only after a clean read.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(LocalPath(path).c_str(), "rb");
  if (!f) return false;
  std::string data;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) bytes.swap(data);
  return ok;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(LocalPath(path).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may reach the disk only on closing, so that result counts too. fclose stands
  // first so that it runs even after a short write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace ui
