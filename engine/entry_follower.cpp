#include "engine/entry_follower.h"

#include <algorithm>

#include "engine/entry_name.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// The reader seeks with the C runtime's long; past this the entries wait for the directory.
constexpr uint64_t kFollowLimit = 0x7FFFFFFF;

}  // namespace

EntryFollower::EntryFollower(PackageArrival& arrival, const WString& archivePath,
                             const FollowTarget& target, PackageStreamObserver* observer)
    : arrival_(arrival),
      waiter_(arrival, observer),
      archive_(archivePath),
      target_(target),
      final_(target_.finalFolder.empty() ? target_.staging : target_.finalFolder),
      observer_(observer) {}

bool EntryFollower::Start() {
  try {
    thread_ = std::thread([this] {
      // Unpacking early pays when the network is slower than the machine. When the download
      // itself needs the processors (a fast link, TLS), the follower only takes what is left, so
      // that it never slows the transfer down; what it has not reached is unpacked at the end.
      priority_.LowerThisThread();
      try {
        Follow();
      } catch (...) {
        // Nothing escapes the thread; what it unpacked may be cut short: everything is unpacked
        // once the package is whole.
        arrival_.Discard();
      }
      reader_.Close();
      if (headers_) std::fclose(headers_);
      headers_ = nullptr;
      waiter_.Ended();
    });
    return true;
  } catch (...) {
    waiter_.Ended();
    return false;
  }
}

void EntryFollower::Stop() {
  priority_.WaitedFor();  // waited for from here on: it must not wait for spare time any more
  if (thread_.joinable()) thread_.join();
}

// The file stays open between reads (shared: between attempts the download moves it aside and
// back); a read that fails opens it anew the next time. Headers are read from a window of the
// arrived bytes: most follow each other within it, and each seek of the C runtime costs a system
// call.
bool EntryFollower::ReadAt(uint64_t offset, size_t size, std::string& bytes) {
  constexpr size_t kWindowSize = 64 * 1024;
  const uint64_t windowEnd = windowStart_ + window_.size();
  if (offset >= windowStart_ && offset + size <= windowEnd) {
    bytes.assign(window_, static_cast<size_t>(offset - windowStart_), size);
    return true;
  }
  const uint64_t arrived = arrival_.State().bytes;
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

void EntryFollower::Follow() {
  uint64_t next = 0;
  std::string bytes;
  for (;;) {
    LocalHeader header;
    if (next + LocalHeader::kFixedSize > kFollowLimit || !WaitFor(next + 4)) return;
    const uint64_t seen = arrival_.State().blocks;
    // A read that fails finds the file moved aside for a moment: the next block brings it back.
    auto retry = [&] { return WaitForBlock(seen); };
    if (!ReadAt(next, 4, bytes)) {
      if (retry()) continue;
      return;
    }
    const ZipRecord record = RecordAt(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (record == ZipRecord::kCentralDirectory) {
      followed_.reachedDirectory = true;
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
    ++followed_.headers;
    const Outcome outcome = UnpackEntry(header);
    if (outcome == Outcome::kDiscard) arrival_.Discard();
    if (outcome != Outcome::kDone) return;
    next = header.DataEnd();
  }
}

EntryFollower::Outcome EntryFollower::UnpackEntry(const LocalHeader& header) {
  // What the follower does not unpack waits for the directory, as in a classic run.
  if (header.Encrypted() || (header.method != kStored && header.method != kDeflated) ||
      header.name.size() > 3 * kMaxEntryNameLength)
    return Outcome::kDone;
  FollowedEntry entry;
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
  entry.leftOut = target_.unchanged && !entry.folder &&
                  target_.unchanged(cleaned, {entry.size, entry.crc});
  if (!entry.leftOut) {
    PackageReader& reader = reader_;  // closed after each entry: the download may move the file
    for (;;) {
      const uint64_t seen = arrival_.State().blocks;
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
    if (reader.Extract(0, target_.staging + cleaned) != StepError::kNone) return Outcome::kDiscard;
    reader.Close();
    entry.modification = read.times.modification;
  }
  followed_.entries.push_back(std::move(entry));
  if (observer_) observer_->EntryFollowed(followed_.entries.back().extent);
  return Outcome::kDone;
}
