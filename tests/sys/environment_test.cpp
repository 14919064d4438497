/*
 * Checks how version numbers become an OS code and then a name, how a module path is cut in two,
 * and what the probes report about the running system. The table tests use fixed inputs. The probe
 * tests depend on their surroundings: the test program's own name and version, a 64-bit system,
 * QH_SHIPPED_INSTALLER in the environment, and folders that can be written to.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"

namespace {

TEST(OsCode, VersionTable) {
  struct Case {
    unsigned major, minor;
    int code;
    const char* name;  // for builds below 22000
  } cases[] = {
      {5, 0, 0, "winXP"}, {5, 1, 1, "winXP"}, {5, 2, 3, "winXP"}, {6, 0, 2, "winXP"},
      {6, 1, 4, "win7"},  {6, 2, 5, "win10"}, {6, 3, 4, "win7"},  {10, 0, 4, "win7"},
      {5, 9, 4, "win7"},  {4, 0, 4, "win7"},
  };
  // The name is looked up from the expected code, not the computed one, so a wrong code fails only
  // its own check. Version 6.2 gives 5, and 5 with build 19045 gives "win10"; pairs such as 5.9 or
  // 4.0 end at 4.
  for (const Case& c : cases) {
    EXPECT_EQ(OsCodeFromVersion(c.major, c.minor), c.code) << c.major << "." << c.minor;
    EXPECT_EQ(OsNameFromCode(c.code, 19045), c.name) << c.major << "." << c.minor;
  }
}

TEST(OsName, Windows11FromBuild22000) {
  EXPECT_EQ(OsNameFromCode(5, 22000), "win11");
  EXPECT_EQ(OsNameFromCode(5, 21999), "win10");
  EXPECT_EQ(OsNameFromCode(5, 0), "win10");  // true version unknown
  // 0x10000 + 9200 is 74736, well above 22000, but its low 16 bits are 9200.
  EXPECT_EQ(OsNameFromCode(5, 0x10000 + 9200), "win10");  // only the low 16 bits count
}

// The folder ends after the last separator of either kind, while the name starts after the last
// backslash if there is one. With mixed separators the two can overlap: "b/" is in both parts of
// the last row.
TEST(ModulePath, Splitting) {
  struct Case {
    const char16_t *path, *folder, *name;
  } cases[] = {
      {u"C:\\dl\\InstallPage_p1_b2.exe", u"C:\\dl\\", u"InstallPage_p1_b2.exe"},
      {u"/opt/qh/InstallPage", u"/opt/qh/", u"InstallPage"},
      {u"InstallPage.exe", u"", u"InstallPage.exe"},
      {u"C:\\dl\\", u"C:\\dl\\", u""},
      {u"C:/a\\b/c.exe", u"C:/a\\b/", u"b/c.exe"},  // a backslash wins for the name
  };
  for (const Case& c : cases) {
    WString folder, name;
    SplitModulePath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
}

TEST(Probes, OwnExecutable) {
  EXPECT_EQ(GetOwnFileVersion(), "1.25.6.91");
  WString folder = GetModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.back() == u'\\' || folder.back() == u'/');
  // Renaming the test program breaks this check.
  EXPECT_NE(GetModuleFileName().find(u"sys_tests"), WString::npos);
  EXPECT_EQ(GetNativeBitness(), 64);
}

// The shipped program is linked with unused sections dropped: its version must survive that.
TEST(Probes, ShippedInstallerCarriesTheBuildVersion) {
  const char* installer = std::getenv("QH_SHIPPED_INSTALLER");
  ASSERT_NE(installer, nullptr);
  EXPECT_EQ(FileVersionOf(Utf8ToUtf16(installer)), QH_BUILD_VERSION);
  // A file without a version also yields "", so the comparison above could pass with both sides
  // empty; this rules that out.
  EXPECT_NE(std::string(QH_BUILD_VERSION), "");
  // A file without a version, and no file at all.
  const WString here = GetModuleFolder();
  const WString plain = here + u"version-probe.txt";
  ASSERT_TRUE(WriteFileDurably(plain, "no version here"));
  EXPECT_EQ(FileVersionOf(plain), "");
  EXPECT_TRUE(DeleteFilePath(plain));
  EXPECT_EQ(FileVersionOf(here + u"missing.exe"), "");
}

TEST(Probes, LocalAppDataEndsWithOneSeparator) {
  WString folder = GetLocalAppDataFolder();
  // Guards the size() - 2 index below.
  ASSERT_GE(folder.size(), 2u);
  EXPECT_TRUE(folder.back() == u'\\' || folder.back() == u'/');
  EXPECT_NE(folder[folder.size() - 2], folder.back());
  EXPECT_EQ(WithTrailingSeparator(u"C:\\x\\", u'\\'), u"C:\\x\\");
  EXPECT_EQ(WithTrailingSeparator(u"C:\\x", u'\\'), u"C:\\x\\");
  // Empty stays empty, so a folder that is not known does not turn into a root path.
  EXPECT_EQ(WithTrailingSeparator(u"", u'\\'), u"");
}

TEST(Probes, CreateFolderMakesEveryLevel) {
  WString base = GetLocalAppDataFolder() + u"qh-create-folder-test";
  // Either separator, as the file functions take them (Windows's shell takes only "\\").
  for (const char16_t* below : {u"\\a\\b", u"/c/深/层", u"\\d/e\\f", u"/g/h/"}) {
    // Each tail brings its own leading separator, so `base` has none at its end.
    const WString deep = base + below;
    EXPECT_TRUE(CreateFolder(deep)) << Utf16ToUtf8(deep);
    EXPECT_TRUE(IsFolder(deep)) << Utf16ToUtf8(deep);
    EXPECT_TRUE(CreateFolder(deep)) << Utf16ToUtf8(deep);  // existing folder
  }
  EXPECT_FALSE(CreateFolder(u"Q:\\no\\such\\drive\\here"));
}

}  // namespace
