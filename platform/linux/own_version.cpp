/*
 * Finds one named section in a 64-bit ELF file and turns the four numbers stored there into dotted
 * text. The file header leads to the section table, that to the table of names, and the matching
 * name to the record. A failed check or short read gives empty text.
 */
#include "platform/linux/own_version.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sys/text.h"

namespace own_version {
namespace {

bool ReadAt(std::FILE* in, uint64_t offset, void* out, size_t size) {
  // An offset past off_t's range turns negative, which fseeko refuses.
  return fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, in) == size;
}

}  // namespace

std::string ReadFromElf(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  std::FILE* in = file.get();
  Elf64_Ehdr header;
  if (!in || !ReadAt(in, 0, &header, sizeof header)) return std::string();
  // The index check also refuses a file with no sections, so sections[e_shstrndx] below is in
  // range.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return std::string();

  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return std::string();
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > (1u << 20)) return std::string();
  // The extra zero byte ends a last name that has no terminator, so strcmp stays inside the table.
  std::vector<char> nameTable(names.sh_size + 1, '\0');
  if (!ReadAt(in, names.sh_offset, nameTable.data(), names.sh_size)) return std::string();

  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.sh_size) continue;
    if (std::strcmp(&nameTable[section.sh_name], ".qh_version") != 0) continue;
    unsigned char record[16];
    if (section.sh_size < sizeof record || !ReadAt(in, section.sh_offset, record, sizeof record) ||
        std::memcmp(record, "QHVERS1", 8) != 0)
      return std::string();
    // Each part is two bytes, low byte first, after the eight-byte tag: part(1) reads bytes 10 and
    // 11, and 02 01 there gives 258.
    auto part = [&](int i) { return record[8 + 2 * i] | record[9 + 2 * i] << 8; };
    return FormatString("%d.%d.%d.%d", part(0), part(1), part(2), part(3));
  }
  return std::string();
}

}  // namespace own_version
