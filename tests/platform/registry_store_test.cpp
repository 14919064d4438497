#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/linux/registry_store.h"

namespace fs = std::filesystem;

namespace {

using registry_store::Hive;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets or clears environment variables for one scope.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_)
      if (old) setenv(name.c_str(), old->c_str(), 1); else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A store of its own in a fresh folder, removed afterwards.
class RegistryStoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qh-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    env.Set("QH_REGISTRY_ROOT", folder.c_str());
    hiveFile = registry_store::HiveFile(RegistryHive::kCurrentUser);
  }
  void TearDown() override { fs::remove_all(folder); }

  bool WriteOne() {
    return registry_store::Write(RegistryHive::kCurrentUser, "Software\\QHSOFT",
                                 registry_store::Value{"mn", 1, "new"});
  }

  ScopedEnv env;
  std::string folder, hiveFile;
};

TEST(RegistryStore, SerialisedHiveParsesBack) {
  Hive hive;
  hive["software\\qhsoft"] = {"Software\\QHSOFT", {{"mn", {"mn", 1, std::string("abc\0", 4)}}}};
  hive["software\\x y"] = {"Software\\X Y", {{"%odd name", {"%Odd Name", 4, std::string("\x01\x00\xFF\n", 4)}}}};
  Hive back;
  EXPECT_TRUE(registry_store::Parse(registry_store::Serialise(hive), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back["software\\qhsoft"].path, "Software\\QHSOFT");
  EXPECT_EQ(back["software\\qhsoft"].values["mn"].data, std::string("abc\0", 4));
  const auto& odd = back["software\\x y"].values["%odd name"];
  EXPECT_EQ(odd.name, "%Odd Name");
  EXPECT_EQ(odd.type, 4u);
  EXPECT_EQ(odd.data, std::string("\x01\x00\xFF\n", 4));
}

TEST(RegistryStore, DamagedTextKeepsWhatIsReadableButIsNotWhole) {
  std::string text = registry_store::Serialise(
      {{"a", {"A", {{"v", {"v", 1, std::string("1\0", 2)}}}}}, {"b", {"B", {}}}});
  Hive hive;
  EXPECT_FALSE(registry_store::Parse("garbage\nK A\n", hive));  // not a hive file
  EXPECT_TRUE(hive.empty());
  EXPECT_FALSE(registry_store::Parse(text.substr(0, text.size() - 3), hive));  // a file cut short
  EXPECT_EQ(hive["a"].path, "A");
  EXPECT_FALSE(registry_store::Parse("QHREG1\nK A\nV v 1 %Z1\nV w 1 ok\nV %zz 1 x\nX junk\n", hive));
  EXPECT_EQ(hive["a"].values.count("v"), 0u);
  EXPECT_EQ(hive["a"].values["w"].data, "ok");
  // A type is decimal digits of 32 bits, as the hive is written, and nothing else.
  for (const char* type : {"-1", "+1", "1x", "4294967296", "0x10", ""}) {
    const std::string line = std::string("V w ") + type + " ok\n";
    EXPECT_FALSE(registry_store::Parse("QHREG1\nK A\n" + line, hive)) << line;
    EXPECT_EQ(hive["a"].values.count("w"), 0u) << line;
  }
  EXPECT_TRUE(registry_store::Parse("QHREG1\nK A\nV w\t4294967295  ok\n", hive));
  EXPECT_EQ(hive["a"].values["w"].type, 4294967295u);
  EXPECT_TRUE(registry_store::Parse("", hive));
  EXPECT_TRUE(hive.empty());
}

// A hive this version does not wholly understand would lose every key at the next write, the
// device identifier with them: writes are refused and the file stays byte for byte.
TEST_F(RegistryStoreFiles, HiveNotWhollyUnderstoodIsNeverRewritten) {
  const std::string body = "K Software\\QHSOFT\nV mn 1 device-id\n";
  const std::string cases[] = {
      "QHREG1\r\n" + body,              // CRLF line ends
      "\xEF\xBB\xBFQHREG1\n" + body,      // byte-order mark
      "QHREG2\n" + body,                 // a newer format
      "QHREG1\n" + body + "W future\n",  // a line of a newer version
      "QHREG1\n" + body.substr(0, body.size() - 3),  // cut short
  };
  for (const std::string& text : cases) {
    { std::ofstream(hiveFile, std::ios::binary) << text; }
    EXPECT_FALSE(WriteOne()) << text;
    EXPECT_EQ(FileText(hiveFile), text);
    EXPECT_FALSE(registry_store::DeleteTree(RegistryHive::kCurrentUser, "Software"));
    EXPECT_EQ(FileText(hiveFile), text);
  }
  // The sound form of the same hive takes the write and keeps its other values.
  { std::ofstream(hiveFile, std::ios::binary) << "QHREG1\n" + body + "V other 1 kept\n"; }
  EXPECT_TRUE(WriteOne());
  registry_store::Value value;
  ASSERT_EQ(registry_store::Read(RegistryHive::kCurrentUser, "software\\qhsoft", "OTHER", value),
            registry_store::ReadResult::kFound);
  EXPECT_EQ(value.data, "kept");
}

// Links planted where the store opens its lock and (formerly) its temporary file are never
// followed: nothing appears at the link's target.
TEST_F(RegistryStoreFiles, PlantedLinksAreNotFollowed) {
  const std::string target = folder + "/created-through-link";
  struct Case {
    std::string link;
    bool writes;
  } cases[] = {{hiveFile + ".lock", false}, {hiveFile + ".tmp." + std::to_string(getpid()), true}};
  for (const Case& c : cases) {
    fs::create_symlink(target, c.link);
    EXPECT_EQ(WriteOne(), c.writes) << c.link;
    EXPECT_FALSE(fs::exists(target)) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    fs::remove(c.link);
  }
}

TEST(RegistryStore, WithoutAHomeNothingIsStored) {
  ScopedEnv env;
  env.Set("QH_REGISTRY_ROOT", nullptr);
  env.Set("XDG_CONFIG_HOME", nullptr);
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    env.Set("HOME", home);
    EXPECT_EQ(registry_store::HiveFile(RegistryHive::kCurrentUser), "");
    EXPECT_FALSE(registry_store::Write(RegistryHive::kCurrentUser, "Software\\QHSOFT",
                                       registry_store::Value{"mn", 1, "x"}));
    registry_store::Value value;
    EXPECT_EQ(registry_store::Read(RegistryHive::kCurrentUser, "Software\\QHSOFT", "mn", value),
              registry_store::ReadResult::kNoKey);
  }
}

TEST(RegistryStore, PathsNormaliseSeparators) {
  EXPECT_EQ(registry_store::NormalisePath("\\Software\\\\QHSOFT\\"), "Software\\QHSOFT");
  EXPECT_EQ(registry_store::NormalisePath(""), "");
}

}  // namespace
