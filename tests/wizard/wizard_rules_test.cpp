// The wizard's rules without a window: identity from the file name, install location and free
// space texts, download progress on the bar and the label.
#include <gtest/gtest.h>

#include "engine/install_display.h"
#include "engine/progress_plan.h"
#include "sys/disk_space.h"
#include "sys/environment.h"
#include "sys/text.h"
#include "wizard/install_location.h"
#include "wizard/setup_identity.h"

namespace {

struct NameCase {
  const char16_t* fileName;
  const char* setupName;
  const char* channelPos;
  const char* bdvid;
};

TEST(SetupIdentityTest, FieldsComeFromTheFileName) {
  const NameCase cases[] = {
      {u"a_b.exe", "a_b", "b", "empty"},
      {u"A_B_C_D.exe", "A_B_C_D", "b", "c"},  // fourth field ignored, setup name as written
      {u"setup.exe", "setup", "empty", "empty"},
      {u"PDF_1001_bd7.exe", "PDF_1001_bd7", "1001", "bd7"},
      {u"PDF_1001_bd7", "PDF_1001_bd7", "1001", "bd7"},      // no extension: stays whole
      {u"pdf_v1.2_x.exe", "pdf_v1.2_x", "v1.2", "x"},        // a dot inside a field
      {u"pdf_v1.2_x", "pdf_v1", "v1", "empty"},              // ...is the last dot without one
      {u"pdf__x.exe", "pdf__x", "", "x"},                    // an empty field stays empty
  };
  for (const auto& c : cases) {
    SetupIdentity identity;
    FillNameFields(c.fileName, identity);
    SCOPED_TRACE(Utf16ToUtf8(c.fileName));
    EXPECT_EQ(identity.setupName, c.setupName);
    EXPECT_EQ(identity.channelPos, c.channelPos);
    EXPECT_EQ(identity.bdvid, c.bdvid);
  }
}

TEST(SetupIdentityTest, ChineseNameIsCodePage936) {
  SetupIdentity identity;
  FillNameFields(u"青禾_7_X.exe", identity);
  EXPECT_EQ(identity.setupName, "\xC7\xE0\xBA\xCC_7_X");
  EXPECT_EQ(identity.channelPos, "7");
  EXPECT_EQ(identity.bdvid, "x");
}

TEST(InstallLocationTest, FreeSpaceUnitsAtTheirBoundaries) {
  const std::pair<uint64_t, const char16_t*> cases[] = {
      {0, u"0.00 B"},
      {1024, u"1024.00 B"},                    // comparisons are strict
      {1025, u"1.00 KB"},
      {1048576, u"1024.00 KB"},
      {1048577, u"1.00 MB"},
      {1073741824, u"1024.00 MB"},
      {1073741825, u"1.00 GB"},
      {56167436779ull, u"52.31 GB"},
      {55839943557ull, u"52.01 GB"},           // 52.004999... in double, 52.005 in single precision
      {~uint64_t{0}, u"17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Utf16ToUtf8(FormatByteCount(bytes)), Utf16ToUtf8(text)) << bytes;
}

TEST(InstallLocationTest, SpaceMessage) {
  EXPECT_EQ(Utf16ToUtf8(SpaceMessage(u"73MB", u"52.31 GB")), "所需空间：73MB 可用空间：52.31 GB");
}

TEST(InstallLocationTest, DefaultParentTurnsTheLastLocalIntoRoaming) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"C:\\Users\\u\\AppData\\Local\\", u"C:\\Users\\u\\AppData\\Roaming\\"},
      {u"C:\\Local\\AppData\\Local\\", u"C:\\Local\\AppData\\Roaming\\"},
      {u"/home/u/.local/share/", u"/home/u/.local/share/"},  // no "Local": unchanged
      {u"", u""},
  };
  for (const auto& [local, parent] : cases) EXPECT_EQ(Utf16ToUtf8(DefaultInstallParent(local)), Utf16ToUtf8(parent));
}

TEST(InstallLocationTest, ProductFolderIsAppendedOnceWithTheParentsSeparator) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"D:\\Tools\\", u"D:\\Tools\\QHPDFConverter\\"},
      {u"D:\\\\", u"D:\\\\QHPDFConverter\\"},  // a chosen drive root keeps its doubled separator
      {u"/opt/tools/", u"/opt/tools/QHPDFConverter/"},
  };
  for (const auto& [parent, dir] : cases)
    EXPECT_EQ(Utf16ToUtf8(InstallDirIn(parent, u"QHPDFConverter")), Utf16ToUtf8(dir));
  // Choosing the same folder again starts from the chosen parent, not from the last result.
  WString chosen = u"/opt/tools";
  WString first = InstallDirIn(chosen + SeparatorOf(chosen), u"QHPDFConverter");
  EXPECT_EQ(InstallDirIn(chosen + SeparatorOf(chosen), u"QHPDFConverter"), first);
}

TEST(InstallLocationTest, FreeSpaceOfAFolderNotMadeYetIsItsParentsVolume) {
  WString home = GetLocalAppDataFolder();
  ASSERT_FALSE(home.empty());
  uint64_t existing = 0, missing = 0;
  ASSERT_TRUE(GetFreeDiskSpace(home, existing));
  ASSERT_TRUE(GetFreeDiskSpace(home + u"not-made-yet\\deeper\\", missing));
  EXPECT_GT(existing, 0u);
  // The same volume; other processes may write in between, so allow a little drift.
  EXPECT_LT(missing > existing ? missing - existing : existing - missing, 64u << 20);
}

TEST(InstallLocationTest, UnknownFreeSpaceIsShownAsSuch) {
  uint64_t bytes = 12345;
  EXPECT_FALSE(GetFreeDiskSpace(u"?:\\nowhere\\", bytes));
  EXPECT_EQ(Utf16ToUtf8(FormatFreeSpace(u"?:\\nowhere\\")), "未知");
}

TEST(ProgressTextTest, DownloadMapsOntoTheFirstHalfOfTheBar) {
  struct Case {
    int64_t total, received;
    bool shown;
    double percent;
  } cases[] = {
      {1000, 1, true, 2},  // raised to the minimum
      {1000, 40, true, 2},
      {1000, 500, true, 25},
      {1000, 1000, true, 50},
      {0, 500, false, 0},  // unknown length: nothing changes
      {1000, 0, false, 0},
  };
  for (const auto& c : cases) {
    double percent = -1;
    EXPECT_EQ(ProgressPlan::Download(c.total, c.received, percent), c.shown) << c.total << " " << c.received;
    if (c.shown) EXPECT_DOUBLE_EQ(percent, c.percent);
    else EXPECT_EQ(percent, -1);
  }
}

TEST(ProgressTextTest, LabelsShowAFigureBelowAHundredOnly) {
  EXPECT_EQ(Utf16ToUtf8(ProgressText(2)), "正在安装，请不要关闭：2%");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(37.2)), "正在安装，请不要关闭：37%");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(99.7)), "正在安装，请不要关闭：100%");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(100)), "正在安装，请不要关闭：");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(96)), "正在安装，请不要关闭：96%");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(99)), "正在安装，请不要关闭：99%");
  EXPECT_EQ(Utf16ToUtf8(ProgressText(100)), "正在安装，请不要关闭：");
}

}  // namespace
