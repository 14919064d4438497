#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/step_result.h"
#include "sys/text.h"

// Unpacks the product package into the install folder, on one thread per core (at most four),
// biggest entries first, each thread with its own reader of the archive. Files that cannot be written (a program
// of an older copy still running) are renamed to "<installDir><token><index>.del", moved to the
// temporary folder under "<tempDir><token><index>.del", deleted at the next restart, and the
// entry is written again. Entries that come out as empty files are written a second time after
// the first pass. `progress` receives int(i / n * 45 + 50) after entry i of n (first pass only).
//
// Every entry is tried; a failure never stops the others. Returns true only if every entry
// landed whole: false for an archive that cannot be opened, an entry that failed its second
// attempt or its CRC, or a destination too long for the platform (such an entry is skipped, never
// written under a shortened name). Nothing is thrown: a damaged archive is reported as such.
bool ExtractPackage(const WString& archivePath, const WString& installDir, const WString& tempDir,
                    const std::function<void(int)>& progress);

// The same, with the first reason for a failure, the number of entries and of those that failed.
// `entryFailed`, when given, hears of each failed entry: its name as the archive gives it (or
// "#index" when its header could not be read) and why.
// `unchanged`, when given, is asked about each file entry (its path below the install folder, the
// EntryPath of its name; what it would write) before it is written: an entry it answers
// true for is left out, as the same file is already in place.
using EntryFailure = std::function<void(const WString& entry, StepError why)>;
// What a file entry writes: its bytes' size and CRC-32 and, where the asker knows them (the
// central directory), the attributes and permission bits the file gets.
struct EntryFile {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool modeKnown = false;
  uint32_t attributes = 0;
  uint32_t unixMode = 0;
};
using UnchangedFile = std::function<bool(const WString& name, const EntryFile& file)>;
StepResult ExtractPackageWithReason(const WString& archivePath, const WString& installDir,
                                    const WString& tempDir, const std::function<void(int)>& progress,
                                    const EntryFailure& entryFailed = nullptr,
                                    const UnchangedFile& unchanged = nullptr);

// The same for a package of which some entries are unpacked already (while it was arriving): entry
// i is left as it is when unpacked[i] is set, and only counted for the progress. Unpacked into a
// staging folder, the entries' names are held to the length the platform allows below
// `finalFolder`, where they end up (the staging folder's longer path is reached all the same).
StepResult ExtractRestOfPackage(const WString& archivePath, const WString& installDir,
                                const WString& tempDir, const std::function<void(int)>& progress,
                                const EntryFailure& entryFailed, const UnchangedFile& unchanged,
                                const std::vector<bool>& unpacked,
                                const WString& finalFolder = WString());

// "%f" of a double drawn uniformly from [1.0, 2.0) by an mt19937 seeded from the system's
// random source; a new generator per call.
std::string MakeRandomToken();
