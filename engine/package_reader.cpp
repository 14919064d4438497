#include "engine/package_reader.h"

#include <libdeflate.h>
#include <minizip/unzip.h>

#include <array>
#include <climits>
#include <ctime>
#include <vector>

#include "engine/entry_name.h"
#include "engine/zip_file.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

constexpr size_t kChunkSize = 64 * 1024;
// UTF-8 needs at most three bytes per UTF-16 unit, so a longer stored name is too long for sure.
constexpr size_t kNameBufferSize = 3 * kMaxEntryNameLength + 1;
constexpr uint16_t kExtendedTimestampTag = 0x5455;  // "UT"
constexpr unsigned kHostUnix = 3;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

libdeflate_decompressor* Decompressor(void* handle) {
  return static_cast<libdeflate_decompressor*>(handle);
}

unzFile Zip(void* handle) { return static_cast<unzFile>(handle); }

int64_t DosTimeToUnix(const tm_unz& d) {
  std::tm t = {};
  t.tm_year = static_cast<int>(d.tm_year) - 1900;
  t.tm_mon = static_cast<int>(d.tm_mon);
  t.tm_mday = static_cast<int>(d.tm_mday);
  t.tm_hour = static_cast<int>(d.tm_hour);
  t.tm_min = static_cast<int>(d.tm_min);
  t.tm_sec = static_cast<int>(d.tm_sec);
  t.tm_isdst = -1;  // DOS times are local times
  std::time_t result = std::mktime(&t);
  return result == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(result);
}

// The modification time of a "UT" extra field (UTC seconds), or 0.
int64_t ExtendedModificationTime(const unsigned char* extra, size_t size) {
  size_t pos = 0;
  while (pos + 4 <= size) {
    unsigned tag = extra[pos] | extra[pos + 1] << 8;
    size_t length = extra[pos + 2] | extra[pos + 3] << 8;
    const unsigned char* data = extra + pos + 4;
    if (pos + 4 + length > size) break;
    if (tag == kExtendedTimestampTag && length >= 5 && (data[0] & 1)) {
      uint32_t t = data[1] | data[2] << 8 | data[3] << 16 | static_cast<uint32_t>(data[4]) << 24;
      return static_cast<int32_t>(t);
    }
    pos += 4 + length;
  }
  return 0;
}

}  // namespace

PackageReader::~PackageReader() {
  Close();
  if (decompressor_) libdeflate_free_decompressor(Decompressor(decompressor_));
}

StepError PackageReader::Open(const WString& archivePath) {
  Close();
  path_ = archivePath;
  zip_ = OpenZipFile(archivePath);
  if (!zip_) return StepError::kArchiveNotOpened;
  unz_global_info64 info;
  if (unzGetGlobalInfo64(Zip(zip_), &info) != UNZ_OK) {
    Close();
    return StepError::kArchiveNotOpened;
  }
  if (!CountEntries(info.number_entry)) {
    Close();
    return StepError::kArchiveDamaged;
  }
  return StepError::kNone;
}

// The end record's entry count is only a claim (a crafted ZIP64 record may claim billions):
// walk the central directory and accept the count only when that many headers are really there.
// Each one occupies at least 46 bytes of the file, so whatever is sized by the count afterwards
// is bounded by the archive itself.
bool PackageReader::CountEntries(uint64_t claimed) {
  if (claimed > static_cast<uint64_t>(INT_MAX)) return false;
  int walked = 0;
  inflatedBytes_ = 0;
  positions_.clear();
  // The header just stepped onto is parsed already: its size comes without another read.
  auto addSize = [this] {
    unz64_file_pos position;
    if (unzGetFilePos64(Zip(zip_), &position) == UNZ_OK)
      positions_.push_back({position.pos_in_zip_directory, position.num_of_file});
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(Zip(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
      inflatedBytes_ += info.uncompressed_size;
  };
  if (claimed > 0) {
    if (unzGoToFirstFile(Zip(zip_)) != UNZ_OK) return false;
    addSize();
    for (walked = 1; static_cast<uint64_t>(walked) < claimed; ++walked) {
      if (unzGoToNextFile(Zip(zip_)) != UNZ_OK) return false;
      addSize();
    }
  }
  if (positions_.size() != static_cast<size_t>(walked)) return false;
  count_ = walked;
  current_ = walked - 1;
  return true;
}

StepError PackageReader::OpenArrivedEntry(const WString& archivePath, const LocalHeader& header) {
  Close();
  path_ = archivePath;
  zip_ = OpenPartialZipFile(archivePath, header.DataEnd(), header.DirectoryOfOne());
  if (!zip_) return StepError::kArchiveNotOpened;
  if (!CountEntries(1)) {
    Close();
    return StepError::kArchiveDamaged;
  }
  return StepError::kNone;
}

bool PackageReader::DataStart(int index, uint64_t& start) {
  // Opened raw: the local header is read and checked, and no inflate state is made for nothing.
  int method = 0, level = 0;
  if (!Seek(index) || unzOpenCurrentFile2(Zip(zip_), &method, &level, 1) != UNZ_OK) return false;
  start = unzGetCurrentFileZStreamPos64(Zip(zip_));
  unzCloseCurrentFile(Zip(zip_));
  return true;
}

void PackageReader::Close() {
  if (zip_) unzClose(Zip(zip_));
  zip_ = nullptr;
  if (raw_) std::fclose(raw_);
  raw_ = nullptr;
  count_ = 0;
  current_ = -1;
  entryIndex_ = -1;
  positions_.clear();
}

// The next entry is a step on; any other is reached through its noted position.
bool PackageReader::Seek(int index) {
  if (!zip_ || index < 0 || index >= count_) return false;
  if (index == current_) return true;
  if (index == current_ + 1 && current_ >= 0) {
    if (unzGoToNextFile(Zip(zip_)) == UNZ_OK) {
      current_ = index;
      return true;
    }
  } else {
    unz64_file_pos position{positions_[index].inDirectory, positions_[index].number};
    if (unzGoToFilePos64(Zip(zip_), &position) == UNZ_OK) {
      current_ = index;
      return true;
    }
  }
  current_ = -1;
  return false;
}

bool PackageReader::Entry(int index, PackageEntry& entry) {
  if (index == entryIndex_ && index == current_) {
    entry = entry_;
    return true;
  }
  if (!Seek(index)) return false;
  unz_file_info64 info;
  char name[kNameBufferSize];
  unsigned char extra[1024];
  if (unzGetCurrentFileInfo64(Zip(zip_), &info, name, sizeof name, extra, sizeof extra, nullptr, 0) !=
      UNZ_OK)
    return false;
  entry = PackageEntry();
  entry.size = info.uncompressed_size;
  entry.crc = static_cast<uint32_t>(info.crc);
  entry.packedSize = info.compressed_size;
  entry.method = static_cast<uint16_t>(info.compression_method);
  entry.encrypted = (info.flag & 1) != 0;
  size_t nameSize = info.size_filename < sizeof name ? info.size_filename : sizeof name;
  storedName_.assign(name, nameSize);
  entry.name = Utf8ToUtf16(storedName_);
  entry.nameTooLong = info.size_filename >= sizeof name || entry.name.size() > kMaxEntryNameLength;
  if (entry.nameTooLong) entry.name.clear();

  uint32_t dosAttributes = info.external_fa & 0xFF;
  if (info.version >> 8 == kHostUnix) {
    uint32_t mode = info.external_fa >> 16;
    entry.unixMode = mode & 0777;
    if (mode != 0 && !(mode & 0200)) dosAttributes |= kFileReadOnly;
    if ((mode & 0170000) == 0040000) dosAttributes |= kFileDirectory;
  }
  entry.attributes = dosAttributes & (kFileReadOnly | kFileHidden | kFileSystem | kFileArchive);
  // Unix archivers need not end a folder's name with "/": the mode (or DOS bit) says it too.
  entry.folder = (dosAttributes & kFileDirectory) ||
                 (!entry.name.empty() && (entry.name.back() == u'/' || entry.name.back() == u'\\'));

  size_t extraSize = info.size_file_extra < sizeof extra ? info.size_file_extra : sizeof extra;
  int64_t modified = ExtendedModificationTime(extra, extraSize);
  if (modified == 0) {
    const tm_unz& d = info.tmu_date;
    const std::array<unsigned, 6> key{d.tm_year, d.tm_mon, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec};
    if (!dosTimeKnown_ || key != dosTimeKey_) {
      dosTimeKnown_ = true;
      dosTimeKey_ = key;
      dosTimeValue_ = DosTimeToUnix(d);
    }
    modified = dosTimeValue_;
  }
  entry.times.creation = entry.times.access = entry.times.modification = modified;
  entry_ = entry;
  entryIndex_ = index;
  return true;
}

StepError PackageReader::Extract(int index, const WString& path) {
  PackageEntry entry;
  if (!Entry(index, entry)) return StepError::kEntryNotRead;
  if (entry.folder) return CreateFolder(path) ? StepError::kNone : StepError::kFolderNotCreated;

  if (unzOpenCurrentFile(Zip(zip_)) != UNZ_OK) return StepError::kEntryNotOpened;
  // A header that names another file would be refused by the stream that reached it: the
  // verdict must not depend on how far the stream got.
  if (!LocalNameAgrees()) {
    unzCloseCurrentFile(Zip(zip_));
    return StepError::kHeaderDisagrees;
  }
  NewFile file;
  if (!file.Create(path, entry.attributes, entry.unixMode)) {
    unzCloseCurrentFile(Zip(zip_));
    return StepError::kFileNotCreated;
  }
  const bool whole = !entry.encrypted && entry.size <= kWholeEntryLimit &&
                     ((entry.method == kDeflated && entry.packedSize <= kWholeEntryLimit) ||
                      (entry.method == kStored && entry.packedSize == entry.size));
  StepError result = whole ? ExtractWhole(entry, file) : StepError::kEntryNotOpened;
  if (result == StepError::kEntryNotOpened) {
    result = StepError::kNone;
    chunk_.resize(kChunkSize);
    uint64_t written = 0;
    for (;;) {
      int n = unzReadCurrentFile(Zip(zip_), chunk_.data(), static_cast<unsigned>(chunk_.size()));
      if (n < 0) {
        result = StepError::kDataDamaged;
        break;
      }
      if (n == 0) break;
      if (!file.Write(chunk_.data(), static_cast<size_t>(n))) {
        result = StepError::kWriteFailed;
        break;
      }
      written += static_cast<uint64_t>(n);
    }
    // Data that ends before the size the directory gives is cut off, though minizip lets it pass
    // unchecked.
    if (result == StepError::kNone && written != entry.size) result = StepError::kDataDamaged;
  }
  // Only a complete read checks the CRC.
  if (unzCloseCurrentFile(Zip(zip_)) != UNZ_OK && result == StepError::kNone)
    result = StepError::kChecksumMismatch;
  file.SetTimes(entry.times);
  if (!file.Close() && result == StepError::kNone) result = StepError::kWriteFailed;
  // Damaged or cut-off data never stays behind looking like the product's file.
  if (result != StepError::kNone) DeleteFilePath(path);
  return result;
}

std::FILE* PackageReader::RawFile() {
  if (!raw_) {
    raw_ = OpenFileSharedForReading(path_);
    if (raw_) std::setvbuf(raw_, nullptr, _IONBF, 0);  // one read per entry: a buffer would only copy it
  }
  return raw_;
}

bool PackageReader::LocalNameAgrees() {
  // The name lies right before the extra field, which lies right before the data; minizip has
  // checked that its length is the directory's.
  const uint64_t start = unzGetCurrentFileZStreamPos64(Zip(zip_));
  const int extra = unzGetLocalExtrafield(Zip(zip_), nullptr, 0);
  const uint64_t before = storedName_.size() + static_cast<uint64_t>(extra < 0 ? 0 : extra);
  if (extra < 0 || start < before || start > static_cast<uint64_t>(LONG_MAX)) return false;
  std::FILE* raw = RawFile();
  if (!raw) return false;
  std::string stored(storedName_.size(), '\0');
  return std::fseek(raw, static_cast<long>(start - before), SEEK_SET) == 0 &&
         (stored.empty() || std::fread(&stored[0], 1, stored.size(), raw) == stored.size()) &&
         stored == storedName_;
}

StepError PackageReader::ExtractWhole(const PackageEntry& entry, NewFile& file) {
  const uint64_t start = unzGetCurrentFileZStreamPos64(Zip(zip_));
  // The C runtime seeks with a long, which is 32 bits on Windows.
  if (start > static_cast<uint64_t>(LONG_MAX) - entry.packedSize) return StepError::kEntryNotOpened;
  if (!RawFile()) return StepError::kEntryNotOpened;
  packed_.resize(static_cast<size_t>(entry.packedSize));
  if (entry.packedSize > 0 &&
      (std::fseek(raw_, static_cast<long>(start), SEEK_SET) != 0 ||
       std::fread(packed_.data(), 1, packed_.size(), raw_) != packed_.size()))
    return StepError::kDataDamaged;
  const char* data = packed_.data();
  if (entry.method == kDeflated) {
    if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
    if (!decompressor_) return StepError::kEntryNotOpened;
    inflated_.resize(static_cast<size_t>(entry.size) + 1);  // never empty
    size_t inflated = 0;
    if (libdeflate_deflate_decompress(Decompressor(decompressor_), packed_.data(), packed_.size(),
                                      inflated_.data(), static_cast<size_t>(entry.size),
                                      &inflated) != LIBDEFLATE_SUCCESS ||
        inflated != entry.size)
      return StepError::kDataDamaged;
    data = inflated_.data();
  }
  const size_t size = static_cast<size_t>(entry.size);
  if (libdeflate_crc32(0, data, size) != entry.crc) return StepError::kChecksumMismatch;
  if (size > 0 && !file.Write(data, size)) return StepError::kWriteFailed;
  return StepError::kNone;
}
