#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/package_arrival.h"
#include "engine/package_signature.h"
#include "sys/sha256.h"
#include "sys/text.h"

// Which digests are taken of an archive file as it arrives.
enum class ArchiveDigests {
  kNone,           // nobody checks this file's (the ZIP decoded from a framed package: the pin
                   // holds for the bytes downloaded)
  kSha256,         // the pin's, and what names an unsigned package in the log
  kBlake2b,        // the BLAKE2b-512 a signature covers: a build that trusts keys, with no pin
  kSha256Blake2b,  // both: keys and a pin
};

inline bool TakesSha256(ArchiveDigests digests) {
  return digests == ArchiveDigests::kSha256 || digests == ArchiveDigests::kSha256Blake2b;
}
inline bool TakesBlake2b(ArchiveDigests digests) {
  return digests == ArchiveDigests::kBlake2b || digests == ArchiveDigests::kSha256Blake2b;
}

// The digest stage: a thread hashes the archive file as it arrives, a megabyte at a time, so that
// the pin (SHA-256) and the signature (BLAKE2b-512) are checked without reading the whole package
// again. Once the arrival stops it hashes the rest; a discarded arrival ends it, and a file it
// cannot read to the end leaves no digest (the caller then reads the whole file).
class PackageDigest {
 public:
  // `archivePath` is held, not copied: it outlives the digest. Each digest costs a tenth of an
  // install's work, so only those asked for are taken.
  PackageDigest(PackageArrival& arrival, const WString& archivePath, ArchiveDigests digests);
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;
  ~PackageDigest() { Join(); }

  void Start();
  // Once the arrival has stopped: waits for the thread.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // After Join: the digests of the whole archive file, taken as it arrived; empty (false) when
  // they could not be (a read failed, the file is not what was hashed, or the digest was not asked
  // for). Prehash once.
  std::string Sha256Hex();
  bool Prehash(std::array<unsigned char, 64>& digest);

 private:
  void Hash();
  bool HashedWhole();

  PackageArrival::Waiter waiter_;
  const WString& archive_;
  std::thread thread_;
  // The thread's own, read by others only after Join.
  const bool withSha256_;
  Sha256 sha256_;
  const bool withPrehash_;
  PackagePrehash prehash_;
  uint64_t hashed_ = 0;
  bool failed_ = false;
};
