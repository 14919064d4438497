/*
 * Checks that EnsureDeviceId keeps a non-empty text already stored for the user, and otherwise
 * stores and returns a new identifier of 32 lowercase hex digits. The fixture deletes the key
 * around each test, so each begins as a first run.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/device_id.h"
#include "sys/registry.h"

namespace {

class DeviceIdTest : public ::testing::Test {
 protected:
  void SetUp() override { user.DeleteTree(kDeviceIdKey); }
  void TearDown() override { user.DeleteTree(kDeviceIdKey); }

  std::string Stored() {
    std::string text;
    uint32_t type = 0;
    return user.ReadValue(kDeviceIdKey, kDeviceIdValue, text, type) && type == kRegSz ? text
                                                                                       : "<none>";
  }
  static bool IsLowerHex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
  }

  RegistryRoot user{RegistryHive::kCurrentUser};
};

TEST_F(DeviceIdTest, FirstRunStoresANewIdentifierThatLaterRunsReuse) {
  std::string first;
  EnsureDeviceId(first);
  EXPECT_TRUE(IsLowerHex32(first)) << first;
  EXPECT_EQ(Stored(), first);
  // Filled beforehand to show that the output is overwritten.
  std::string second = "stale";
  EnsureDeviceId(second);
  EXPECT_EQ(second, first);
}

TEST_F(DeviceIdTest, EmptyOrNonTextValueIsReplaced) {
  ASSERT_TRUE(user.WriteString(kDeviceIdKey, kDeviceIdValue, ""));
  std::string id;
  EnsureDeviceId(id);
  EXPECT_TRUE(IsLowerHex32(id)) << id;
  EXPECT_EQ(Stored(), id);

  // The explicit length keeps the zero bytes, which would otherwise end the text after one byte.
  ASSERT_TRUE(user.WriteRaw(kDeviceIdKey, kDeviceIdValue, kRegDword, std::string("\1\0\0\0", 4)));
  std::string again;
  EnsureDeviceId(again);
  EXPECT_TRUE(IsLowerHex32(again)) << again;
  EXPECT_NE(again, id);
  EXPECT_EQ(Stored(), again);
}

TEST_F(DeviceIdTest, StoredTextIsUsedUnchanged) {
  // Neither 32 characters nor hex, so its survival shows that stored text is not checked for form.
  ASSERT_TRUE(user.WriteString(kDeviceIdKey, kDeviceIdValue, "0123ABCDEF-not-hex"));
  std::string id;
  EnsureDeviceId(id);
  EXPECT_EQ(id, "0123ABCDEF-not-hex");
  EXPECT_EQ(Stored(), "0123ABCDEF-not-hex");
}

}  // namespace
