/*
 * Checks that on Windows the program is started through the desktop shell: without a shell window
 * the launch must fail, and with one the recorder's own record shows the command line and working
 * folder.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "sys/process.h"
#include "tests/engine/launch_fixture.h"

namespace {

TEST_F(LaunchTest, StartsOnlyWithTheShellsToken) {
  if (!GetShellWindow()) {
    // No shell to take the token from: nothing is started, in particular not with our rights.
    EXPECT_FALSE(LaunchAsDesktopUser(program, installDir));
    // Gives a wrongly started recorder time to write its record before the folder is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(FolderNames(Records()).empty());
  }
  ASSERT_TRUE(ProvideDesktopShell());
  ASSERT_TRUE(LaunchAsDesktopUser(program, installDir));
  std::vector<Record> records = WaitForRecords(Records(), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("cmd")->second, "\"" + Utf16ToUtf8(program) + "\"");
  EXPECT_EQ(records[0].find("cwd")->second, WorkingFolder());
}

TEST_F(LaunchTest, MissingProgramIsNotStarted) {
  ASSERT_TRUE(ProvideDesktopShell());
  EXPECT_FALSE(LaunchAsDesktopUser(installDir + u"absent.exe", installDir));
}

}  // namespace
