#include "engine/package_stream.h"

#include <algorithm>
#include <unordered_map>

#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "sys/open_file.h"

namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// The reader seeks with the C runtime's long; past this the entries wait for the directory.
constexpr uint64_t kFollowLimit = 0x7FFFFFFF;
constexpr uint64_t kHashStep = 1 << 20;

}  // namespace

PackageStream::PackageStream(const WString& archivePath, const WString& stagingFolder,
                             UnchangedFile unchanged, const WString& finalFolder,
                             bool takeDigest)
    : archive_(archivePath),
      staging_(stagingFolder),
      unchanged_(std::move(unchanged)),
      takeDigest_(takeDigest),
      final_(finalFolder.empty() ? stagingFolder : finalFolder) {}

void PackageStream::Start() {
  try {
    thread_ = std::thread([this] {
      {
        // Unpacking early pays when the network is slower than the machine. When the download
        // itself needs the processors (a fast link, TLS), the follower only takes what is left, so
        // that it never slows the transfer down; what it has not reached is unpacked at the end.
        LoweredThread lowered = LoweredThread::LowerThisThread();
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) lowered.Restore();
        else follower_ = std::move(lowered);
      }
      Follow();
      reader_.Close();
      if (headers_) std::fclose(headers_);
      headers_ = nullptr;
      std::lock_guard<std::mutex> guard(lock_);
      FollowerWaits(FollowerWait::kEnded);
    });
  } catch (...) {  // no thread: everything is unpacked once the package is whole
    std::lock_guard<std::mutex> guard(lock_);
    discarded_ = true;
    FollowerWaits(FollowerWait::kEnded);
  }
  if (!takeDigest_) {
    hashFailed_ = true;
    return;
  }
  try {
    hashThread_ = std::thread([this] { Hash(); });
  } catch (...) {
    hashFailed_ = true;  // the whole file is hashed afterwards
  }
}

void PackageStream::Hash() {
  constexpr size_t kChunk = 256 * 1024;
  std::FILE* file = nullptr;
  std::vector<char> chunk(kChunk);
  for (;;) {
    uint64_t until = 0, seen = 0;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // A megabyte at a time while the download goes on: a wake-up per block costs more.
      hashWants_ = hashed_ + kHashStep;
      hashChanged_.wait(guard, [&] { return available_ >= hashWants_ || stopping_ || discarded_; });
      if (discarded_) break;
      if (available_ == hashed_) {
        if (stopping_) break;  // everything is hashed
        continue;
      }
      until = available_;
      seen = blocks_;  // a block after this one may already have brought the file back
    }
    if (!file) file = OpenFileSharedForReading(archive_);
    if (!file || std::fseek(file, static_cast<long>(hashed_), SEEK_SET) != 0) {
      // Moved aside between attempts: the next block brings it back.
      if (file) std::fclose(file);
      file = nullptr;
      std::unique_lock<std::mutex> guard(lock_);
      anyBlockWanted_ = true;
      hashChanged_.wait(guard, [&] { return blocks_ > seen || stopping_ || discarded_; });
      if (stopping_ && blocks_ == seen) {
        hashFailed_ = true;
        break;
      }
      continue;
    }
    while (hashed_ < until) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, until - hashed_));
      if (std::fread(chunk.data(), 1, n, file) != n || !hash_.Update(chunk.data(), n)) {
        hashFailed_ = true;
        break;
      }
      prehash_.Update(chunk.data(), n);
      hashed_ += n;
    }
    if (hashFailed_) break;
  }
  if (file) std::fclose(file);
}

bool PackageStream::HashedWhole() {
  return kept_ && !hashFailed_ && hashed_ != 0 && GetFileSize64(archive_) == hashed_;
}

std::string PackageStream::Digest() {
  if (!HashedWhole()) return std::string();
  return hash_.HexDigest();
}

bool PackageStream::Prehash(std::array<unsigned char, 64>& digest) {
  if (!HashedWhole()) return false;
  digest = prehash_.Finish();
  return true;
}

void PackageStream::AttemptStarting() {
  std::lock_guard<std::mutex> guard(lock_);
  newAttempt_ = true;
}

void PackageStream::BlockWritten(int64_t fileSize, bool fromZero) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t size = static_cast<uint64_t>(fileSize);
  // A later attempt that writes the file from its start again brings bytes that need not be the
  // ones unpacked so far.
  if ((newAttempt_ && fromZero && available_ > 0) || size < available_) discarded_ = true;
  newAttempt_ = false;
  available_ = size;
  ++blocks_;
  // Only a block that brings what a waiting thread needs wakes it.
  const bool everyone = discarded_ || anyBlockWanted_;
  anyBlockWanted_ = false;
  if (everyone || available_ >= followerWants_) followerChanged_.notify_one();
  if (everyone || available_ >= hashWants_) hashChanged_.notify_one();
}

void PackageStream::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    follower_.Restore();  // waited for from here on: it must not wait for spare time any more
    followerChanged_.notify_one();
    hashChanged_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  if (hashThread_.joinable()) hashThread_.join();
  std::lock_guard<std::mutex> guard(lock_);
  if (discarded_) kept_ = false;
}

void PackageStream::Discard() {
  std::lock_guard<std::mutex> guard(lock_);
  discarded_ = true;
}

void PackageStream::FollowerWaits(FollowerWait what) {
  followerWait_ = what;
  if (what != FollowerWait::kNothing) followerWaiting_.notify_all();
}

void PackageStream::WaitForFollower() {
  std::unique_lock<std::mutex> guard(lock_);
  // A wait that the bytes written already end is no wait: the follower is about to go on.
  followerWaiting_.wait(guard, [&] {
    switch (followerWait_) {
      case FollowerWait::kEnded: return true;
      case FollowerWait::kBytes: return available_ < followerWants_ && !stopping_ && !discarded_;
      case FollowerWait::kBlock: return blocks_ == followerSawBlocks_ && !stopping_ && !discarded_;
      case FollowerWait::kNothing: return false;
    }
    return false;
  });
}

std::vector<PackageStream::Extent> PackageStream::UnpackedExtents() const {
  std::vector<Extent> extents;
  for (const Unpacked& entry : entries_) extents.push_back(entry.extent);
  return extents;
}

uint64_t PackageStream::BlocksSeen() {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_;
}

bool PackageStream::WaitForBlock(uint64_t seen) {
  std::unique_lock<std::mutex> guard(lock_);
  anyBlockWanted_ = true;
  followerSawBlocks_ = seen;
  FollowerWaits(FollowerWait::kBlock);
  followerChanged_.wait(guard, [&] { return blocks_ > seen || stopping_ || discarded_; });
  FollowerWaits(FollowerWait::kNothing);
  return !stopping_ && !discarded_;
}

bool PackageStream::WaitFor(uint64_t bytes) {
  std::unique_lock<std::mutex> guard(lock_);
  followerWants_ = bytes;
  FollowerWaits(FollowerWait::kBytes);
  followerChanged_.wait(guard, [&] { return available_ >= bytes || stopping_ || discarded_; });
  FollowerWaits(FollowerWait::kNothing);
  return available_ >= bytes && !stopping_ && !discarded_;
}

// The file stays open between reads (shared: between attempts the download moves it aside and
// back); a read that fails opens it anew the next time. Headers are read from a window of the
// arrived bytes: most follow each other within it, and each seek of the C runtime costs a system
// call.
bool PackageStream::ReadAt(uint64_t offset, size_t size, std::string& bytes) {
  constexpr size_t kWindowSize = 64 * 1024;
  const uint64_t windowEnd = windowStart_ + window_.size();
  if (offset >= windowStart_ && offset + size <= windowEnd) {
    bytes.assign(window_, static_cast<size_t>(offset - windowStart_), size);
    return true;
  }
  uint64_t arrived = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    arrived = available_;
  }
  if (!headers_) headers_ = OpenFileSharedForReading(archive_);
  if (!headers_) return false;
  // Only bytes that have arrived: those after them may still change.
  const uint64_t ahead = arrived > offset ? std::min<uint64_t>(kWindowSize, arrived - offset) : 0;
  window_.resize(static_cast<size_t>(std::max<uint64_t>(size, ahead)));
  windowStart_ = offset;
  if (std::fseek(headers_, static_cast<long>(offset), SEEK_SET) == 0 &&
      std::fread(&window_[0], 1, window_.size(), headers_) == window_.size()) {
    bytes.assign(window_, 0, size);
    return true;
  }
  window_.clear();
  std::fclose(headers_);
  headers_ = nullptr;
  return false;
}

void PackageStream::Follow() {
  uint64_t next = 0;
  std::string bytes;
  for (;;) {
    LocalHeader header;
    if (next + LocalHeader::kFixedSize > kFollowLimit || !WaitFor(next + 4)) return;
    const uint64_t seen = BlocksSeen();
    // A read that fails finds the file moved aside for a moment: the next block brings it back.
    auto retry = [&] { return WaitForBlock(seen); };
    if (!ReadAt(next, 4, bytes)) {
      if (retry()) continue;
      return;
    }
    const ZipRecord record = RecordAt(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (record == ZipRecord::kCentralDirectory) {
      reachedDirectory_ = true;
      return;
    }
    if (record != ZipRecord::kLocalHeader || !WaitFor(next + LocalHeader::kFixedSize)) return;
    if (!ReadAt(next, LocalHeader::kFixedSize, bytes)) {
      if (retry()) continue;
      return;
    }
    ReadLocalHeaderFixed(reinterpret_cast<const unsigned char*>(bytes.data()), next, header);
    const uint64_t namesEnd = header.DataStart();
    if (!WaitFor(namesEnd)) return;
    if (!ReadAt(next + LocalHeader::kFixedSize, namesEnd - next - LocalHeader::kFixedSize, bytes)) {
      if (retry()) continue;
      return;
    }
    // Without sizes the next header's place is unknown: the rest waits for the directory. A ZIP64
    // field may give any size: one that reaches past the limit would wrap the data's end around.
    if (!ReadLocalHeaderNames(bytes, header) || header.SizesFollowData() ||
        namesEnd > kFollowLimit || header.compressedSize > kFollowLimit - namesEnd ||
        !WaitFor(header.DataEnd()))
      return;
    ++followed_;
    const Outcome outcome = UnpackEntry(header);
    if (outcome == Outcome::kDiscard) Discard();
    if (outcome != Outcome::kDone) return;
    next = header.DataEnd();
  }
}

PackageStream::Outcome PackageStream::UnpackEntry(const LocalHeader& header) {
  // What the stream does not unpack waits for the directory, as in a classic run.
  if (header.Encrypted() || (header.method != kStored && header.method != kDeflated) ||
      header.name.size() > 3 * kMaxEntryNameLength)
    return Outcome::kDone;
  Unpacked entry;
  entry.name = Utf8ToUtf16(header.name);
  if (entry.name.size() > kMaxEntryNameLength) return Outcome::kDone;
  const WString cleaned = EntryPath(entry.name);
  if (cleaned.empty() || PathTooLong(final_ + cleaned)) return Outcome::kDone;
  entry.extent = {header.offset, header.DataStart(), header.DataEnd()};
  entry.size = header.size;
  entry.crc = header.crc;
  entry.packedSize = header.compressedSize;
  entry.method = header.method;
  entry.folder = entry.name.back() == u'/' || entry.name.back() == u'\\';
  // Out of the archive's order only when no entry can overwrite another.
  if (clashes_.Add(cleaned, entry.folder)) return Outcome::kDiscard;
  entry.cleaned = cleaned;
  // The header holds no mode: a file left out here is asked again with the directory's.
  entry.leftOut = unchanged_ && !entry.folder && unchanged_(cleaned, {entry.size, entry.crc});
  if (!entry.leftOut) {
    PackageReader& reader = reader_;  // closed after each entry: the download may move the file
    for (;;) {
      const uint64_t seen = BlocksSeen();
      if (reader.OpenArrivedEntry(archive_, header) == StepError::kNone) break;
      // Moved aside for a moment, the file comes back with the next block; there, it holds an
      // entry that cannot be read, which waits for the directory.
      if (PathExists(archive_) || !WaitForBlock(seen)) return Outcome::kStop;
    }
    // The reader must see exactly the entry the header describes.
    PackageEntry read;
    uint64_t start = 0;
    if (!reader.Entry(0, read) || read.name != entry.name || read.size != entry.size ||
        read.crc != entry.crc || !reader.DataStart(0, start) || start != entry.extent.dataStart)
      return Outcome::kDiscard;
    if (reader.Extract(0, staging_ + cleaned) != StepError::kNone) return Outcome::kDiscard;
    reader.Close();
    entry.modification = read.times.modification;
  }
  entries_.push_back(std::move(entry));
  return Outcome::kDone;
}

int PackageStream::LeftInPlaceCount() const {
  int left = 0;
  for (const Unpacked& entry : entries_) left += entry.leftOut ? 1 : 0;
  return left;
}

PackageStream::Verdict PackageStream::Check(std::vector<bool>& unpacked, std::string& reason) {
  if (!kept_) return Verdict::kDiscarded;
  PackageReader reader;
  // The classic path says what is wrong with an archive that cannot be read whole.
  if (reader.Open(archive_) != StepError::kNone) return Verdict::kDiscarded;
  const int n = reader.EntryCount();
  unpacked.assign(static_cast<size_t>(n), false);
  std::unordered_map<uint64_t, size_t> byStart;
  for (size_t k = 0; k < entries_.size(); ++k) byStart[entries_[k].extent.dataStart] = k;
  std::vector<bool> matched(entries_.size(), false);
  size_t matches = 0;
  for (int i = 0; i < n; ++i) {
    PackageEntry listed;
    uint64_t start = 0;
    // An entry the directory lists but whose header cannot be read is reported by extraction.
    if (!reader.Entry(i, listed) || !reader.DataStart(i, start)) continue;
    auto found = byStart.find(start);
    if (found == byStart.end()) continue;
    const Unpacked& entry = entries_[found->second];
    if (matched[found->second]) {
      reason = "two directory entries share the data of " + Utf16ToUtf8(entry.name);
      return Verdict::kDisagrees;
    }
    // A folder only its mode marks (no trailing "/") was written as a file: start again.
    if (listed.folder != entry.folder) return Verdict::kDiscarded;
    // Every field the classic path reads the data by: it must find what the stream unpacked.
    if (listed.name != entry.name || listed.size != entry.size || listed.crc != entry.crc ||
        listed.packedSize != entry.packedSize || listed.method != entry.method) {
      reason = "the directory's entry " + Utf16ToUtf8(listed.name) + " disagrees with its header (" +
               Utf16ToUtf8(entry.name) + ")";
      return Verdict::kDisagrees;
    }
    matched[found->second] = true;
    ++matches;
    if (entry.leftOut) {
      // In place only with the directory's attributes and mode as well; else written anew.
      if (!unchanged_(entry.cleaned, {listed.size, listed.crc, true, listed.attributes, listed.unixMode}))
        continue;
    } else {
      // A time the header did not carry as the directory does: written again from the directory.
      if (listed.times.modification != entry.modification) continue;
      if (!entry.folder) ApplyFileMode(staging_ + entry.cleaned, listed.attributes, listed.unixMode);
    }
    unpacked[i] = true;
  }
  if (matches != entries_.size()) {
    for (size_t k = 0; k < entries_.size(); ++k)
      if (!matched[k]) reason = "the directory does not list " + Utf16ToUtf8(entries_[k].name);
    return Verdict::kDisagrees;
  }
  if (reachedDirectory_ && static_cast<uint64_t>(n) != followed_) {
    reason = FormatString("the directory lists %d entries, the headers %llu", n,
                          static_cast<unsigned long long>(followed_));
    return Verdict::kDisagrees;
  }
  return Verdict::kAgrees;
}
