#include "engine/followed_entries.h"

#include <unordered_map>

#include "engine/package_reader.h"
#include "sys/file_system.h"

int FollowedEntries::LeftInPlaceCount() const {
  int left = 0;
  for (const FollowedEntry& entry : entries) left += entry.leftOut ? 1 : 0;
  return left;
}

StreamVerdict CheckFollowedEntries(const WString& archivePath, const WString& staging,
                                   const FollowedEntries& followed, const UnchangedFile& unchanged,
                                   std::vector<bool>& unpacked, std::string& reason) {
  const std::vector<FollowedEntry>& entries = followed.entries;
  PackageReader reader;
  // The classic path says what is wrong with an archive that cannot be read whole.
  if (reader.Open(archivePath) != StepError::kNone) return StreamVerdict::kDiscarded;
  const int n = reader.EntryCount();
  unpacked.assign(static_cast<size_t>(n), false);
  std::unordered_map<uint64_t, size_t> byStart;
  for (size_t k = 0; k < entries.size(); ++k) byStart[entries[k].extent.dataStart] = k;
  std::vector<bool> matched(entries.size(), false);
  size_t matches = 0;
  for (int i = 0; i < n; ++i) {
    PackageEntry listed;
    uint64_t start = 0;
    // An entry the directory lists but whose header cannot be read is reported by extraction.
    if (!reader.Entry(i, listed) || !reader.DataStart(i, start)) continue;
    auto found = byStart.find(start);
    if (found == byStart.end()) continue;
    const FollowedEntry& entry = entries[found->second];
    if (matched[found->second]) {
      reason = "two directory entries share the data of " + Utf16ToUtf8(entry.name);
      return StreamVerdict::kDisagrees;
    }
    // A folder only its mode marks (no trailing "/") was written as a file: start again.
    if (listed.folder != entry.folder) return StreamVerdict::kDiscarded;
    // Every field the classic path reads the data by: it must find what the stream unpacked.
    if (listed.name != entry.name || listed.size != entry.size || listed.crc != entry.crc ||
        listed.packedSize != entry.packedSize || listed.method != entry.method) {
      reason = "the directory's entry " + Utf16ToUtf8(listed.name) + " disagrees with its header (" +
               Utf16ToUtf8(entry.name) + ")";
      return StreamVerdict::kDisagrees;
    }
    matched[found->second] = true;
    ++matches;
    if (entry.leftOut) {
      // In place only with the directory's attributes and mode as well; else written anew.
      if (!unchanged(entry.cleaned, {listed.size, listed.crc, true, listed.attributes, listed.unixMode}))
        continue;
    } else {
      // A time the header did not carry as the directory does: written again from the directory.
      if (listed.times.modification != entry.modification) continue;
      if (!entry.folder) ApplyFileMode(staging + entry.cleaned, listed.attributes, listed.unixMode);
    }
    unpacked[i] = true;
  }
  if (matches != entries.size()) {
    for (size_t k = 0; k < entries.size(); ++k)
      if (!matched[k]) reason = "the directory does not list " + Utf16ToUtf8(entries[k].name);
    return StreamVerdict::kDisagrees;
  }
  if (followed.reachedDirectory && static_cast<uint64_t>(n) != followed.headers) {
    reason = FormatString("the directory lists %d entries, the headers %llu", n,
                          static_cast<unsigned long long>(followed.headers));
    return StreamVerdict::kDisagrees;
  }
  return StreamVerdict::kAgrees;
}
