/*
 * Checks the life of a temporary folder: each object makes a distinct, empty one, and Remove or
 * destruction deletes it with its contents. The tests copy the path first, because the object's
 * own is empty after Remove.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "sys/file_system.h"
#include "sys/open_file.h"
#include "sys/private_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateFolderTest, FreshFoldersAreRemovedWithTheirFiles) {
  PrivateFolder first, second;
  ASSERT_TRUE(first.Create());
  ASSERT_TRUE(second.Create());
  EXPECT_NE(first.Path(), second.Path());
  const WString path = first.Path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.back() == u'\\' || path.back() == u'/');
  EXPECT_TRUE(IsFolder(path));
  EXPECT_TRUE(fs::is_empty(fs::path(path)));

  // With a file inside, the removal below has to cope with a folder that is not empty.
  std::FILE* file = OpenFile(path + u"package.zip", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("data", file);
  std::fclose(file);
  first.Remove();
  EXPECT_TRUE(first.Path().empty());
  EXPECT_FALSE(fs::exists(fs::path(path)));

  const WString other = second.Path();
  { PrivateFolder moved; }  // nothing made, nothing removed
  EXPECT_TRUE(IsFolder(other));
}

TEST(PrivateFolderTest, DestructionRemovesTheFolder) {
  WString path;
  {
    PrivateFolder folder;
    ASSERT_TRUE(folder.Create());
    path = folder.Path();
  }
  EXPECT_FALSE(fs::exists(fs::path(path)));
}

}  // namespace
