#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/local_header.h"
#include "engine/step_result.h"
#include "sys/file_system.h"
#include "sys/text.h"

// The ZIP archive as extraction sees it: entries by index, each extracted straight to a file.
// minizip finds the entries and checks their headers. A small entry (up to kWholeEntryLimit) is
// read whole and inflated at once by libdeflate, about twice as fast as zlib's stream; a bigger
// one goes through minizip's stream in fixed-size chunks. The archive is never held in memory.
struct PackageEntry {
  WString name;             // decoded from UTF-8, uncleaned
  bool nameTooLong = false; // the stored name exceeds kMaxEntryNameLength
  bool folder = false;
  uint64_t size = 0;        // inflated size as the central directory states it
  uint32_t crc = 0;         // CRC-32 of the inflated data
  uint64_t packedSize = 0;  // size of the stored data, as the central directory states it
  uint16_t method = 0;      // 0 stored, 8 deflated
  bool encrypted = false;
  uint32_t attributes = 0;  // FileAttribute bits
  uint32_t unixMode = 0;    // permission bits when the archive was made on Unix, else 0
  FileTimes times;
};

class PackageReader {
 public:
  // The biggest entry, stored or inflated, that is read whole: two buffers of it per reader.
  static constexpr uint64_t kWholeEntryLimit = 1 << 20;

  PackageReader() = default;
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;
  ~PackageReader();

  // kArchiveNotOpened for a file that is not a readable archive, kArchiveDamaged when its
  // directory holds fewer entries than its end record claims.
  StepError Open(const WString& archivePath);
  // Opens the one entry of an archive still arriving whose local header is `header` and whose
  // data is already in the file: it is then entry 0, read and extracted as any other.
  StepError OpenArrivedEntry(const WString& archivePath, const LocalHeader& header);
  void Close();
  int EntryCount() const { return count_; }
  // The sum of the entries' inflated sizes as the central directory states them.
  uint64_t InflatedBytes() const { return inflatedBytes_; }

  // Reads entry `index` (0 .. EntryCount()-1); false when it cannot be read.
  bool Entry(int index, PackageEntry& entry);

  // Extracts entry `index` to `path`: a folder entry creates the folder; a file entry creates
  // missing parents and the file itself (replacing any old one, without sharing), writes the
  // inflated data and sets the entry's times. kNone on success, else the reason (file cannot be
  // created, write error, damaged data, wrong CRC, ...); a file that failed is removed again.
  StepError Extract(int index, const WString& path);

  // Where entry `index`'s data starts in the archive, after its local header; false when the
  // local header cannot be read or contradicts the directory (method, sizes, CRC).
  bool DataStart(int index, uint64_t& start);

 private:
  bool Seek(int index);
  bool CountEntries(uint64_t claimed);
  // With the current entry opened in minizip: reads its data whole from the archive file and
  // writes it inflated to `file`. kEntryNotOpened when the data cannot be reached this way (the
  // caller then reads through minizip).
  StepError ExtractWhole(const PackageEntry& entry, NewFile& file);
  // With the current entry opened in minizip, which holds its local header to the directory's
  // method, sizes and CRC: whether the header's name is the directory's too.
  bool LocalNameAgrees();
  // The archive file for reading entries whole, opened once.
  std::FILE* RawFile();

  // Where each entry's directory header is, so that readers taking entries out of order (one per
  // extraction thread) reach any of them without walking the directory again.
  struct Position {
    uint64_t inDirectory;
    uint64_t number;
  };

  void* zip_ = nullptr;  // unzFile
  int count_ = 0;
  uint64_t inflatedBytes_ = 0;
  int current_ = -1;
  std::vector<Position> positions_;
  // The last entry read, so that extracting it right after reading it parses its header once.
  PackageEntry entry_;
  int entryIndex_ = -1;
  std::string storedName_;  // entry_'s name as the directory stores it
  std::vector<char> chunk_;
  WString path_;
  std::FILE* raw_ = nullptr;       // the archive again, for reading entries whole
  void* decompressor_ = nullptr;   // libdeflate_decompressor
  std::vector<char> packed_;
  std::vector<char> inflated_;
  // The last DOS time converted: the C library reads the time zone file at every conversion, and
  // the entries of a package mostly share a few times.
  bool dosTimeKnown_ = false;
  std::array<unsigned, 6> dosTimeKey_{};
  int64_t dosTimeValue_ = 0;
};
