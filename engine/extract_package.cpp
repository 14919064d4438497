#include "engine/extract_package.h"

#include <algorithm>
#include <random>
#include <vector>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "sys/file_system.h"

namespace {

// "<folder><token><index>.del"
WString ReplacementName(const WString& folder, int index) {
  return FormatString(u"%s%s%d.del", folder.c_str(), Utf8ToUtf16(MakeRandomToken()).c_str(), index);
}

// The file at `destination` could not be written: move it out of the way (first within the
// install folder, then to the temporary folder, where it goes at the next restart) and write the
// entry again.
StepError ReplaceInUse(PackageReader& reader, int index, const WString& destination,
                       const WString& installDir, const WString& tempDir) {
  WString parked = ReplacementName(installDir, index);
  WString moved = ReplacementName(tempDir, index);
  RenamePath(destination, parked);
  MovePath(parked, moved);
  DeleteAtRestart(moved);
  return reader.Extract(index, destination);
}

StepResult ExtractEntries(const WString& archivePath, const WString& installDir,
                          const WString& tempDir, const std::function<void(int)>& progress,
                          const EntryFailure& entryFailed, const UnchangedFile& unchanged) {
  StepResult result;
  PackageReader reader;
  if (StepError opened = reader.Open(archivePath); opened != StepError::kNone) {
    result.Fail(opened);
    return result;
  }
  const int n = reader.EntryCount();
  result.items = n;
  std::vector<WString> emptyFiles;
  std::vector<WString> names(static_cast<size_t>(n));
  std::vector<WString> archiveNames(static_cast<size_t>(n));
  auto fail = [&](int i, StepError why) {
    if (why == StepError::kNone) return;
    result.Fail(why);
    if (entryFailed)
      entryFailed(archiveNames[i].empty() ? FormatString(u"#%d", i) : archiveNames[i], why);
  };

  for (int i = 0; i < n; ++i) {
    PackageEntry entry;
    WString destination;
    bool keep = false;
    if (!reader.Entry(i, entry)) {
      fail(i, StepError::kEntryNotRead);
    } else if (entry.nameTooLong) {
      fail(i, StepError::kNameTooLong);
    } else {
      archiveNames[i] = entry.name;
      names[i] = CleanEntryName(entry.name);
      destination = installDir + names[i];
      if (!names[i].empty() && PathTooLong(destination)) {
        fail(i, StepError::kNameTooLong);
        names[i].clear();
      }
      keep = unchanged && !entry.folder && !names[i].empty() &&
             unchanged(names[i], entry.size, entry.crc);
    }
    if (!names[i].empty() && !keep) {
      DeleteFilePath(destination);
      if (StepError first = reader.Extract(i, destination); first != StepError::kNone &&
          ReplaceInUse(reader, i, destination, installDir, tempDir) != StepError::kNone)
        fail(i, first);
      if (GetFileSize64(destination) == 0) emptyFiles.push_back(names[i]);
    }
    if (progress) progress(static_cast<int>(static_cast<double>(i) / n * 45 + 50));
  }
  reader.Close();
  if (emptyFiles.empty()) return result;

  // Entries that came out empty are written once more; genuinely empty ones stay empty.
  if (StepError reopened = reader.Open(archivePath); reopened != StepError::kNone) {
    result.Fail(reopened);
    return result;
  }
  for (int i = 0; i < n && i < reader.EntryCount(); ++i) {
    if (names[i].empty() ||
        std::find(emptyFiles.begin(), emptyFiles.end(), names[i]) == emptyFiles.end())
      continue;
    WString destination = installDir + names[i];
    DeleteFilePath(destination);
    fail(i, reader.Extract(i, destination));
  }
  return result;
}

}  // namespace

std::string MakeRandomToken() {
  std::random_device source;
  std::mt19937 generator(source());
  std::uniform_real_distribution<double> draw(1.0, 2.0);
  return FormatString("%f", draw(generator));
}

StepResult ExtractPackageWithReason(const WString& archivePath, const WString& installDir,
                                    const WString& tempDir, const std::function<void(int)>& progress,
                                    const EntryFailure& entryFailed,
                                    const UnchangedFile& unchanged) {
  // Extraction runs on the background thread, where an escaping exception would end the process.
  try {
    return ExtractEntries(archivePath, installDir, tempDir, progress, entryFailed, unchanged);
  } catch (...) {
    StepResult result;
    result.Fail(StepError::kUnexpected);
    return result;
  }
}

bool ExtractPackage(const WString& archivePath, const WString& installDir, const WString& tempDir,
                    const std::function<void(int)>& progress) {
  return ExtractPackageWithReason(archivePath, installDir, tempDir, progress).Ok();
}
