/*
 * Reads a whole file in pieces of up to 16 KB into the caller's string, which is emptied first.
 */
#include "platform/linux/whole_file.h"

#include <cerrno>
#include <cstdio>

bool ReadWholeNativeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return false;
  char buffer[16384];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool read = !std::ferror(file);
  // fclose may change errno, so the read's value is put back.
  const int error = errno;
  std::fclose(file);
  errno = error;
  return read;
}
