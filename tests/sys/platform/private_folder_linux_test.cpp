#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sys/private_folder.h"

namespace {

namespace fs = std::filesystem;

// A user id no account has: a folder given to it belongs to "another user".
constexpr uid_t kOtherUser = 12345;

TEST(PrivateFolderLinuxTest, OnlyTheOwnerMayEnter) {
  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  struct stat st;
  ASSERT_EQ(stat(Utf16ToUtf8(folder.Path()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// $TMPDIR is used only when no other user can change it: the installer may run as root, and a
// user who can rename the private folder away could swap the package between its check and its
// unpacking. Otherwise the folder goes under /tmp.
struct TmpdirCase {
  const char* name;
  const char* tmpdir;  // inside the case's folder
  const char* usedAs;  // where the private folder then goes, inside the case's folder; null: /tmp
  bool needsRoot;      // gives a folder to another user
};
void PrintTo(const TmpdirCase& c, std::ostream* out) { *out << c.name; }

class TemporaryRootTest : public ::testing::TestWithParam<TmpdirCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qh-tmpdir-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    const char* previous = std::getenv("TMPDIR");
    hadTmpdir = previous != nullptr;
    if (previous) previousTmpdir = previous;
  }
  void TearDown() override {
    if (hadTmpdir) {
      setenv("TMPDIR", previousTmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // A folder with exactly `mode`, owned by `owner`.
  void MakeFolder(const std::string& relative, mode_t mode, uid_t owner) {
    const std::string path = base + "/" + relative;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    if (owner != geteuid()) {
      ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    }
  }

  std::string base;
  bool hadTmpdir = false;
  std::string previousTmpdir;
};

TEST_P(TemporaryRootTest, OnlyAFolderNoOtherUserControls) {
  const TmpdirCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another user (uid " << kOtherUser << ")";
  MakeFolder("own", 0700, geteuid());
  MakeFolder("sticky", 01777, geteuid());
  MakeFolder("open", 0777, geteuid());
  ASSERT_EQ(symlink((base + "/own").c_str(), (base + "/link").c_str()), 0);
  if (c.needsRoot) {
    MakeFolder("other", 0700, kOtherUser);
    MakeFolder("theirs", 0755, geteuid());
    MakeFolder("theirs/own", 0700, geteuid());
    ASSERT_EQ(chown((base + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
  }
  setenv("TMPDIR", (base + "/" + c.tmpdir).c_str(), 1);

  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  const std::string path = Utf16ToUtf8(folder.Path());
  const std::string expected = c.usedAs ? base + "/" + c.usedAs + "/" : std::string("/tmp/");
  EXPECT_EQ(path.compare(0, expected.size(), expected), 0) << path;
  EXPECT_EQ(path.find('/', expected.size()), path.size() - 1) << path;
  if (c.needsRoot) {
    EXPECT_TRUE(fs::is_empty(base + "/other"));
    EXPECT_TRUE(fs::is_empty(base + "/theirs/own"));
  }
}

// What runs cut off before they could clean up left behind goes at the next start; nothing else in
// the temporary folder is touched, however many entries it holds.
TEST_F(TemporaryRootTest, StaleFoldersOfOursGoAndNothingElse) {
  MakeFolder("tmp", 0700, geteuid());
  const std::string tmp = base + "/tmp/";
  auto write = [](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs("kept?", f);
    std::fclose(f);
  };
  MakeFolder("tmp/qhinstall-download-a1B2c3", 0700, geteuid());  // a cut-off run's
  MakeFolder("tmp/qhinstall-download-a1B2c3/inner", 0700, geteuid());
  write(tmp + "qhinstall-download-a1B2c3/package.zip");
  write(tmp + "qhinstall-download-a1B2c3/inner/file");
  MakeFolder("tmp/qhinstall-download-open", 0777, geteuid());  // others may write: not ours
  write(tmp + "qhinstall-download-file");                         // not a folder
  MakeFolder("tmp/qhinstall-other", 0700, geteuid());             // another name
  MakeFolder("tmp/unrelated", 0700, geteuid());
  write(tmp + "unrelated/file");
  for (int i = 0; i < 300; ++i) write(tmp + "entry-" + std::to_string(i));
  setenv("TMPDIR", tmp.c_str(), 1);

  PrivateFolder::RemoveStale();

  EXPECT_FALSE(fs::exists(tmp + "qhinstall-download-a1B2c3"));
  EXPECT_TRUE(fs::is_directory(tmp + "qhinstall-download-open"));
  EXPECT_TRUE(fs::is_regular_file(tmp + "qhinstall-download-file"));
  EXPECT_TRUE(fs::is_directory(tmp + "qhinstall-other"));
  EXPECT_TRUE(fs::is_regular_file(tmp + "unrelated/file"));
  EXPECT_TRUE(fs::is_regular_file(tmp + "entry-299"));
}

INSTANTIATE_TEST_SUITE_P(
    Tmpdir, TemporaryRootTest,
    ::testing::Values(TmpdirCase{"OwnFolder", "own", "own", false},
                      TmpdirCase{"StickyFolderWritableByAll", "sticky", "sticky", false},
                      TmpdirCase{"FolderWritableByOthers", "open", nullptr, false},
                      TmpdirCase{"LinkToOwnFolder", "link", "own", false},
                      TmpdirCase{"OtherUsersFolder", "other", nullptr, true},
                      TmpdirCase{"OwnFolderInsideOtherUsersFolder", "theirs/own", nullptr, true}),
    [](const ::testing::TestParamInfo<TmpdirCase>& info) { return std::string(info.param.name); });

}  // namespace
