// The system's reason for a failed file operation, read after the false answer: the words a log
// shows, for real failures on this system, and kept across later calls that succeed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <string>

#include "sys/environment.h"
#include "sys/file_error.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/private_folder.h"

namespace {

struct FailureCase {
  const char* name;
  std::function<bool(const WString& folder)> operation;  // in a folder holding "file" and "sub/x"
  const char* words;
};

void Write(const WString& path, const std::string& bytes) {
  NewFile file;
  ASSERT_TRUE(file.Create(path, 0, 0));
  ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(file.Close());
}

TEST(FileErrorTest, FailuresSayWhy) {
  const FailureCase cases[] = {
      {"DeleteMissing", [](const WString& f) { return DeleteFilePath(f + u"missing"); }, "not found"},
      {"RenameOntoExisting", [](const WString& f) { return RenamePath(f + u"sub", f + u"file"); },
       "exists already"},
      {"RenameMissing", [](const WString& f) { return RenamePath(f + u"missing", f + u"new"); },
       "not found"},
      {"RemoveFullFolder", [](const WString& f) { return RemoveEmptyFolder(f + u"sub"); },
       "folder not empty"},
      {"ReadMissing",
       [](const WString& f) {
         std::string bytes;
         return ReadSmallFile(f + u"missing", bytes, 100);
       },
       "not found"},
      {"ReadTooLarge",
       [](const WString& f) {
         std::string bytes;
         return ReadSmallFile(f + u"file", bytes, 2);
       },
       "too large"},
      {"ListMissing",
       [](const WString& f) {
         std::vector<FolderItem> items;
         return ListFolder(f + u"missing", items);
       },
       "not found"},
  };
  for (const FailureCase& c : cases) {
    PrivateFolder folder;
    ASSERT_TRUE(folder.Create());
    const WString f = folder.Path();
    Write(f + u"file", "bytes");
    Write(f + u"sub" + f.back() + u"x", "x");
    EXPECT_FALSE(c.operation(f)) << c.name;
    const std::string text = LastFileError().Text();
    EXPECT_EQ(text.rfind(std::string(c.words) + " (", 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find(std::to_string(LastFileError().code) + ")"), std::string::npos) << text;
    // Nothing was changed by the failure.
    std::string bytes;
    EXPECT_TRUE(ReadSmallFile(f + u"file", bytes, 100) && bytes == "bytes") << c.name;
    EXPECT_TRUE(IsFolder(f + u"sub")) << c.name;
  }
}

// The reason stays until the next failure, whatever succeeds in between; another thread keeps
// its own.
TEST(FileErrorTest, KeptUntilTheNextFailure) {
  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  const WString f = folder.Path();
  ASSERT_FALSE(DeleteFilePath(f + u"missing"));
  const FileError missing = LastFileError();
  Write(f + u"file", "bytes");
  ASSERT_TRUE(RenamePath(f + u"file", f + u"moved"));
  ASSERT_TRUE(CreateFolder(f + u"new"));
  EXPECT_EQ(LastFileError().code, missing.code);
  ASSERT_FALSE(RemoveEmptyFolder(f));
  EXPECT_NE(LastFileError().code, missing.code);

  FileError other{1};
  std::thread([&] { other = LastFileError(); }).join();
  EXPECT_EQ(other.code, 0u);
  EXPECT_EQ(other.Text(), "");
}

}  // namespace
