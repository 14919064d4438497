#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/package_stream.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/raw_zip.h"

namespace {

// Tells when the follower has done what `written` bytes allow: with all of them arrived it
// waits for bytes beyond them, or it follows no more. (Its first wait, for a header before any
// byte has come, is not that.)
class FollowerCaughtUp : public PackageStreamObserver {
 public:
  explicit FollowerCaughtUp(uint64_t written) : written_(written) {}
  void Changed(const ArrivalWait& wait, const ArrivalState& arrived) override {
    std::lock_guard<std::mutex> guard(lock_);
    done_ = done_ || wait.kind == ArrivalWait::Kind::kEnded ||
            (wait.kind == ArrivalWait::Kind::kBytes && arrived.bytes >= written_ &&
             wait.target > arrived.bytes);
    changed_.notify_all();
  }
  void EntryFollowed(const EntryExtent&) override {}
  bool Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return done_; });
  }

 private:
  const uint64_t written_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
};

// What goes wrong on the follower's thread (here the question whether a file is in place already
// throws, as an allocation that fails would) stays there: the stream is discarded, so that
// everything is unpacked once the package is whole, and the program goes on.
TEST(PackageStreamTest, AFailureOnTheFollowersThreadDiscardsTheStream) {
  ScratchFolder scratch;
  const WString archive = scratch.path + u"package.zip";
  const WString staging = scratch.path + u"staging" + scratch.path.back();
  const std::string bytes = RawZip({{"first.txt", "first"}, {"second.txt", "second"}});
  ASSERT_TRUE(WriteWholeFile(archive, bytes));
  ASSERT_TRUE(WriteWholeFile(staging + u"placeholder", ""));
  UnchangedFile throws = [](const WString&, const EntryFile&) -> bool { throw std::bad_alloc(); };
  FollowerCaughtUp caughtUp(bytes.size());
  PackageStream stream(archive, FollowTarget{staging, WString(), throws}, ArchiveDigests::kSha256,
                       &caughtUp);
  stream.Start();
  stream.AttemptStarting();
  stream.BlockWritten(static_cast<int64_t>(bytes.size()), true);
  ASSERT_TRUE(caughtUp.Wait());
  stream.Stop();
  std::vector<bool> unpacked;
  std::string reason;
  EXPECT_EQ(stream.Check(unpacked, reason), PackageStream::Verdict::kDiscarded) << reason;
  EXPECT_TRUE(stream.Digest().empty());
  EXPECT_EQ(FolderNames(staging), std::vector<WString>{u"placeholder"});
}

}  // namespace
