/*
 * Checks the resources built into the program, which are looked up by a type name and a number.
 * LoadResource answers whether it found one and fills the caller's string only then.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/resource.h"

namespace {

TEST(Resource, SkinArchiveIsEmbedded) {
  std::string zip;
  ASSERT_TRUE(LoadResource("ZIP", 135, zip));
  ASSERT_GT(zip.size(), 1000u);
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  // Entry names are stored in the clear in the local headers.
  for (const char* name : {"themes/default/global.xml", "themes/default/pdf/controls.xml",
                           "themes/default/pdf/popwnd.xml", "themes/default/public/bk/bk_shadow.png"})
    EXPECT_NE(zip.find(name), std::string::npos) << name;
  // No archive comment: the end record closes the file with a zero comment length.
  ASSERT_GE(zip.size(), 22u);
  // An end record without a comment is 22 bytes long, so its signature has to start exactly 22
  // bytes before the end.
  EXPECT_EQ(zip.substr(zip.size() - 22, 4), std::string("PK\x05\x06", 4));
  EXPECT_EQ(zip.substr(zip.size() - 2), std::string("\0\0", 2));
}

TEST(Resource, LicenceIsUtf8WithCrLfLines) {
  std::string text;
  ASSERT_TRUE(LoadResource("TXT", 132, text));
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  size_t lines = 0;
  for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
  EXPECT_EQ(lines, 18u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_NE(text.find("一."), std::string::npos);
  EXPECT_NE(text.find("八."), std::string::npos);
}

TEST(Resource, UnknownResourceIsAbsent) {
  std::string bytes = "keep";
  // Each lookup gets one half right, first the type and then the number: both have to match.
  EXPECT_FALSE(LoadResource("ZIP", 136, bytes));
  EXPECT_FALSE(LoadResource("BIN", 135, bytes));
  EXPECT_EQ(bytes, "keep");
}

}  // namespace
