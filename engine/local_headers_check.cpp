#include "engine/local_headers_check.h"

#include <cstdio>
#include <unordered_map>

#include "engine/entry_name.h"
#include "engine/local_header.h"
#include "engine/package_reader.h"
#include "sys/open_file.h"

namespace {

// As far as the stream follows: the C runtime seeks with a long.
constexpr uint64_t kFollowLimit = 0x7FFFFFFF;

bool ReadAt(std::FILE* file, uint64_t offset, size_t size, std::string& bytes) {
  bytes.resize(size);
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
         (size == 0 || std::fread(&bytes[0], 1, size, file) == size);
}

// In the map of data starts: more than one directory entry's data starts there.
constexpr size_t kShared = ~size_t{0};

}  // namespace

bool LocalHeadersAgree(const WString& archive, std::string& reason) {
  PackageReader reader;
  if (reader.Open(archive) != StepError::kNone) return true;
  const int n = reader.EntryCount();
  std::unordered_map<uint64_t, size_t> byStart;  // directory index by data start
  for (int i = 0; i < n; ++i) {
    uint64_t start = 0;
    if (!reader.DataStart(i, start)) continue;  // extraction reports it
    auto placed = byStart.emplace(start, static_cast<size_t>(i));
    if (!placed.second) placed.first->second = kShared;
  }
  std::FILE* file = OpenFileSharedForReading(archive);
  if (!file) return true;
  std::string bytes;
  uint64_t next = 0, followed = 0;
  bool reachedDirectory = false, agree = true;
  while (agree && next + LocalHeader::kFixedSize <= kFollowLimit && ReadAt(file, next, 4, bytes)) {
    const ZipRecord record = RecordAt(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (record == ZipRecord::kCentralDirectory) {
      reachedDirectory = true;
      break;
    }
    LocalHeader header;
    if (record != ZipRecord::kLocalHeader || !ReadAt(file, next, LocalHeader::kFixedSize, bytes) ||
        !ReadLocalHeaderFixed(reinterpret_cast<const unsigned char*>(bytes.data()), next, header))
      break;
    const uint64_t namesEnd = header.DataStart();
    if (!ReadAt(file, next + LocalHeader::kFixedSize, namesEnd - next - LocalHeader::kFixedSize,
                bytes) ||
        !ReadLocalHeaderNames(bytes, header) || header.SizesFollowData() ||
        namesEnd > kFollowLimit || header.compressedSize > kFollowLimit - namesEnd)
      break;
    ++followed;
    const WString name = Utf8ToUtf16(header.name);
    auto found = byStart.find(header.DataStart());
    PackageEntry entry;
    if (found != byStart.end() && found->second == kShared) {
      reason = "two directory entries share the data of " + Utf16ToUtf8(name);
      agree = false;
    } else if (found == byStart.end() || !reader.Entry(static_cast<int>(found->second), entry)) {
      reason = "the directory does not list " + Utf16ToUtf8(name);
      agree = false;
    } else if ((entry.nameTooLong ? name.size() <= kMaxEntryNameLength : entry.name != name) ||
               entry.size != header.size || entry.crc != header.crc ||
               entry.packedSize != header.compressedSize || entry.method != header.method) {
      reason = "the directory's entry " + Utf16ToUtf8(entry.name) + " disagrees with its header (" +
               Utf16ToUtf8(name) + ")";
      agree = false;
    }
    next = header.DataEnd();
  }
  std::fclose(file);
  if (agree && reachedDirectory && followed != static_cast<uint64_t>(n)) {
    reason = FormatString("the directory lists %d entries, the headers %llu", n,
                          static_cast<unsigned long long>(followed));
    agree = false;
  }
  return agree;
}
