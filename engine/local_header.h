#pragma once
#include <cstdint>
#include <string>

// A ZIP local file header, read ahead of the central directory while the archive still arrives.
// The fixed part is 30 bytes; the name and the extra field follow it.
struct LocalHeader {
  static constexpr size_t kFixedSize = 30;

  uint64_t offset = 0;  // of the header's signature in the archive
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  std::string name;   // as stored
  std::string extra;  // as stored

  uint64_t DataStart() const { return offset + kFixedSize + nameLength + extraLength; }
  uint64_t DataEnd() const { return DataStart() + compressedSize; }
  // The sizes follow the data (a data descriptor), so the header cannot say where the next one is.
  bool SizesFollowData() const { return (flags & 0x8) != 0; }
  bool Encrypted() const { return (flags & 0x1) != 0; }

  // The central directory of this one entry and its end record, as they would stand if the
  // archive ended right after the entry's data: what the archive reader needs to read the entry.
  std::string DirectoryOfOne() const;
};

// What the four bytes at a header position announce.
enum class ZipRecord { kLocalHeader, kCentralDirectory, kOther };
ZipRecord RecordAt(const unsigned char* bytes);

// Reads the fixed part (kFixedSize bytes at `offset`); false when it is no local header.
bool ReadLocalHeaderFixed(const unsigned char* bytes, uint64_t offset, LocalHeader& header);
// Reads the name and extra field that follow it (nameLength + extraLength bytes); the ZIP64 field
// gives the sizes where the fixed part has none. False when a size is missing.
bool ReadLocalHeaderNames(const std::string& bytes, LocalHeader& header);
