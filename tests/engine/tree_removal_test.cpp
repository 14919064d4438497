// Removing a whole version's files, as the clean-up after a commit does: a tree shaped like a
// product (folders three levels deep, Chinese names, folders of more files than one thread takes
// at a time, empty and read-only files, links to places outside), by one thread and by several.
// Everything below goes and nothing a link points at does; a file that cannot go stays with
// the folders that lead to it, the rest goes, and the system's reason is kept. Nothing on another
// mount is entered (a tmpfs, or a bind mount of the same file system, on a subfolder or on the
// tree itself): what is there stays byte for byte, and the removal says why the tree is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sys/file_error.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"

namespace fs = std::filesystem;

namespace {

enum class Tree {
  kProduct,     // the whole tree goes
  kPinnedFile,  // one deep file cannot go
  kSingleFile,  // the path names a file, not a folder
  kMissing,     // nothing is there
  kMountedVolume,  // a tmpfs on a subfolder
  kBoundFolder,    // a subfolder bound onto itself: a mount of the same file system
  kMountedRoot,    // a tmpfs on the tree's own folder
};

struct RemovalCase {
  const char* name;
  Tree tree;
  int threads;
};
void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class TreeRemovalTest : public ::testing::TestWithParam<RemovalCase> {
 protected:
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);

  WString In(const WString& folder, std::initializer_list<const char16_t*> names) const {
    WString path = folder;
    for (const char16_t* name : names) path += (path.back() == sep ? u"" : WString(1, sep)) + name;
    return path;
  }

  // The product's tree in `root`, and beside it a folder and a file its links point at.
  void MakeProduct(const WString& root, const WString& outside) {
    for (int i = 0; i < 70; ++i) {
      const std::u16string n = Utf8ToUtf16(std::to_string(i));
      ASSERT_TRUE(WriteWholeFile(In(root, {u"data", (u"文件" + n + u".dll").c_str()}), std::string(i * 100, 'd')));
      ASSERT_TRUE(WriteWholeFile(In(root, {u"res", u"皮肤", u"第一", (u"图" + n + u".png").c_str()}), "png"));
    }
    ASSERT_TRUE(WriteWholeFile(In(root, {u"app.exe"}), "program"));
    ASSERT_TRUE(WriteWholeFile(In(root, {u"empty.dat"}), ""));
    ASSERT_TRUE(WriteWholeFile(In(root, {u"lang", u"只读.qm"}), "read-only"));
    ASSERT_TRUE(ApplyFileMode(In(root, {u"lang", u"只读.qm"}), kFileReadOnly, 0444));
    fs::create_directories(fs::path(In(root, {u"空", u"更空"})));
    ASSERT_TRUE(WriteWholeFile(In(outside, {u"theirs", u"keep.txt"}), "theirs"));
    ASSERT_TRUE(WriteWholeFile(In(outside, {u"theirs.txt"}), "theirs"));
    // Wine makes no real links: then the tree has none.
    linked = MakeSymbolicLink(In(outside, {u"theirs"}), In(root, {u"lib", u"linked"}), true) &&
             MakeSymbolicLink(In(outside, {u"theirs.txt"}), In(root, {u"lib", u"linked.txt"}), false);
  }

  ScratchFolder scratch;
  bool linked = false;
  // Released before the scratch folder goes, whatever an assertion left.
  SmallVolume volume;
  BoundFolder bound;
};

const RemovalCase kRemovalCases[] = {
    {"ProductOneThread", Tree::kProduct, 1},
    {"ProductEightThreads", Tree::kProduct, 8},
    {"PinnedFileOneThread", Tree::kPinnedFile, 1},
    {"PinnedFileEightThreads", Tree::kPinnedFile, 8},
    {"SingleFile", Tree::kSingleFile, 8},
    {"Missing", Tree::kMissing, 8},
    {"MountedVolumeOneThread", Tree::kMountedVolume, 1},
    {"MountedVolumeEightThreads", Tree::kMountedVolume, 8},
    {"BoundFolder", Tree::kBoundFolder, 8},
    {"MountedRoot", Tree::kMountedRoot, 8},
};

TEST_P(TreeRemovalTest, RemovesAllBelowAndNothingElse) {
  const RemovalCase& c = GetParam();
  const WString root = scratch.path + u"backup";
  const WString outside = scratch.path + u"outside";
  fs::create_directories(fs::path(root));
  fs::create_directories(fs::path(In(root, {u"lib"})));
  switch (c.tree) {
    case Tree::kProduct:
    case Tree::kPinnedFile:
    case Tree::kMountedVolume:
    case Tree::kBoundFolder:
      ASSERT_NO_FATAL_FAILURE(MakeProduct(root, outside));
      break;
    case Tree::kMountedRoot:
      break;
    case Tree::kSingleFile:
      fs::remove(fs::path(In(root, {u"lib"})));
      fs::remove(fs::path(root));
      ASSERT_TRUE(WriteWholeFile(root, "a file"));
      break;
    case Tree::kMissing:
      fs::remove_all(fs::path(root));
      break;
  }
  const WString deep = In(root, {u"res", u"皮肤", u"第一", u"图7.png"});
  PinnedFile pinned;
  if (c.tree == Tree::kPinnedFile && !pinned.Hold(deep))
    GTEST_SKIP() << "a file cannot be pinned here (Linux needs root)";
  // Someone's data on a mount inside the tree (or on the tree itself).
  const WString mounted = c.tree == Tree::kMountedRoot ? root : In(root, {u"data", u"用户"});
  const std::string theirs = "their data\n" + std::string(3000, 'u');
  const bool mountedCase = c.tree == Tree::kMountedVolume || c.tree == Tree::kBoundFolder ||
                           c.tree == Tree::kMountedRoot;
  if (mountedCase) {
    fs::create_directories(fs::path(mounted));
    if (c.tree == Tree::kBoundFolder ? !bound.Bind(mounted) : !volume.Mount(mounted, 1))
      GTEST_SKIP() << "nothing can be mounted here (Linux as root mounts a tmpfs or binds a folder)";
    ASSERT_TRUE(WriteWholeFile(In(mounted, {u"用户.dat"}), theirs));
  }

  const bool removed = RemoveTreeOnThreads(root, c.threads);
  const std::string reason = LastFileError().Text();
  if (c.tree == Tree::kPinnedFile) {
    EXPECT_FALSE(removed);
    EXPECT_NE(reason.find("in use"), std::string::npos) << reason;
    // What leads to the pinned file stays; its neighbours and every other part went.
    EXPECT_EQ(FolderNames(root), std::vector<WString>{u"res"});
    EXPECT_EQ(FolderNames(In(root, {u"res", u"皮肤", u"第一"})), std::vector<WString>{u"图7.png"});
    pinned.Release();
    EXPECT_EQ(ReadWholeFile(deep), "png");
    EXPECT_TRUE(RemoveTreeOnThreads(root, c.threads));
  } else if (mountedCase) {
    EXPECT_FALSE(removed);
    EXPECT_NE(reason.find("on another volume"), std::string::npos) << reason;
    EXPECT_EQ(ReadWholeFile(In(mounted, {u"用户.dat"})), theirs);
    EXPECT_EQ(FolderNames(mounted), std::vector<WString>{u"用户.dat"});
    if (c.tree != Tree::kMountedRoot) {
      // Only the way to the mount is left.
      EXPECT_EQ(FolderNames(root), std::vector<WString>{u"data"});
      EXPECT_EQ(FolderNames(In(root, {u"data"})), std::vector<WString>{u"用户"});
    }
    volume.Unmount();
    bound.Release();
    EXPECT_TRUE(RemoveTreeOnThreads(root, c.threads)) << LastFileError().Text();
  } else {
    EXPECT_TRUE(removed) << reason;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(root))));
  EXPECT_EQ(FolderNames(scratch.path),
            c.tree == Tree::kSingleFile || c.tree == Tree::kMissing || c.tree == Tree::kMountedRoot
                ? std::vector<WString>{}
                : std::vector<WString>{u"outside"});
  if (linked) {
    EXPECT_EQ(ReadWholeFile(In(outside, {u"theirs", u"keep.txt"})), "theirs");
    EXPECT_EQ(ReadWholeFile(In(outside, {u"theirs.txt"})), "theirs");
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeRemovalTest, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

}  // namespace
