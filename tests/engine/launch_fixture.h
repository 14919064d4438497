#pragma once
#include <filesystem>

#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"

// A copy of the recorder installed as the product, in a folder with a space in its name that any
// user may write to (the program may run as another user).
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installDir = scratch.path + u"inst dir" + sep;
    program = installDir + u"pdfdesk" + ProgramSuffix();
    std::filesystem::create_directories(std::filesystem::path(installDir));
    std::filesystem::permissions(std::filesystem::path(installDir), std::filesystem::perms::all);
    std::filesystem::copy_file(std::filesystem::path(RecorderProgram()), std::filesystem::path(program));
  }

  WString Records() const { return installDir + u"records"; }
  std::string WorkingFolder() const { return Utf16ToUtf8(installDir.substr(0, installDir.size() - 1)); }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(std::filesystem::path::preferred_separator);
  WString installDir, program;
};
