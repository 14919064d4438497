#include <gtest/gtest.h>

#include "platform/linux/registry_store.h"

namespace {

using registry_store::Hive;

TEST(RegistryStore, SerialisedHiveParsesBack) {
  Hive hive;
  hive["software\\qhsoft"] = {"Software\\QHSOFT", {{"mn", {"mn", 1, std::string("abc\0", 4)}}}};
  hive["software\\x y"] = {"Software\\X Y", {{"%odd name", {"%Odd Name", 4, std::string("\x01\x00\xFF\n", 4)}}}};
  Hive back = registry_store::Parse(registry_store::Serialise(hive));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back["software\\qhsoft"].path, "Software\\QHSOFT");
  EXPECT_EQ(back["software\\qhsoft"].values["mn"].data, std::string("abc\0", 4));
  const auto& odd = back["software\\x y"].values["%odd name"];
  EXPECT_EQ(odd.name, "%Odd Name");
  EXPECT_EQ(odd.type, 4u);
  EXPECT_EQ(odd.data, std::string("\x01\x00\xFF\n", 4));
}

TEST(RegistryStore, DamagedTextKeepsWhatIsReadable) {
  std::string text = registry_store::Serialise(
      {{"a", {"A", {{"v", {"v", 1, std::string("1\0", 2)}}}}}, {"b", {"B", {}}}});
  EXPECT_TRUE(registry_store::Parse("garbage\nK A\n").empty());  // not a hive file
  Hive cut = registry_store::Parse(text.substr(0, text.size() - 3));  // a file cut short
  EXPECT_EQ(cut["a"].values["v"].data, std::string("1\0", 2));
  Hive bad = registry_store::Parse("QHREG1\nK A\nV v 1 %Z1\nV w 1 ok\nV %zz 1 x\nX junk\n");
  EXPECT_EQ(bad["a"].values.count("v"), 0u);
  EXPECT_EQ(bad["a"].values["w"].data, "ok");
}

TEST(RegistryStore, PathsNormaliseSeparators) {
  EXPECT_EQ(registry_store::NormalisePath("\\Software\\\\QHSOFT\\"), "Software\\QHSOFT");
  EXPECT_EQ(registry_store::NormalisePath(""), "");
}

}  // namespace
