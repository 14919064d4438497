#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/extract_package.h"
#include "sys/text.h"

// Where an entry lies in the archive: its local header, the start and the end of its data.
struct EntryExtent {
  uint64_t header = 0;
  uint64_t dataStart = 0;
  uint64_t dataEnd = 0;
};

// An entry the follower took from its local header while the package arrived.
struct FollowedEntry {
  EntryExtent extent;
  WString name;  // as stored
  uint64_t size = 0;
  uint32_t crc = 0;
  uint64_t packedSize = 0;
  uint16_t method = 0;
  bool folder = false;
  int64_t modification = 0;
  WString cleaned;       // its EntryPath
  bool leftOut = false;  // a file already in place in the install folder: not unpacked
};

// What the follower did, in the archive's order.
struct FollowedEntries {
  std::vector<FollowedEntry> entries;
  uint64_t headers = 0;           // local headers followed
  bool reachedDirectory = false;  // it followed them to the central directory

  int LeftInPlaceCount() const;
  int UnpackedCount() const { return static_cast<int>(entries.size()) - LeftInPlaceCount(); }
};

// The verdict on what was followed, with the whole archive at `archivePath`: every entry
// unpacked must be an entry of the central directory at the same place with the same name, size,
// CRC, stored size and method, and a directory behind headers followed to its end must list no
// entry the headers did not show (kDisagrees, `reason` says what). An archive that cannot be read
// whole, or a folder the follower wrote as a file, needs everything unpacked again (kDiscarded).
// On agreement `unpacked` flags the directory's entries already in `staging`, their attributes
// applied; an entry left in place counts only when `unchanged` says so with the directory's mode.
enum class StreamVerdict { kAgrees, kDisagrees, kDiscarded };
StreamVerdict CheckFollowedEntries(const WString& archivePath, const WString& staging,
                                   const FollowedEntries& followed, const UnchangedFile& unchanged,
                                   std::vector<bool>& unpacked, std::string& reason);
