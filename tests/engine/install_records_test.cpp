/*
 * Runs the two writers of an installation's records and reads back what they stored: the Uninstall
 * entry in the current user's registry hive and main.ini in the install folder. The fixture keeps
 * the user folders inside a scratch folder and clears the Uninstall key. Each test fills a context
 * for its folder, calls a writer and compares the result through Value or Lines. Registry texts
 * are compared byte for byte in code page 936.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "engine/install_records.h"
#include "product/product_profile.h"
#include "sys/registry.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"
#include "wizard/installer_settings.h"

namespace fs = std::filesystem;

namespace {

const std::string kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QHPDFConverter";

class InstallRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateUserFolders(scratch.path);
    // Cleared before as well as after a test, so values left by a run that ended early cannot pass
    // for ones written here.
    RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(kUninstallKey);
  }
  void TearDown() override { RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(kUninstallKey); }

  static std::string Value(const std::string& name) {
    std::string text;
    // Starts as a type other than REG_SZ, so a read that sets nothing gives the marker text and
    // not an empty string.
    uint32_t type = 0;
    RegistryRoot(RegistryHive::kCurrentUser).ReadValue(kUninstallKey, name, text, type);
    return type == kRegSz ? text : "<not REG_SZ>";
  }

  // The file's non-blank lines, line ends removed.
  static std::vector<std::string> Lines(const WString& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    while (std::getline(in, line)) {
      // Accepts files with either line end; dropping blank lines lets the tests count lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // Only the folder varies; the other values are fixed so that whole lines can be compared.
  InstallContext Context(const WString& dir) {
    InstallContext c;
    c.installDir = dir;
    c.osBits = 64;
    c.setupName = "installpage_p12_b34";
    c.fileVersion = "1.25.6.91";
    c.bdvid = "b34";
    c.deviceId = "{0A1B2C3D-0000-4000-8000-00112233AABB}";
    c.channelPos = "p12";
    c.osVersion = "win10";
    c.appVersion = "1.25.6.91";
    c.appId = "pdf";
    return c;
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
};

TEST_F(InstallRecordsTest, UninstallEntryBytesInCodePage936) {
  // A space, Chinese that code page 936 holds, and a character it cannot hold.
  const WString dir = scratch.path + u"青禾 目录ก" + sep;
  WriteUninstallEntry(Context(dir), InstallerSettings().product);
  const std::string folder = WideToAnsi(scratch.path);  // ASCII
  const std::string sepAnsi(1, static_cast<char>(sep));
  // 青禾 目录 in code page 936, then "?" for the Thai letter.
  const std::string chinese = "\xC7\xE0\xBA\xCC \xC4\xBF\xC2\xBC?";
  EXPECT_EQ(Value("DisplayName"), "\xC7\xE0\xBA\xCC" "PDF" "\xD7\xAA\xBB\xBB\xC6\xF7");
  // Quoted, because the folder's name holds a space and this is a command line; the icon path
  // below has no quotes.
  EXPECT_EQ(Value("UninstallString"), "\"" + folder + chinese + sepAnsi + "uninst.exe\"");
  EXPECT_EQ(Value("DisplayIcon"), folder + chinese + sepAnsi + "pdfdesk.exe");  // no 64-bit name
  EXPECT_EQ(Value("DisplayVersion"), "2024.102.1708.20");
  EXPECT_EQ(Value("Publisher"),
            "\xC9\xCF\xBA\xA3\xC7\xE0\xBA\xCC\xCD\xF8\xC2\xE7\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE");

  // A second installation elsewhere overwrites every value that depends on the folder.
  WriteUninstallEntry(Context(scratch.path + u"second" + sep), InstallerSettings().product);
  EXPECT_EQ(Value("DisplayIcon"), folder + "second" + sepAnsi + "pdfdesk.exe");
  EXPECT_EQ(Value("UninstallString"), "\"" + folder + "second" + sepAnsi + "uninst.exe\"");
}

TEST_F(InstallRecordsTest, MainIniHoldsNineKeysInOrder) {
  const WString dir = scratch.path + u"青禾 😀" + sep;
  // The emoji lies outside code page 936 and takes two UTF-16 units, so main.ini is found only if
  // the path stays whole.
  fs::create_directories(fs::path(dir));
  WriteInstallRecord(Context(dir));
  std::vector<std::string> lines = Lines(dir + u"main.ini");
  ASSERT_EQ(lines.size(), 11u) << ReadWholeFile(dir + u"main.ini");
  EXPECT_EQ(lines[0], "[info]");
  // The time of writing is not in the context, so only its form is checked.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(InstDt=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3})")))
      << lines[1];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"setup=installpage_p12_b34", "packdt=1.25.6.91", "bdvid=b34",
                                      "[uinfo]", "mid={0A1B2C3D-0000-4000-8000-00112233AABB}",
                                      "pos=p12", "os=win10", "ver=1.25.6.91", "app=pdf"}));
}

TEST_F(InstallRecordsTest, SecondInstallOverwritesOursAndKeepsOtherKeys) {
  const WString dir = scratch.path + u"inst" + sep;
  ASSERT_TRUE(WriteWholeFile(dir + u"main.ini",
                             "[info]\r\nsetup=old\r\ncustom=keep\r\n[other]\r\nx=1\r\n[uinfo]\r\npos=old\r\n"));
  InstallContext context = Context(dir);
  // The word "empty" is stored as it stands and does not remove the key.
  context.channelPos = "empty";
  context.bdvid = "empty";
  WriteInstallRecord(context);
  std::vector<std::string> lines = Lines(dir + u"main.ini");
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("custom=keep"));
  EXPECT_TRUE(has("[other]") && has("x=1"));
  EXPECT_TRUE(has("setup=installpage_p12_b34"));
  EXPECT_TRUE(has("pos=empty") && has("bdvid=empty"));
  EXPECT_FALSE(has("setup=old") || has("pos=old"));
  // One of each: the keys went into the sections already there, not into a second copy of them.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[info]"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[uinfo]"), 1);
}

}  // namespace
