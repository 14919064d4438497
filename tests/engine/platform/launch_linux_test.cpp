#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/own_environment.h"
#include "sys/process.h"
#include "tests/engine/launch_fixture.h"

namespace {

// Sets SUDO_UID for one scope.
class SudoUid {
 public:
  explicit SudoUid(const char* uid) {
    const char* old = std::getenv("SUDO_UID");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    if (uid) setenv("SUDO_UID", uid, 1); else unsetenv("SUDO_UID");
  }
  ~SudoUid() {
    if (had_) setenv("SUDO_UID", saved_.c_str(), 1); else unsetenv("SUDO_UID");
  }

 private:
  bool had_;
  std::string saved_;
};

TEST_F(LaunchTest, RootStartsTheProgramAsTheSudoUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  {
    SudoUid sudo("65534");  // nobody
    ASSERT_TRUE(LaunchAsDesktopUser(program, installDir));
  }
  std::vector<Record> records = WaitForRecords(Records(), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("user")->second, "65534:65534");
  EXPECT_EQ(records[0].find("home")->second, "/nonexistent");
  EXPECT_EQ(records[0].find("cwd")->second, WorkingFolder());
  EXPECT_EQ(records[0].find("cmd")->second, Utf16ToUtf8(program));
}

// A root installer never starts the product as root in place of a desktop user it cannot resolve.
TEST_F(LaunchTest, UnresolvableSudoUserStartsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  uid_t unknown = 61000;
  while (getpwuid(unknown)) ++unknown;
  const std::string unknownText = std::to_string(unknown);
  for (const char* uid : {unknownText.c_str(), "garbage", "12x", "-5", "99999999999999999999"}) {
    SudoUid sudo(uid);
    EXPECT_FALSE(LaunchAsDesktopUser(program, installDir)) << uid;
  }
  // Every launch above returned before starting anything, so no record can appear later.
  EXPECT_TRUE(FolderNames(Records()).empty());
}

TEST_F(LaunchTest, WithoutADesktopUserTheProgramRunsAsTheInstaller) {
  SudoUid sudo(nullptr);
  ASSERT_TRUE(LaunchAsDesktopUser(program, installDir));
  std::vector<Record> records = WaitForRecords(Records(), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("user")->second, std::to_string(getuid()) + ":" + std::to_string(getgid()));
  EXPECT_EQ(records[0].find("cwd")->second, WorkingFolder());
}

// What the installer sets for itself (how GTK scales and styles its window) does not reach the
// programs it starts, whether they run as the installer or as the desktop user.
TEST_F(LaunchTest, ProgramsGetTheEnvironmentTheInstallerWasStartedWith) {
  setenv("QH_TEST_FOUND", "found", 1);
  unsetenv("QH_TEST_ABSENT");
  SetOwnVariable("QH_TEST_FOUND", "own");
  SetOwnVariable("QH_TEST_ABSENT", "own");
  ASSERT_STREQ(std::getenv("QH_TEST_FOUND"), "own");
  std::vector<const char*> users{nullptr};
  if (geteuid() == 0) users.push_back("65534");
  for (const char* uid : users) {
    SCOPED_TRACE(uid ? uid : "the installer's user");
    std::filesystem::remove_all(std::filesystem::path(Records()));
    {
      SudoUid sudo(uid);
      ASSERT_TRUE(LaunchAsDesktopUser(program, installDir));
    }
    std::vector<Record> records = WaitForRecords(Records(), 1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].count("env.QH_TEST_FOUND"), 1u);
    EXPECT_EQ(records[0].find("env.QH_TEST_FOUND")->second, "found");
    EXPECT_EQ(records[0].count("env.QH_TEST_ABSENT"), 0u);
  }
}

TEST_F(LaunchTest, MissingProgramIsNotStarted) {
  EXPECT_FALSE(LaunchAsDesktopUser(installDir + u"absent", installDir));
}

}  // namespace
