#include "sys/sha256.h"

#include <cstdio>

#include "sys/open_file.h"

std::string Sha256::HexDigest() {
  unsigned char digest[32];
  if (failed_ || !Finish(digest)) {
    failed_ = true;
    return std::string();
  }
  failed_ = true;  // the computation is over
  return LowerHex(digest, sizeof digest);
}

std::string Sha256OfFile(const WString& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return std::string();
  Sha256 hash;
  char buffer[64 * 1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) hash.Update(buffer, n);
  // fread returns 0 both at the end and on an error; without this check a partly read file would
  // get a digest.
  bool readWhole = !std::ferror(file);
  std::fclose(file);
  return readWhole ? hash.HexDigest() : std::string();
}
