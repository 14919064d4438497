// Fuzz target: the package reader. The input is written out as an archive, opened, listed, and
// every entry extracted under its cleaned name into a scratch folder, removed again afterwards.
// Nothing lands outside the extraction folder, data that failed its checks never stays behind,
// and every entry listed needs its own central directory header, so the count is bounded by the
// archive's size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/remove_tree.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WString scratch = GetTempFolder() + u"package_fuzz/";
  static const WString archive = GetTempFolder() + u"package_fuzz.zip";
  static const WString folder = scratch + u"out/";
  FUZZ_CHECK(!scratch.empty());
  std::FILE* file = OpenFile(archive, "wb");
  FUZZ_CHECK(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0);

  PackageReader reader;
  if (reader.Open(archive) == StepError::kNone) {
    FUZZ_CHECK(static_cast<uint64_t>(reader.EntryCount()) * 46 <= size);
    for (int i = 0; i < reader.EntryCount(); ++i) {
      PackageEntry entry;
      if (!reader.Entry(i, entry) || entry.nameTooLong) continue;
      FUZZ_CHECK(entry.name.size() <= kMaxEntryNameLength);
      const WString name = CleanEntryName(entry.name);
      if (name.empty()) continue;
      const WString path = folder + name;
      const StepError result = reader.Extract(i, path);
      if (result == StepError::kNone) FUZZ_CHECK(PathExists(path));
      if (!entry.folder && (result == StepError::kDataDamaged || result == StepError::kChecksumMismatch ||
                            result == StepError::kWriteFailed))
        FUZZ_CHECK(!PathExists(path));
    }
    // Entries are read again out of order, as a retry would.
    PackageEntry first;
    if (reader.EntryCount() > 1) reader.Entry(0, first);
    // Nothing landed beside the extraction folder.
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(scratch), error))
      FUZZ_CHECK(item.path().filename() == "out");
  }
  reader.Close();
  RemoveTree(scratch);
  DeleteFilePath(archive);
  return 0;
}
