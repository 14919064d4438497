#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "sys/process.h"
#include "tests/engine/launch_fixture.h"

namespace {

// Makes a window of this process the desktop shell's window (Wine starts none of its own).
bool BecomeDesktopShell() {
  if (GetShellWindow()) return true;
  using SetShellWindowFn = BOOL(WINAPI*)(HWND);
  auto setShellWindow = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (!setShellWindow) return false;
  HWND window = CreateWindowExW(0, L"STATIC", L"shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  return window && setShellWindow(window) && GetShellWindow() == window;
}

TEST_F(LaunchTest, StartsOnlyWithTheShellsToken) {
  if (!GetShellWindow()) {
    // No shell to take the token from: nothing is started, in particular not with our rights.
    EXPECT_FALSE(LaunchAsDesktopUser(program, installDir));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(FolderNames(Records()).empty());
  }
  ASSERT_TRUE(BecomeDesktopShell());
  ASSERT_TRUE(LaunchAsDesktopUser(program, installDir));
  std::vector<Record> records = WaitForRecords(Records(), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("cmd")->second, "\"" + Utf16ToUtf8(program) + "\"");
  EXPECT_EQ(records[0].find("cwd")->second, WorkingFolder());
}

TEST_F(LaunchTest, MissingProgramIsNotStarted) {
  ASSERT_TRUE(BecomeDesktopShell());
  EXPECT_FALSE(LaunchAsDesktopUser(installDir + u"absent.exe", installDir));
}

}  // namespace
