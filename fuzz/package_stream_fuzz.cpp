// Fuzz target: the follower that unpacks a package's entries while the package arrives. The input
// is a way of arriving and an archive; the archive is written to its file piece by piece, as the
// download writes it, and the follower catches up after each piece. What must hold:
// - each entry it unpacks lies within the bytes written before it was unpacked, after the entry
//   unpacked before it: it never reads ahead of the download and never goes back;
// - how the bytes arrive (the cuts, transfers dropped and resumed) changes nothing of what it
//   unpacks or of the directory's verdict: the archive in one piece is the reference;
// - the digest taken as the pieces arrived is the archive's (none when the stream was discarded);
// - when the archive's central directory agrees with what was unpacked (so that an install would
//   keep it), each unpacked file holds exactly what the classic reader extracts for that entry.
//
// Input: byte 0 gives n = byte % 16 piece lengths in the next n bytes, used in turn (none: the
// archive in one piece), and in byte / 16 how often a transfer drops (0: never); the rest is the
// archive. A length byte b below 128 is b + 1 bytes, so cuts fall anywhere in a small archive; from
// 128 on it is (b - 127) * 64 bytes.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "engine/package_stream.h"
#include "fuzz/file_bytes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/remove_tree.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/open_file.h"
#include "sys/sha256.h"

namespace {

size_t PieceLength(uint8_t b) { return b < 128 ? b + 1u : (b - 127u) * 64u; }

// Watches the follower for a target that hands the stream its blocks itself: where each entry it
// followed lies, and when it has followed what the bytes written so far allow.
class FollowerWatch : public PackageStreamObserver {
 public:
  void Changed(const ArrivalWait& wait, const ArrivalState& arrived) override {
    std::lock_guard<std::mutex> guard(lock_);
    wait_ = wait;
    arrived_ = arrived;
    changed_.notify_all();
  }
  void EntryFollowed(const EntryExtent& extent) override {
    std::lock_guard<std::mutex> guard(lock_);
    extents_.push_back(extent);
  }

  // Until the follower waits for more bytes or a block than have come, or follows no more. A
  // wait that the bytes written already end is no wait: the follower is about to go on.
  void WaitForFollower() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] {
      switch (wait_.kind) {
        case ArrivalWait::Kind::kEnded: return true;
        case ArrivalWait::Kind::kBytes: return arrived_.bytes < wait_.target && !arrived_.Ended();
        case ArrivalWait::Kind::kBlock: return arrived_.blocks == wait_.target && !arrived_.Ended();
        case ArrivalWait::Kind::kNothing: return false;
      }
      return false;
    });
  }
  // The entries followed so far, in the order followed.
  std::vector<EntryExtent> Extents() {
    std::lock_guard<std::mutex> guard(lock_);
    return extents_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  ArrivalWait wait_;
  ArrivalState arrived_;
  std::vector<EntryExtent> extents_;
};

// After the follower caught up with `written` bytes: the entries unpacked since `checked` lie
// within them, each after the one before.
void CheckExtents(FollowerWatch& watch, uint64_t written, size_t& checked) {
  const std::vector<EntryExtent> extents = watch.Extents();
  for (; checked < extents.size(); ++checked) {
    const EntryExtent& e = extents[checked];
    if (checked > 0) FUZZ_CHECK(e.header >= extents[checked - 1].dataEnd);
    FUZZ_CHECK(e.header + LocalHeader::kFixedSize <= e.dataStart && e.dataStart <= e.dataEnd);
    FUZZ_CHECK(e.dataEnd <= written);
  }
}

// What the stream unpacked and the directory agrees with, against the classic reader.
void CheckAgainstClassic(const WString& archive, const WString& staging, const WString& classic,
                         const std::vector<bool>& unpacked) {
  PackageReader reader;
  FUZZ_CHECK(reader.Open(archive) == StepError::kNone);
  FUZZ_CHECK(unpacked.size() == static_cast<size_t>(reader.EntryCount()));
  for (int i = 0; i < reader.EntryCount(); ++i) {
    if (!unpacked[i]) continue;
    PackageEntry entry;
    FUZZ_CHECK(reader.Entry(i, entry));
    const WString streamed = staging + CleanEntryName(entry.name);
    if (entry.folder) {
      FUZZ_CHECK(IsFolder(streamed));
      continue;
    }
    const WString path = classic + Utf8ToUtf16(std::to_string(i));
    FUZZ_CHECK(reader.Extract(i, path) == StepError::kNone);
    FUZZ_CHECK(FileBytes(streamed) == FileBytes(path));
  }
}

// How the archive arrives: in pieces of these lengths, used in turn (none: in one piece), and
// every dropEvery-th piece (0: none) followed by a dropped transfer, the file moved aside while
// the follower is woken and back with the next attempt, which resumes.
struct Arrival {
  std::vector<size_t> pieces;
  size_t dropEvery = 0;
};

struct Followed {
  std::vector<EntryExtent> extents;
  PackageStream::Verdict verdict;
};

// Writes the archive to its file as `arrival` says, the stream following; checks what it did.
Followed Deliver(const uint8_t* bytes, size_t total, const Arrival& arrival) {
  // Windows makes folders only with its own separator: the one the temporary folder ends in.
  static const WString temp = GetTempFolder();
  FUZZ_CHECK(!temp.empty());
  static const WString scratch = temp + u"package_stream_fuzz" + temp.back();
  static const WString archive = scratch + u"package.zip";
  static const WString aside = archive + u".partial";
  static const WString staging = scratch + u"staging" + temp.back();
  static const WString classic = scratch + u"classic" + temp.back();
  RemoveTree(scratch);
  FUZZ_CHECK(CreateFolder(staging) && CreateFolder(classic));

  FollowerWatch watch;
  PackageStream stream(archive, FollowTarget{staging, WString(), nullptr}, ArchiveDigests::kSha256,
                       &watch);
  stream.Start();
  stream.AttemptStarting();
  bool fromZero = true;
  size_t written = 0, checked = 0;
  for (size_t k = 1; written < total; ++k) {
    const std::vector<size_t>& pieces = arrival.pieces;
    const size_t piece = std::min(pieces.empty() ? total : pieces[(k - 1) % pieces.size()], total - written);
    FUZZ_CHECK(AppendBytes(archive, bytes + written, piece));
    written += piece;
    const bool drop = arrival.dropEvery > 0 && k % arrival.dropEvery == 0;
    if (drop) FUZZ_CHECK(RenamePath(archive, aside));
    stream.BlockWritten(static_cast<int64_t>(written), fromZero);
    watch.WaitForFollower();
    CheckExtents(watch, written, checked);
    if (drop) {
      FUZZ_CHECK(RenamePath(aside, archive));
      stream.AttemptStarting();
      fromZero = false;
      stream.BlockWritten(static_cast<int64_t>(written), fromZero);
      watch.WaitForFollower();
      CheckExtents(watch, written, checked);
    }
  }
  stream.Stop();
  CheckExtents(watch, written, checked);

  Followed followed;
  followed.extents = watch.Extents();
  std::vector<bool> unpacked;
  std::string reason;
  followed.verdict = stream.Check(unpacked, reason);
  if (followed.verdict == PackageStream::Verdict::kAgrees)
    CheckAgainstClassic(archive, staging, classic, unpacked);
  // A stream discarded on the way may have stopped hashing; one kept hashed every byte.
  const std::string digest = stream.Digest();
  if (total > 0 && (followed.verdict != PackageStream::Verdict::kDiscarded || !digest.empty())) {
    Sha256 whole;
    FUZZ_CHECK(whole.Update(bytes, total));
    FUZZ_CHECK(digest == whole.HexDigest());
  }
  RemoveTree(scratch);
  return followed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Arrival arrival;
  const size_t n = data[0] % 16;
  arrival.dropEvery = data[0] / 16;
  if (size < 1 + n) return 0;
  for (size_t i = 0; i < n; ++i) arrival.pieces.push_back(PieceLength(data[1 + i]));
  const uint8_t* bytes = data + 1 + n;
  const size_t total = size - 1 - n;

  const Followed whole = Deliver(bytes, total, Arrival());
  if (arrival.pieces.empty() && arrival.dropEvery == 0) return 0;
  // How the bytes arrive changes nothing of what is unpacked.
  const Followed cut = Deliver(bytes, total, arrival);
  FUZZ_CHECK(cut.verdict == whole.verdict);
  FUZZ_CHECK(cut.extents.size() == whole.extents.size());
  for (size_t i = 0; i < cut.extents.size(); ++i)
    FUZZ_CHECK(cut.extents[i].header == whole.extents[i].header &&
               cut.extents[i].dataStart == whole.extents[i].dataStart &&
               cut.extents[i].dataEnd == whole.extents[i].dataEnd);
  return 0;
}
