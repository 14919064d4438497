// The install log is written only into a regular file of its own. The installer may run with more
// rights than the user who named the log's path, so whatever that user planted there (a link, a
// second name of another file) is refused, and both it and what it names stay as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/install_log.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTargetBytes[] = "a file the user may not write\n";

enum class Planted { kNothing, kOldLog, kLinkToFile, kLinkToMissing, kLinkToFolder, kHardLink };

struct Case {
  const char* name;
  Planted planted;
  bool opens;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class InstallLogOpenTest : public ::testing::TestWithParam<Case> {
 protected:
  WString LogPath() const { return scratch.path + u"install.log"; }
  WString Target() const { return scratch.path + u"target"; }

  // False when the system cannot make what the case needs.
  bool Plant(Planted planted) {
    switch (planted) {
      case Planted::kNothing: return true;
      case Planted::kOldLog: return WriteWholeFile(LogPath(), "an old log\n");
      case Planted::kLinkToFile:
        return WriteWholeFile(Target(), kTargetBytes) && MakeSymbolicLink(Target(), LogPath(), false);
      case Planted::kLinkToMissing: return MakeSymbolicLink(Target(), LogPath(), false);
      case Planted::kLinkToFolder:
        return fs::create_directory(fs::path(Target())) && MakeSymbolicLink(Target(), LogPath(), true);
      case Planted::kHardLink: {
        std::error_code error;
        if (!WriteWholeFile(Target(), kTargetBytes)) return false;
        fs::create_hard_link(fs::path(Target()), fs::path(LogPath()), error);
        return !error;
      }
    }
    return false;
  }

  ScratchFolder scratch;
};

TEST_P(InstallLogOpenTest, OpensOnlyARegularFileOfItsOwn) {
  const Case& c = GetParam();
  if (!Plant(c.planted)) GTEST_SKIP() << "this system cannot make the planted link";
  const fs::path link(LogPath());
  const fs::path linkedTo = fs::is_symlink(link) ? fs::read_symlink(link) : fs::path();

  {
    InstallLog log;
    EXPECT_EQ(log.Open(LogPath()), c.opens);
    log.Start("1.25.6.91", u"/S");
    log.Finish(InstallResult::kSucceeded, 0);
  }

  const std::string written = ReadWholeFile(LogPath());
  if (c.opens) {
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_NE(written.find("start: installer 1.25.6.91, arguments: /S\n"), std::string::npos);
    EXPECT_EQ(written.find("an old log"), std::string::npos) << written;
    return;
  }
  // Nothing moved: the link still names its target, and the target holds its own bytes (or is
  // still missing, or still an empty folder).
  if (!linkedTo.empty()) {
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), linkedTo);
  }
  switch (c.planted) {
    case Planted::kLinkToMissing: EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(Target())))); break;
    case Planted::kLinkToFolder: EXPECT_TRUE(fs::is_empty(fs::path(Target()))); break;
    case Planted::kHardLink: EXPECT_EQ(written, kTargetBytes); [[fallthrough]];
    default: EXPECT_EQ(ReadWholeFile(Target()), kTargetBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InstallLogOpenTest,
    ::testing::Values(Case{"NewFile", Planted::kNothing, true},
                      Case{"OldLogReplaced", Planted::kOldLog, true},
                      Case{"LinkToFile", Planted::kLinkToFile, false},
                      Case{"LinkToMissingFile", Planted::kLinkToMissing, false},
                      Case{"LinkToFolder", Planted::kLinkToFolder, false},
                      Case{"HardLink", Planted::kHardLink, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
