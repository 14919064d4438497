#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/step_result.h"
#include "sys/text.h"

// An entry that failed: its name as the archive gives it (or "#index" when its header could not
// be read) and why.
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
// Asked about a file entry (its path below the folder, the EntryPath of its name; what it would
// write) before it is written: true leaves it out, as the same file is already in place.
using UnchangedFile = std::function<bool(const WString& name, const EntryFile& file)>;

// Where and how the package is unpacked. Only `staging` is required.
struct ExtractOptions {
  WString staging;  // the folder the entries are written into, ending in a separator
  // Where they end up: names are held to the length the platform allows below it (empty: the
  // staging folder). The staging folder's longer path is reached all the same.
  WString finalFolder;
  // On the calling thread after each entry: `finished` of `total` (from 0 of total), for the bar.
  std::function<void(int finished, int total)> progress;
  EntryFailure entryFailed;  // hears of each failed entry
  UnchangedFile unchanged;   // may be empty
  // Entries unpacked already (while the package arrived), by index: left as they are and only
  // counted for the progress.
  std::vector<bool> unpacked;
};

// Unpacks the product package into a staging folder, on one thread per core (at most four),
// biggest entries first, each thread with its own reader of the archive. What stands where an
// entry goes (an earlier entry of the same name) is removed and the entry written again: the
// staging folder holds only what this run wrote.
//
// Every entry is tried; a failure never stops the others. The result is Ok only if every entry
// landed whole; it names the first failure: an archive that cannot be opened, an entry that could
// not be written or failed its CRC, a destination too long for the platform (such an entry is
// skipped, never written under a shortened name). Nothing is thrown: a damaged archive is
// reported as such.
StepResult ExtractPackage(const WString& archivePath, const ExtractOptions& options);
