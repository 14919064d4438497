#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sys/private_folder.h"

namespace {

TEST(PrivateFolderLinuxTest, OnlyTheOwnerMayEnter) {
  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  struct stat st;
  ASSERT_EQ(stat(Utf16ToUtf8(folder.Path()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

}  // namespace
