#include "engine/package_digest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

// A wake-up per block costs more than hashing a megabyte late.
constexpr uint64_t kHashStep = 1 << 20;
constexpr size_t kChunk = 256 * 1024;

}  // namespace

PackageDigest::PackageDigest(PackageArrival& arrival, const WString& archivePath,
                             ArchiveDigests digests)
    : waiter_(arrival),
      archive_(archivePath),
      withSha256_(TakesSha256(digests)),
      withPrehash_(TakesBlake2b(digests)) {}

void PackageDigest::Start() {
  try {
    thread_ = std::thread([this] {
      try {
        Hash();
      } catch (...) {
        failed_ = true;  // nothing escapes the thread; the whole file is hashed afterwards
      }
      waiter_.Ended();
    });
  } catch (...) {
    failed_ = true;  // the whole file is hashed afterwards
  }
}

void PackageDigest::Hash() {
  std::FILE* file = nullptr;
  std::vector<char> chunk(kChunk);
  for (;;) {
    const ArrivalState arrived = waiter_.WaitForBytes(hashed_ + kHashStep);
    if (arrived.discarded) break;
    if (arrived.bytes == hashed_) {
      if (arrived.stopping) break;  // everything is hashed
      continue;
    }
    const uint64_t until = arrived.bytes;
    if (!file) file = OpenFileSharedForReading(archive_);
    if (!file || std::fseek(file, static_cast<long>(hashed_), SEEK_SET) != 0) {
      // Moved aside between attempts: the next block brings it back (a block after the one
      // seen may already have).
      if (file) std::fclose(file);
      file = nullptr;
      const ArrivalState later = waiter_.WaitForBlock(arrived.blocks);
      if (later.stopping && later.blocks == arrived.blocks) {
        failed_ = true;
        break;
      }
      continue;
    }
    while (hashed_ < until) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, until - hashed_));
      if (std::fread(chunk.data(), 1, n, file) != n ||
          (withSha256_ && !sha256_.Update(chunk.data(), n))) {
        failed_ = true;
        break;
      }
      if (withPrehash_) prehash_.Update(chunk.data(), n);
      hashed_ += n;
    }
    if (failed_) break;
  }
  if (file) std::fclose(file);
}

bool PackageDigest::HashedWhole() {
  return !failed_ && hashed_ != 0 && GetFileSize64(archive_) == hashed_;
}

std::string PackageDigest::Sha256Hex() {
  if (!withSha256_ || !HashedWhole()) return std::string();
  return sha256_.HexDigest();
}

bool PackageDigest::Prehash(std::array<unsigned char, 64>& digest) {
  if (!withPrehash_ || !HashedWhole()) return false;
  digest = prehash_.Finish();
  return true;
}
