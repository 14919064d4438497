#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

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

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint32_t Big32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// A whole PNG file: its signature, chunks whose CRCs hold up to IEND, and 8-bit RGBA image data
// that inflates to exactly its rows. Its width and height.
bool ValidPng(const std::string& png, uint32_t& width, uint32_t& height) {
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return false;
  std::string data;
  size_t at = 8;
  bool header = false;
  while (at + 12 <= png.size()) {
    const uint32_t size = Big32(png, at);
    if (size > png.size() - at - 12) return false;
    const std::string type = png.substr(at + 4, 4);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), size + 4);
    if (crc != Big32(png, at + 8 + size)) return false;
    if (type == "IHDR") {
      width = Big32(png, at + 8);
      height = Big32(png, at + 12);
      header = png[at + 16] == 8 && png[at + 17] == 6;  // 8 bits, RGBA
    }
    if (type == "IDAT") data += png.substr(at + 8, size);
    if (type == "IEND") {
      uLongf rows = static_cast<uLongf>(height) * (1 + 4 * static_cast<uLongf>(width));
      std::string pixels(rows + 1, '\0');
      uLongf got = pixels.size();
      return header && at + 12 == png.size() &&
             uncompress(reinterpret_cast<Bytef*>(&pixels[0]), &got,
                        reinterpret_cast<const Bytef*>(data.data()), data.size()) == Z_OK &&
             got == rows;
    }
    at += 12 + size;
  }
  return false;
}

// Every file below `folder`, by path.
std::set<WString> FilesBelow(const WString& folder) {
  std::set<WString> files;
  std::error_code error;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(folder), error))
    if (e.is_regular_file()) files.insert(Utf8ToUtf16(e.path().u8string()));
  return files;
}

// What each logged line claims is on disk: each link the platform wrote (on Linux a launcher, not
// the ".lnk" the step asks for) with its target, and the icon they show, a PNG the desktop's icon
// theme finds under the product key. Nothing else was written into the link folders.
TEST_F(ShortcutsTest, LogNamesWhatIsOnDisk) {
  const ProductSettings product = InstallerSettings().product;
  std::vector<std::string> lines;
  EXPECT_EQ(CreateShortcuts(context, product, [&](const std::string& line) { lines.push_back(line); }), 0);
  const std::string written = ": written";
  WString iconFile;
  std::set<WString> links;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(EndsWith(line, written));
    const std::string claim = line.substr(0, line.size() - written.size());
    if (claim.rfind("icon ", 0) == 0) {
      iconFile = Utf8ToUtf16(claim.substr(5));
      continue;
    }
    ASSERT_EQ(claim.rfind("shortcut ", 0), 0u);
    const size_t arrow = claim.find(" -> ");
    ASSERT_NE(arrow, std::string::npos);
    const WString file = Utf8ToUtf16(claim.substr(9, arrow - 9));
    const LoadedLink link = LoadShortcutFile(file);
    ASSERT_TRUE(link.found);
    EXPECT_EQ(Utf16ToUtf8(link.target), claim.substr(arrow + 4));
    links.insert(Utf8ToUtf16(fs::path(file).u8string()));
    // Each link shows the icon the step installed, or (Windows) its target's own.
    EXPECT_EQ(IconThemeFile(link.icon), iconFile);
    if (!link.icon.empty()) {
      EXPECT_EQ(link.icon, product.productKey);
    }
  }
  std::set<WString> onDisk = FilesBelow(desktop);
  const std::set<WString> menu = FilesBelow(programs);
  onDisk.insert(menu.begin(), menu.end());
  EXPECT_EQ(onDisk, links);
  EXPECT_EQ(links.size(), 3u);
#ifdef _WIN32
  EXPECT_TRUE(iconFile.empty());  // links show their target's own icon
  return;
#endif
  ASSERT_FALSE(iconFile.empty()) << "launchers need the program's icon installed";
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ValidPng(ReadWholeFile(iconFile), width, height));
  EXPECT_EQ(width, 256u);
  EXPECT_EQ(height, 256u);
  EXPECT_EQ(fs::path(iconFile).parent_path().parent_path().filename().string(), "256x256");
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
