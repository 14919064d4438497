#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ZIP archives written byte by byte, for the forms the ordinary writer does not make: entries
// whose sizes follow their data (a data descriptor), local ZIP64 fields, and central
// directories that disagree with the local headers.
struct RawZipEntry {
  std::string name;  // UTF-8
  std::string data;
  bool deflate = false;
  bool descriptor = false;  // sizes and CRC after the data, zero in the local header
  // Sizes in the local header's ZIP64 field, as streaming writers make them; the directory, which
  // is written when the sizes are known, has them in its ordinary fields.
  bool zip64 = false;
  uint32_t unixMode = 0;    // made by Unix with these mode bits; 0: made by MS-DOS
};

enum class DirectoryLie {
  kNone,
  kOmitsEntry,   // the entry has a local header but no directory record
  kChangesSize,  // the directory gives the entry one byte more
  kChangesStoredSize,  // the directory gives the entry's stored data one byte more
  kChangesName,  // the directory names the entry with its first letter changed
};

// The archive, with `lie` told about entry `liar`.
std::string RawZip(const std::vector<RawZipEntry>& entries, DirectoryLie lie = DirectoryLie::kNone,
                   size_t liar = 0);
