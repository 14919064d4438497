/*
 * Assembles a ZIP archive in memory, field by field. For each entry RawZip appends the local
 * header, data and optional descriptor to one string while the directory records gather in a
 * second, which follows at the end with the closing record. The local parts stay truthful: a
 * DirectoryLie alters or drops only the directory record of one entry.
 */
#include "tests/engine/raw_zip.h"

#include <zlib.h>

namespace {

// Writes the low `bytes` bytes, lowest first, as ZIP requires: 0x04034b50 in four bytes becomes 50
// 4B 03 04, "PK" and two numbers.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string RawDeflate(const std::string& data) {
  z_stream z = {};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
  // ZIP stores.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH complete, so no loop is
  // needed.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

constexpr uint16_t kTime = 6 << 11;                     // 06:00:00
constexpr uint16_t kDate = (2024 - 1980) << 9 | 6 << 5 | 15;  // 2024-06-15

}  // namespace

std::string RawZip(const std::vector<RawZipEntry>& entries, DirectoryLie lie, size_t liar) {
  std::string zip, directory;
  size_t listed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawZipEntry& e = entries[i];
    const std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                               static_cast<uInt>(e.data.size()));
    // Bit 11 marks the name as UTF-8; bit 3 says that CRC and sizes follow the data.
    const uint16_t flags = (1 << 11) | (e.descriptor ? 8 : 0);
    const uint16_t version = e.zip64 ? 45 : 20;
    const uint64_t offset = zip.size();
    // Local header, data, descriptor.
    Put(zip, 0x04034b50, 4);
    Put(zip, version, 2);
    Put(zip, flags, 2);
    Put(zip, e.deflate ? 8 : 0, 2);
    Put(zip, kTime, 2);
    Put(zip, kDate, 2);
    Put(zip, e.descriptor ? 0 : crc, 4);
    // All ones sends the reader to the ZIP64 field for the real size.
    Put(zip, e.zip64 ? 0xFFFFFFFF : e.descriptor ? 0 : stored.size(), 4);
    Put(zip, e.zip64 ? 0xFFFFFFFF : e.descriptor ? 0 : e.data.size(), 4);
    Put(zip, e.name.size(), 2);
    // 20 bytes: a 2-byte id, a 2-byte length and two 8-byte sizes.
    Put(zip, e.zip64 ? 20 : 0, 2);
    zip += e.name;
    if (e.zip64) {
      Put(zip, 1, 2);
      Put(zip, 16, 2);
      // This field puts the original size first, the reverse of the header above.
      Put(zip, e.descriptor ? 0 : e.data.size(), 8);
      Put(zip, e.descriptor ? 0 : stored.size(), 8);
    }
    zip += stored;
    if (e.descriptor) {
      Put(zip, 0x08074b50, 4);
      Put(zip, crc, 4);
      Put(zip, stored.size(), e.zip64 ? 8 : 4);
      Put(zip, e.data.size(), e.zip64 ? 8 : 4);
    }
    // The local part is already written, so the entry's bytes remain but neither the directory nor
    // `listed` knows them.
    if (i == liar && lie == DirectoryLie::kOmitsEntry) continue;
    // Directory record.
    std::string name = e.name;
    uint64_t size = e.data.size();
    // Swaps one byte for another, so the length stays the same. The name must not be empty.
    if (i == liar && lie == DirectoryLie::kChangesName) name[0] = name[0] == 'x' ? 'y' : 'x';
    if (i == liar && lie == DirectoryLie::kChangesSize) ++size;
    const uint64_t storedSize = stored.size() + (i == liar && lie == DirectoryLie::kChangesStoredSize ? 1 : 0);
    Put(directory, 0x02014b50, 4);
    // The high byte 3 means made on Unix, which tells readers to take the mode from the upper 16
    // bits of the attributes below.
    Put(directory, e.unixMode ? (3 << 8 | 20) : 20, 2);
    Put(directory, version, 2);
    Put(directory, flags, 2);
    Put(directory, e.deflate ? 8 : 0, 2);
    Put(directory, kTime, 2);
    Put(directory, kDate, 2);
    Put(directory, crc, 4);
    Put(directory, storedSize, 4);
    Put(directory, size, 4);
    Put(directory, name.size(), 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, static_cast<uint64_t>(e.unixMode) << 16 | (name.back() == '/' ? 0x10 : 0), 4);
    Put(directory, offset, 4);
    directory += name;
    ++listed;
  }
  const uint64_t start = zip.size();
  zip += directory;
  Put(zip, 0x06054b50, 4);
  Put(zip, 0, 2);
  Put(zip, 0, 2);
  Put(zip, listed, 2);
  Put(zip, listed, 2);
  Put(zip, directory.size(), 4);
  Put(zip, start, 4);
  Put(zip, 0, 2);
  return zip;
}
