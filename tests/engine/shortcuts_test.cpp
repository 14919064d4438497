/*
 * Checks which links CreateShortcuts writes, where they lead and how many failures it returns. The
 * fixture points the user's Desktop and Programs entries in the registry at a scratch folder, and
 * the tests read the resulting links back with LoadShortcut.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/shortcuts.h"
#include "sys/known_folders.h"
#include "sys/registry.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"
#include "wizard/installer_settings.h"

namespace fs = std::filesystem;

namespace {

const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the registry writes below, since it may move the store they go to.
    IsolateUserFolders(scratch.path);
    desktop = scratch.path + u"desk";
    programs = scratch.path + u"progs";
    // Only the desktop is made here; the programs folder is left for CreateShortcuts to create.
    fs::create_directories(fs::path(desktop));
    SetShellFolder("Desktop", desktop);
    SetShellFolder("Programs", programs);
    // Has a space and ends with a separator, while ExpectLink wants the working folder without
    // that separator.
    context.installDir = scratch.path + u"inst dir" + sep;
    context.osBits = 64;
  }

  static void SetShellFolder(const char* name, const WString& folder) {
    RegistryRoot(RegistryHive::kCurrentUser).WriteString(kShellFolders, name, WideToAnsi(folder));
  }

  void ExpectLink(const WString& linkPath, const WString& target) {
    LoadedLink link = LoadShortcut(linkPath);
    // A failed ASSERT leaves only this helper; the calling test goes on to its next check.
    ASSERT_TRUE(link.found) << Utf16ToUtf8(linkPath);
    EXPECT_EQ(link.target, target);
    EXPECT_EQ(link.workingFolder, scratch.path + u"inst dir");
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  WString desktop, programs;
  InstallContext context;
};

TEST_F(ShortcutsTest, DesktopAndStartMenuLinks) {
  EXPECT_EQ(CreateShortcuts(context, InstallerSettings().product), 0);
  const WString program = context.installDir + u"pdfdesk.exe";  // no 64-bit name in this profile
  ExpectLink(desktop + u"\\青禾PDF转换器.lnk", program);
  ExpectLink(programs + u"\\青禾PDF转换器\\青禾PDF转换器.lnk", program);
  ExpectLink(programs + u"\\青禾PDF转换器\\卸载.lnk", context.installDir + u"uninst.exe");
  // The counts catch surplus links, which checking the expected ones would miss.
  EXPECT_EQ(FolderNames(desktop).size(), 1u);
  EXPECT_EQ(FolderNames(programs + sep + u"青禾PDF转换器").size(), 2u);
}

TEST_F(ShortcutsTest, StaleLinkIsReplaced) {
  const WString link = desktop + u"\\青禾PDF转换器.lnk";
  // Goes through ShortcutFile because the file really written may differ from the ".lnk" name. The
  // planted text is no link, so it must be replaced for the check to pass.
  ASSERT_TRUE(WriteWholeFile(ShortcutFile(link), "stale link from an old install"));
  EXPECT_EQ(CreateShortcuts(context, InstallerSettings().product), 0);
  ExpectLink(link, context.installDir + u"pdfdesk.exe");
}

TEST_F(ShortcutsTest, MissingProgramsValueUsesTheStartMenuItself) {
  SetShellFolder("Programs", u"");
  EXPECT_EQ(GetUserProgramsFolder(), QueryKnownFolder(KnownFolder::kStartMenu));
  const WString menu = QueryKnownFolder(KnownFolder::kStartMenu);
  // Stops here on an empty path, which would otherwise send the links and the removal below to the
  // root folder.
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(CreateShortcuts(context, InstallerSettings().product), 0);
  ExpectLink(menu + u"\\青禾PDF转换器\\卸载.lnk", context.installDir + u"uninst.exe");
  // The group was made in the start menu and not in the fixture's programs folder, so the test
  // removes it itself.
  fs::remove_all(fs::path(menu + sep + u"青禾PDF转换器"));
}

// A desktop that is a regular file takes no link: the failure is counted and the other links are
// written all the same.
TEST_F(ShortcutsTest, LinkThatCannotBeWrittenIsCounted) {
  fs::remove_all(fs::path(desktop));
  ASSERT_TRUE(WriteWholeFile(desktop, "not a folder"));
  EXPECT_EQ(CreateShortcuts(context, InstallerSettings().product), 1);
  EXPECT_EQ(ReadWholeFile(desktop), "not a folder");
  ExpectLink(programs + u"\\青禾PDF转换器\\青禾PDF转换器.lnk", context.installDir + u"pdfdesk.exe");
}

}  // namespace
