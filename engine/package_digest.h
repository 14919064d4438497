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
  kSha256,         // the pin's, logged with the package
  kSha256Blake2b,  // and the BLAKE2b-512 a signature covers: only a build that trusts keys
};

// The digest stage: a thread hashes the archive file as it arrives, a megabyte at a time, so that
// the pin (SHA-256) and the signature (BLAKE2b-512) are checked without reading the whole package
// again. Once the arrival stops it hashes the rest; a discarded arrival ends it, and a file it
// cannot read to the end leaves no digest (the caller then reads the whole file).
class PackageDigest {
 public:
  // `archivePath` is held, not copied: it outlives the digest. The BLAKE2b is taken only with
  // `withPrehash` (a tenth of an install's work where no signature is checked).
  PackageDigest(PackageArrival& arrival, const WString& archivePath, bool withPrehash);
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;
  ~PackageDigest() { Join(); }

  void Start();
  // Once the arrival has stopped: waits for the thread.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // After Join: the digests of the whole archive file, taken as it arrived; empty (false) when
  // they could not be (a read failed, or the file is not what was hashed; the prehash also when it
  // was not asked for). Prehash once.
  std::string Sha256Hex();
  bool Prehash(std::array<unsigned char, 64>& digest);

 private:
  void Hash();
  bool HashedWhole();

  PackageArrival::Waiter waiter_;
  const WString& archive_;
  std::thread thread_;
  // The thread's own, read by others only after Join.
  Sha256 sha256_;
  const bool withPrehash_;
  PackagePrehash prehash_;
  uint64_t hashed_ = 0;
  bool failed_ = false;
};
