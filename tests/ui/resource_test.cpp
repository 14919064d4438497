/*
 * Checks how skin paths are cleaned up and where the files behind them are found. The path tests
 * compare plain strings; the archive tests load the test skin's zip into a store, or only give it
 * a root folder, and then ask for files. With an archive open, a missing picture is a failure,
 * while a missing layout is still sought on disk.
 */
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/resource/file_reader.h"
#include "ui/resource/resource_path.h"
#include "ui/resource/resource_store.h"
#include "ui/resource/zip_archive.h"

namespace ui {
namespace {

// Both separators become one slash, and ".." removes the segment before it:
// themes/default/pdf/../../x.png loses pdf, then default, leaving themes/x.png. With nothing left
// to remove, ".." itself is dropped. Only whole segments count, so "b.." and ".b" stay.
TEST(ResourcePath, Normalisation) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"themes\\default\\pdf\\..\\public\\bk\\bk_shadow.png", "themes/default/public/bk/bk_shadow.png"},
      {"themes\\default\\pdf\\bg.png", "themes/default/pdf/bg.png"},
      {"themes\\default\\\\pdf\\\\bg.png", "themes/default/pdf/bg.png"},
      {"themes//default///pdf/bg.png", "themes/default/pdf/bg.png"},
      {"themes/./default/pdf/./bg.png", "themes/default/pdf/bg.png"},
      {"themes/default/pdf/../../x.png", "themes/x.png"},
      {"../x.png", "x.png"},
      {"./a/b", "a/b"},
      {"a/b../c", "a/b../c"},
      {"a/.b/c", "a/.b/c"},
      {"/abs/x/../y", "/abs/y"},
      {"themes\\default\\pdf\\图片.png", "themes/default/pdf/图片.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseResourcePath(c.path), c.expected) << c.path;
}

TEST(ResourcePath, RootGetsABackslash) {
  EXPECT_EQ(WithTrailingBackslash("themes\\default"), "themes\\default\\");
  // Either separator at the end is enough, and a forward slash is not converted.
  EXPECT_EQ(WithTrailingBackslash("themes/default/"), "themes/default/");
  EXPECT_EQ(WithTrailingBackslash("themes\\default\\"), "themes\\default\\");
}

TEST(SkinArchive, FindsEntriesIgnoringAsciiCase) {
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(test::SkinZip(), bytes));
  ResourceStore store;
  ASSERT_TRUE(store.OpenArchive(bytes));
  std::string a, b;
  ASSERT_TRUE(store.ReadPicture("THEMES/Default/PDF/BG.PNG", a));
  ASSERT_TRUE(store.ReadPicture("themes\\default\\pdf\\..\\pdf\\bg.png", b));
  EXPECT_EQ(a, b);
  // The first byte of a PNG signature is not a letter, so the comparison starts at the second.
  EXPECT_EQ(a.substr(1, 3), "PNG");
  std::string shadow;
  EXPECT_TRUE(store.ReadPicture(store.SkinFilePath("pdf", "../public/bk/bk_shadow.png"), shadow));
  // A name the archive does not hold is not looked for on disk while the archive is open.
  std::string none;
  EXPECT_FALSE(store.ReadPicture("themes/default/pdf/none.png", none));
}

TEST(SkinArchive, ClosedArchiveReadsTheFileSystem) {
  ResourceStore store;
  // No archive is opened, so the same calls now resolve against this folder.
  store.SetRoot(test::SkinRoot());
  std::string bytes;
  EXPECT_TRUE(store.ReadXmlFile(store.SkinFilePath("pdf", "controls.xml"), bytes));
  EXPECT_TRUE(store.ReadPicture(store.SkinFilePath("pdf", "../public/bk/bk_shadow.png"), bytes));
  EXPECT_FALSE(store.ReadPicture(store.SkinFilePath("pdf", "missing.png"), bytes));
}

TEST(SkinArchive, LayoutMissingFromTheArchiveFallsBackToTheFileSystem) {
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(test::SkinZip(), bytes));
  ResourceStore store;
  ASSERT_TRUE(store.OpenArchive(bytes));
  store.SetRoot(test::SkinRoot());  // not an archive path: only the file system has it
  std::string layout;
  EXPECT_TRUE(store.ReadXmlFile(store.SkinFilePath("pdf", "popwnd.xml"), layout));
}

TEST(SkinArchive, RejectsWhatIsNotAnArchive) {
  ZipArchive archive;
  EXPECT_FALSE(archive.Open("not a zip file at all"));
  // A failed Open leaves the archive closed, and the same object can still open good bytes later,
  // as the end of this test does.
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_FALSE(archive.Open(""));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(test::SkinZip(), bytes));
  // A damaged central directory is refused; damaged data fails the entry, not the process.
  std::string truncated = bytes.substr(0, bytes.size() / 2);
  // A zip keeps its central directory at the end, so the first half of the file lacks it.
  EXPECT_FALSE(archive.Open(truncated));
  ASSERT_TRUE(archive.Open(bytes));
  EXPECT_GT(archive.EntryNames().size(), 20u);
}

}  // namespace
}  // namespace ui
