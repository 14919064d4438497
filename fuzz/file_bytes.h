#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "sys/open_file.h"
#include "sys/text.h"

// Whole-file helpers of the fuzz targets, which write their inputs as a download would.
inline bool AppendBytes(const WString& path, const uint8_t* bytes, size_t size) {
  std::FILE* file = OpenFile(path, "ab");
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The file's bytes, or "<none>" for no file.
inline std::string FileBytes(const WString& path) {
  std::string bytes;
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return "<none>";
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}
