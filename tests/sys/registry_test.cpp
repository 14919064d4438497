/*
 * Exercises values under the current user's hive: what a failed read does to its outputs, names
 * that differ in case, value types, odd bytes and concurrent writers. A read has two outputs, the
 * text and the type; the tests of failed reads preset both, so that an output left alone can be
 * told from one that was written. The fixture names each test's key after the test, which keeps
 * their values apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sys/registry.h"
#include "sys/text.h"

namespace {

// Each test works below its own key, removed before and after.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = "Software\\QhRegistryTest\\" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Values left by a run that was cut off would otherwise make the tests of missing keys and
    // values fail.
    hkcu.DeleteTree(base_);
  }
  void TearDown() override { hkcu.DeleteTree(base_); }

  RegistryRoot hkcu{RegistryHive::kCurrentUser};
  std::string base_;
};

TEST_F(RegistryTest, MissingKeyLeavesOutputsUntouched) {
  std::string text = "keep";
  uint32_t type = 99;
  EXPECT_FALSE(hkcu.ReadValue(base_ + "\\nope", "v", text, type));
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(type, 99u);
}

TEST_F(RegistryTest, MissingValueInExistingKeySetsTypeZero) {
  // Writing another value creates the key, so the read below gets as far as looking for "v". The
  // type then becomes 0, where a missing key leaves it at 99.
  ASSERT_TRUE(hkcu.WriteString(base_, "other", "x"));
  std::string text = "keep";
  uint32_t type = 99;
  EXPECT_FALSE(hkcu.ReadValue(base_, "v", text, type));
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(text, "keep");
}

TEST_F(RegistryTest, WritesAndReadsStringsWithDeepMissingLevels) {
  std::string key = base_ + "\\a\\b\\c";
  // Narrow text here is in the ANSI code page, not UTF-8, and must come back byte for byte.
  std::string gbk = WideToAnsi(u"青禾PDF转换器");
  ASSERT_TRUE(hkcu.WriteString(key, "DisplayName", gbk));
  std::string text;
  uint32_t type = 0;
  ASSERT_TRUE(hkcu.ReadValue(key, "DisplayName", text, type));
  EXPECT_EQ(type, static_cast<uint32_t>(kRegSz));
  EXPECT_EQ(text, gbk);
  // Every level exists now, and names match without regard to ASCII case.
  EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, base_ + "\\A\\B\\C", "displayname"), gbk);
  EXPECT_FALSE(hkcu.ReadValue(base_ + "\\a\\b", "DisplayName", text, type));
  EXPECT_EQ(type, 0u);  // the intermediate key exists, the value does not
}

TEST_F(RegistryTest, EmptyStringStoresTheNulAlone) {
  ASSERT_TRUE(hkcu.WriteString(base_, "empty", ""));
  std::string text = "keep";
  uint32_t type = 0;
  // An empty value is a successful read that clears the text, unlike a missing one.
  ASSERT_TRUE(hkcu.ReadValue(base_, "empty", text, type));
  EXPECT_EQ(text, "");
  EXPECT_EQ(type, static_cast<uint32_t>(kRegSz));
}

TEST_F(RegistryTest, OverwriteReplacesTheValue) {
  ASSERT_TRUE(hkcu.WriteString(base_, "mn", "first"));
  // The names differ in case alone, so this has to replace the first value, not add a second
  // beside it.
  ASSERT_TRUE(hkcu.WriteString(base_, "MN", "second"));
  EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, base_, "mn"), "second");
}

TEST_F(RegistryTest, NonStringTypeLeavesTextUnchanged) {
  // The explicit length keeps the three zero bytes; without it the string would end after the
  // first byte.
  ASSERT_TRUE(hkcu.WriteRaw(base_, "dword", kRegDword, std::string("\x01\x00\x00\x00", 4)));
  std::string text = "keep";
  uint32_t type = 0;
  ASSERT_TRUE(hkcu.ReadValue(base_, "dword", text, type));
  EXPECT_EQ(type, static_cast<uint32_t>(kRegDword));
  EXPECT_EQ(text, "keep");
  // This reader hands back no type, so a value that is not a string shows up as empty text.
  EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, base_, "dword"), "");
}

TEST_F(RegistryTest, ValuesWithSpecialBytesRoundTrip) {
  std::string odd = "a b%c\td\\e\x7F\xFF=\"";
  ASSERT_TRUE(hkcu.WriteString(base_ + "\\with space", "name with space", odd));
  EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, base_ + "\\with space", "name with space"),
            odd);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // Each writer re-reads and replaces the whole store on Linux: without the writers' lock, one
  // writer's values would vanish under another's.
  const int kThreads = 4, kValues = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // Thread t stores t * 100 + i, and i stays below 25, so no two writes share a number: v7 of
      // thread 2 holds 207. A value that lands under another thread's key is therefore noticed.
      for (int i = 0; i < kValues; ++i)
        hkcu.WriteString(base_ + "\\w" + std::to_string(t), "v" + std::to_string(i), std::to_string(t * 100 + i));
    });
  for (std::thread& w : writers) w.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, base_ + "\\w" + std::to_string(t),
                                   "v" + std::to_string(i)),
                std::to_string(t * 100 + i));
}

}  // namespace
