#pragma once
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/destination_clashes.h"
#include "engine/extract_package.h"
#include "engine/local_header.h"
#include "engine/package_reader.h"
#include "engine/package_signature.h"
#include "sys/file_system.h"
#include "sys/sha256.h"
#include "sys/thread_priority.h"
#include "sys/text.h"

// Unpacks the package while it downloads. A thread follows the local headers behind the bytes
// already in the archive file and unpacks into staging each entry whose data has fully arrived,
// through the engine's one reader (PackageReader). It stops following at the central directory,
// at an entry whose sizes follow its data (a data descriptor) and at anything it cannot read:
// those entries wait for the directory.
//
// - The download writes the archive as always and calls BlockWritten after each block.
// - A file that starts again from zero in a later attempt (or shrinks) discards the stream: what
//   was unpacked is then worth nothing (Check says kDiscarded). A resumed transfer continues it.
// - Nothing is trusted until Check has compared the central directory with what was unpacked.
// - The follower runs below the program's other threads: it unpacks on time the download leaves,
//   and gets its normal priority back once Stop waits for it.
// - A second thread hashes the file as it arrives, so that the pin and the signature are checked
//   without reading the whole package again.
class PackageStream {
 public:
  // `unchanged` (may be null) is asked about each file entry as ExtractPackageWithReason asks;
  // names are held to the length the platform allows below `finalFolder` (empty: the staging
  // folder), as ExtractRestOfPackage holds them. Without `takeDigest` no digest thread runs (a
  // file whose digest nobody checks, such as the ZIP decoded from a framed package: the pin holds
  // for the bytes downloaded).
  PackageStream(const WString& archivePath, const WString& stagingFolder, UnchangedFile unchanged,
                const WString& finalFolder = WString(), bool takeDigest = true);
  PackageStream(const PackageStream&) = delete;
  PackageStream& operator=(const PackageStream&) = delete;
  ~PackageStream() { Stop(); }

  void Start();
  // Download thread: a new attempt begins; then each block that reached the file.
  void AttemptStarting();
  void BlockWritten(int64_t fileSize, bool fromZero);
  // The download is over: the follower stops after the entry it is unpacking, the digest thread
  // once it has hashed the rest. Only then may the results below be read.
  void Stop();

  // After Stop: the SHA-256 of the whole archive file, taken as it arrived; empty when it could
  // not be (the file started again, a read failed, or the file is not what was hashed).
  std::string Digest();
  // After Stop: the BLAKE2b-512 of the whole archive file, taken alike (a signature covers it);
  // false when it could not be. Call once.
  bool Prehash(std::array<unsigned char, 64>& digest);

  // After Stop: the entries followed and unpacked into staging (folders made), and those followed
  // but left out because the install folder holds them byte for byte already.
  int UnpackedCount() const { return static_cast<int>(entries_.size()) - LeftInPlaceCount(); }
  int LeftInPlaceCount() const;

  // For tests that hand the stream its blocks themselves: waits until the follower has followed
  // what the bytes written so far allow (it waits for more bytes or a block, or follows no more).
  void WaitForFollower();
  // Where each entry unpacked so far lies in the archive: its local header, the start and the end
  // of its data; in the order unpacked. After Stop, or after WaitForFollower.
  struct Extent {
    uint64_t header = 0;
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0;
  };
  std::vector<Extent> UnpackedExtents() const;

  enum class Verdict { kAgrees, kDisagrees, kDiscarded };
  // After Stop, with the whole archive: every entry unpacked must be an entry of the central
  // directory at the same place with the same name, size, CRC, stored size and method, and the
  // directory must list no entry the headers followed did not show. On agreement `unpacked` flags
  // the directory's entries already in staging (their attributes applied); `reason` says what
  // disagreed.
  Verdict Check(std::vector<bool>& unpacked, std::string& reason);

 private:
  struct Unpacked {
    Extent extent;
    WString name;  // as stored
    uint64_t size = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint16_t method = 0;
    bool folder = false;
    int64_t modification = 0;
    WString cleaned;
    bool leftOut = false;  // a file already in place in the install folder: not unpacked
  };

  enum class Outcome { kDone, kStop, kDiscard };
  void Follow();
  // The digest thread: hashes the file's bytes as they arrive, to the end once stopping.
  void Hash();
  bool HashedWhole();
  // Waits until `bytes` of the file are there; false when the stream ends first.
  bool WaitFor(uint64_t bytes);
  // The blocks written so far, and a wait for one more than `seen`: false when the stream ends
  // first.
  uint64_t BlocksSeen();
  bool WaitForBlock(uint64_t seen);
  bool ReadAt(uint64_t offset, size_t size, std::string& bytes);
  // Unpacks the entry of `header` (or leaves it to the directory): kStop when following must end
  // there (the entry cannot be read, or the stream ends), kDiscard when the stream is worth
  // nothing any more.
  Outcome UnpackEntry(const LocalHeader& header);
  void Discard();
  // What the follower waits for; with lock_ held.
  enum class FollowerWait { kNothing, kBytes, kBlock, kEnded };
  void FollowerWaits(FollowerWait what);

  const WString archive_;
  const WString staging_;
  const UnchangedFile unchanged_;
  const bool takeDigest_;
  const WString final_;

  std::mutex lock_;
  LoweredThread follower_;  // the follower's lowered priority, given back when it is waited for
  std::condition_variable followerChanged_;  // each waited on by its one thread
  std::condition_variable hashChanged_;
  uint64_t available_ = 0;
  uint64_t blocks_ = 0;
  bool newAttempt_ = false;
  // What the waiting threads wait for: a block wakes them only when it brings it.
  uint64_t followerWants_ = 0;
  uint64_t hashWants_ = 0;
  bool anyBlockWanted_ = false;
  FollowerWait followerWait_ = FollowerWait::kNothing;
  uint64_t followerSawBlocks_ = 0;  // with kBlock: the blocks it had seen
  std::condition_variable followerWaiting_;
  bool stopping_ = false;
  bool discarded_ = false;

  // The thread's own, read by others only after Stop.
  std::thread thread_;
  std::thread hashThread_;
  Sha256 hash_;          // the digest thread's own
  PackagePrehash prehash_;  // the digest thread's own
  uint64_t hashed_ = 0;  // bytes hashed
  bool hashFailed_ = false;
  // One reader for every entry, so that its buffers are made once; closed between entries.
  PackageReader reader_;
  std::FILE* headers_ = nullptr;  // the archive, for reading headers
  std::string window_;            // arrived bytes read from it, from windowStart_
  uint64_t windowStart_ = 0;
  std::vector<Unpacked> entries_;
  DestinationClashes clashes_;
  bool reachedDirectory_ = false;
  uint64_t followed_ = 0;  // local headers followed
  bool kept_ = true;
};
