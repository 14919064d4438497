#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/entry_follower.h"
#include "engine/followed_entries.h"
#include "engine/package_arrival.h"
#include "engine/package_digest.h"
#include "engine/package_stream_observer.h"
#include "sys/text.h"

// Unpacks the package while it downloads: the stages that follow one archive file as it arrives.
//  - arrival (PackageArrival): the download writes the archive as always and tells of each
//    attempt and block; the other stages wait on it for the bytes they need;
//  - digest (PackageDigest, a thread): the SHA-256 and the BLAKE2b-512 of the file as it arrives,
//    each where it is checked, so that the pin and the signature are checked without reading the
//    whole package again;
//  - entry follower (EntryFollower, a thread below the others' priority): unpacks into staging
//    each entry whose data has arrived.
// A file that starts again from zero in a later attempt (or shrinks) discards the stream: what
// was unpacked is then worth nothing (Check says kDiscarded). A resumed transfer continues it.
// Nothing is trusted until Check has compared the central directory with what was unpacked.
class PackageStream {
 public:
  using Verdict = StreamVerdict;

  // `target` says where the follower unpacks and what it may leave out; `digests` which digests
  // the digest stage takes. `observer` is for tests.
  PackageStream(const WString& archivePath, const FollowTarget& target, ArchiveDigests digests,
                PackageStreamObserver* observer = nullptr);
  PackageStream(const PackageStream&) = delete;
  PackageStream& operator=(const PackageStream&) = delete;
  ~PackageStream() { Stop(); }

  void Start();
  // The writer of the archive (the download's thread, or the decoder) tells of each attempt and
  // each block that reached the file.
  PackageArrival& Arrival() { return arrival_; }
  void AttemptStarting() { arrival_.AttemptStarting(); }
  void BlockWritten(int64_t fileSize, bool fromZero) { arrival_.BlockWritten(fileSize, fromZero); }
  // The download is over: the follower stops after the entry it is unpacking, the digest once it
  // has hashed the rest. Only then may the results below be read.
  void Stop();

  // After Stop: the SHA-256 of the whole archive file, taken as it arrived; empty when it could
  // not be (no digest taken, the file started again, a read failed, or the file is not what was
  // hashed).
  std::string Digest();
  // After Stop: the BLAKE2b-512 of the whole archive file, taken alike (a signature covers it);
  // false when it could not be or was not asked for. Call once.
  bool Prehash(std::array<unsigned char, 64>& digest);

  // After Stop: the entries followed and unpacked into staging (folders made), and those followed
  // but left out because the install folder holds them byte for byte already.
  int UnpackedCount() const { return follower_.Followed().UnpackedCount(); }
  int LeftInPlaceCount() const { return follower_.Followed().LeftInPlaceCount(); }

  // After Stop, with the whole archive: CheckFollowedEntries on what the follower did, or
  // kDiscarded when the arrival was.
  Verdict Check(std::vector<bool>& unpacked, std::string& reason);

 private:
  const WString archive_;
  const FollowTarget target_;
  PackageArrival arrival_;  // before the stages that wait on it
  std::optional<PackageDigest> digest_;
  EntryFollower follower_;
  bool kept_ = true;  // after Stop: the arrival was not discarded
};
