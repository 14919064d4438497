/*
 * Runs the stages that unpack and hash an archive while it arrives, and hands out their results
 * only if Stop found that the arrival was not discarded.
 */
#include "engine/package_stream.h"

PackageStream::PackageStream(const WString& archivePath, const FollowTarget& target,
                             ArchiveDigests digests, PackageStreamObserver* observer)
    : archive_(archivePath),
      target_(target),
      follower_(arrival_, archive_, target_, observer) {
  if (digests != ArchiveDigests::kNone)
    digest_.emplace(arrival_, archive_, digests);
}

void PackageStream::Start() {
  // No follower thread: everything is unpacked once the package is whole.
  if (!follower_.Start()) arrival_.Discard();
  if (digest_) digest_->Start();
}

void PackageStream::Stop() {
  // The arrival stops first because both stages wait on it for bytes; the state is read last, once
  // they have ended.
  arrival_.Stop();
  follower_.Stop();
  if (digest_) digest_->Join();
  if (arrival_.State().discarded) kept_ = false;
}

std::string PackageStream::Digest() {
  // Without a digest stage the result is empty, as after a discarded arrival.
  if (!kept_ || !digest_) return std::string();
  return digest_->Sha256Hex();
}

bool PackageStream::Prehash(std::array<unsigned char, 64>& digest) {
  return kept_ && digest_ && digest_->Prehash(digest);
}

PackageStream::Verdict PackageStream::Check(std::vector<bool>& unpacked, std::string& reason) {
  if (!kept_) return Verdict::kDiscarded;
  return CheckFollowedEntries(archive_, target_.staging, follower_.Followed(), target_.unchanged,
                              unpacked, reason);
}
