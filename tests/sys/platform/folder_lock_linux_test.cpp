// The install folder's lock file on Linux: another account must be able to take it, so the file
// this process makes is readable by everyone whatever the umask, and an account without write
// access to it still locks it. What another user planted at its name (a link, a FIFO) is never
// followed or waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sys/file_error.h"
#include "sys/folder_lock.h"

namespace {

namespace fs = std::filesystem;

class FolderLockLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qh-folder-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);  // as the parent of an install folder
    lock = base + "/.Product.qhinstall-lock";
  }
  void TearDown() override { fs::remove_all(base); }

  std::string base, lock;
};

TEST_F(FolderLockLinuxTest, OneHolderAtATimeAndOpenToEveryAccount) {
  const mode_t previous = umask(077);
  FolderLock first, second;
  EXPECT_EQ(first.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kTaken);
  umask(previous);
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(second.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kHeld);
  first.Release();
  EXPECT_EQ(second.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kTaken);
  EXPECT_TRUE(fs::exists(lock));  // the file stays for the next one

  // Another account's file: readable only, and locked all the same.
  second.Release();
  ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(lock.c_str(), 12345, 12345), 0);
    ASSERT_EQ(setegid(12346), 0);
    ASSERT_EQ(seteuid(12346), 0);
  }
  const FolderLock::Result asOther = second.Acquire(Utf8ToUtf16(lock));
  if (geteuid() != getuid()) {
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
  }
  EXPECT_EQ(asOther, FolderLock::Result::kTaken);
  EXPECT_EQ(first.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kHeld);
}

TEST_F(FolderLockLinuxTest, PlantedNamesAreRefused) {
  const std::string target = base + "/target";
  {
    FolderLock probe;
    ASSERT_EQ(probe.Acquire(Utf8ToUtf16(target)), FolderLock::Result::kTaken);
  }
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
  FolderLock lockThroughLink;
  EXPECT_EQ(lockThroughLink.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kFailed);
  EXPECT_EQ(LastFileError().Text().rfind("a link (", 0), 0u) << LastFileError().Text();
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the link's target was not touched

  ASSERT_EQ(unlink(lock.c_str()), 0);
  ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
  FolderLock lockOnFifo;  // returns at once: a FIFO is opened without waiting for a writer
  EXPECT_EQ(lockOnFifo.Acquire(Utf8ToUtf16(lock)), FolderLock::Result::kFailed);
}

}  // namespace
