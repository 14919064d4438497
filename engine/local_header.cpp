#include "engine/local_header.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint64_t kZip64EndRecordSize = 44;  // the record after its signature and this size
constexpr uint16_t kZip64Tag = 0x0001;
constexpr uint32_t kNoSize = 0xFFFFFFFF;
constexpr uint16_t kMadeByUnix = 3 << 8 | 20;
// Every permission bit: the file is written with all the umask allows, and narrowed to the
// entry's own bits once the central directory has given them.
constexpr uint32_t kUnixFile = 0100777u << 16;
constexpr uint32_t kUnixFolder = (040777u << 16) | 0x10;

uint32_t Read(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

uint64_t Read64(const unsigned char* p) {
  return static_cast<uint64_t>(Read(p + 4, 4)) << 32 | Read(p, 4);
}

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

ZipRecord RecordAt(const unsigned char* bytes) {
  const uint32_t signature = Read(bytes, 4);
  if (signature == kLocalSignature) return ZipRecord::kLocalHeader;
  if (signature == kDirectorySignature || signature == kEndSignature)
    return ZipRecord::kCentralDirectory;
  return ZipRecord::kOther;
}

bool ReadLocalHeaderFixed(const unsigned char* p, uint64_t offset, LocalHeader& header) {
  if (Read(p, 4) != kLocalSignature) return false;
  header = LocalHeader();
  header.offset = offset;
  header.versionNeeded = static_cast<uint16_t>(Read(p + 4, 2));
  header.flags = static_cast<uint16_t>(Read(p + 6, 2));
  header.method = static_cast<uint16_t>(Read(p + 8, 2));
  header.time = static_cast<uint16_t>(Read(p + 10, 2));
  header.date = static_cast<uint16_t>(Read(p + 12, 2));
  header.crc = Read(p + 14, 4);
  header.compressedSize = Read(p + 18, 4);
  header.size = Read(p + 22, 4);
  header.nameLength = static_cast<uint16_t>(Read(p + 26, 2));
  header.extraLength = static_cast<uint16_t>(Read(p + 28, 2));
  return true;
}

bool ReadLocalHeaderNames(const std::string& bytes, LocalHeader& header) {
  if (bytes.size() != static_cast<size_t>(header.nameLength) + header.extraLength) return false;
  header.name = bytes.substr(0, header.nameLength);
  header.extra.clear();
  const bool sizeMissing = header.size == kNoSize;
  const bool compressedMissing = header.compressedSize == kNoSize;
  bool found = false;
  const auto* extra = reinterpret_cast<const unsigned char*>(bytes.data()) + header.nameLength;
  size_t pos = 0;
  while (pos + 4 <= header.extraLength) {
    const uint16_t tag = static_cast<uint16_t>(Read(extra + pos, 2));
    const size_t length = Read(extra + pos + 2, 2);
    if (pos + 4 + length > header.extraLength) break;
    if (tag == kZip64Tag) {
      // A local ZIP64 field holds the sizes that the fixed part leaves out, in this order.
      const unsigned char* field = extra + pos + 4;
      size_t used = 0;
      if (sizeMissing && used + 8 <= length) header.size = Read64(field + used), used += 8;
      if (compressedMissing && used + 8 <= length) header.compressedSize = Read64(field + used), used += 8;
      found = true;
    } else {
      header.extra.append(reinterpret_cast<const char*>(extra + pos), 4 + length);
    }
    pos += 4 + length;
  }
  if (pos != header.extraLength) header.extra.append(reinterpret_cast<const char*>(extra + pos),
                                                     header.extraLength - pos);
  return !(sizeMissing || compressedMissing) || found;
}

std::string LocalHeader::DirectoryOfOne() const {
  const bool bigSize = size >= kNoSize, bigCompressed = compressedSize >= kNoSize;
  std::string zip64;
  if (bigSize || bigCompressed) {
    Put(zip64, kZip64Tag, 2);
    Put(zip64, (bigSize ? 8 : 0) + (bigCompressed ? 8 : 0), 2);
    if (bigSize) Put(zip64, size, 8);
    if (bigCompressed) Put(zip64, compressedSize, 8);
  }
  const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  std::string out;
  Put(out, kDirectorySignature, 4);
  Put(out, kMadeByUnix, 2);
  Put(out, versionNeeded, 2);
  Put(out, flags, 2);
  Put(out, method, 2);
  Put(out, time, 2);
  Put(out, date, 2);
  Put(out, crc, 4);
  Put(out, bigCompressed ? kNoSize : compressedSize, 4);
  Put(out, bigSize ? kNoSize : size, 4);
  Put(out, name.size(), 2);
  Put(out, extra.size() + zip64.size(), 2);
  Put(out, 0, 2);  // comment
  Put(out, 0, 2);  // disk
  Put(out, 0, 2);  // internal attributes
  Put(out, folder ? kUnixFolder : kUnixFile, 4);
  Put(out, offset, 4);
  out += name + extra + zip64;
  const size_t directorySize = out.size();
  // The ZIP64 end record and its locator: the reader looks for the locator first, scanning back
  // through up to 64 KB of the file when there is none, once per entry.
  const uint64_t zip64End = DataEnd() + directorySize;
  Put(out, kZip64EndSignature, 4);
  Put(out, kZip64EndRecordSize, 8);
  Put(out, kMadeByUnix, 2);
  Put(out, 45, 2);  // version needed: ZIP64
  Put(out, 0, 4);   // this disk
  Put(out, 0, 4);   // the directory's disk
  Put(out, 1, 8);   // entries on this disk
  Put(out, 1, 8);   // entries
  Put(out, directorySize, 8);
  Put(out, DataEnd(), 8);
  Put(out, kZip64LocatorSignature, 4);
  Put(out, 0, 4);  // the end record's disk
  Put(out, zip64End, 8);
  Put(out, 1, 4);  // disks
  Put(out, kEndSignature, 4);
  Put(out, 0, 2);
  Put(out, 0, 2);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, directorySize, 4);
  Put(out, DataEnd(), 4);
  Put(out, 0, 2);  // comment
  return out;
}
