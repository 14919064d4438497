#include "engine/file_crc.h"

#include <zlib.h>

#include <vector>

#include "sys/file_system.h"
#include "sys/open_file.h"

bool FileHasContent(const WString& path, uint64_t size, uint32_t crc) {
  // A size from the directory entry (links and folders report none) rules most files out unread.
  if (size == 0 || GetFileSize64(path) != size) return false;
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return false;
  std::vector<unsigned char> buffer(256 * 1024);
  uLong sum = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0; total += n)
    sum = crc32(sum, buffer.data(), static_cast<uInt>(n));
  const bool whole = !std::ferror(file) && total == size;
  std::fclose(file);
  return whole && static_cast<uint32_t>(sum) == crc;
}
