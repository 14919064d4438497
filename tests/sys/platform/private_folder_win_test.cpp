#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <string>

#include "sys/private_folder.h"

namespace {

const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Wine keeps neither a folder's access list (it shows one made from the Unix mode bits) nor the
// sharing rules that stop a folder in use from being renamed: these hold on Windows only.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// The folder's access list is protected (nothing inherited from %TEMP%) and allows exactly the
// Administrators group and SYSTEM, with full access passed on to what is made inside.
TEST(PrivateFolderWinTest, OnlyAdministratorsAndSystem) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no access lists on folders";
  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  const WString path = folder.Path().substr(0, folder.Path().size() - 1);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(W(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 2);
  bool admins = false, system = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
    PSID sid = &ace->SidStart;
    admins = admins || IsWellKnown(sid, WinBuiltinAdministratorsSid);
    system = system || IsWellKnown(sid, WinLocalSystemSid);
  }
  EXPECT_TRUE(admins);
  EXPECT_TRUE(system);
  LocalFree(descriptor);
}

// While it exists, the folder cannot be renamed away (and another put at its name).
TEST(PrivateFolderWinTest, CannotBeRenamedWhileInUse) {
  if (UnderWine()) GTEST_SKIP() << "Wine renames folders that are held open";
  PrivateFolder folder;
  ASSERT_TRUE(folder.Create());
  const WString path = folder.Path().substr(0, folder.Path().size() - 1);
  EXPECT_FALSE(MoveFileW(W(path), W(path + u"-moved")));
  EXPECT_EQ(GetFileAttributesW(W(path + u"-moved")), INVALID_FILE_ATTRIBUTES);
}

// A temporary folder of the test's own (GetTempPathW follows %TMP%), put back afterwards.
class StaleFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t previous[MAX_PATH + 1] = {};
    hadTmp_ = GetEnvironmentVariableW(L"TMP", previous, MAX_PATH) > 0;
    previous_ = previous;
    wchar_t base[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    tmp_ = std::wstring(base) + L"qh-stale-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(tmp_.c_str(), nullptr));
    SetEnvironmentVariableW(L"TMP", tmp_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", hadTmp_ ? previous_.c_str() : nullptr);
    // What the test made, deepest first; a failing case may have left any of it.
    for (const wchar_t* file : {L"qhinstall-download-a1B2c3\\inner\\file", L"qhinstall-download-a1B2c3\\package.zip",
                                L"qhinstall-download-file", L"unrelated\\file"})
      DeleteFileW((tmp_ + file).c_str());
    for (const wchar_t* folder : {L"qhinstall-download-a1B2c3\\inner", L"qhinstall-download-a1B2c3", L"unrelated", L""})
      RemoveDirectoryW((tmp_ + folder).c_str());
  }
  void Write(const wchar_t* name) {
    HANDLE h = CreateFileW((tmp_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "kept?", 5, &written, nullptr);
    CloseHandle(h);
  }
  bool Exists(const wchar_t* name) const {
    return GetFileAttributesW((tmp_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::wstring tmp_;
  std::wstring previous_;
  bool hadTmp_ = false;
};

// What runs cut off before they could clean up left behind goes at the next start; nothing else in
// the temporary folder is touched.
TEST_F(StaleFoldersTest, StaleFoldersOfOursGoAndNothingElse) {
  ASSERT_TRUE(CreateDirectoryW((tmp_ + L"qhinstall-download-a1B2c3").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tmp_ + L"qhinstall-download-a1B2c3\\inner").c_str(), nullptr));
  Write(L"qhinstall-download-a1B2c3\\package.zip");
  Write(L"qhinstall-download-a1B2c3\\inner\\file");
  Write(L"qhinstall-download-file");
  ASSERT_TRUE(CreateDirectoryW((tmp_ + L"unrelated").c_str(), nullptr));
  Write(L"unrelated\\file");

  PrivateFolder::RemoveStale();

  EXPECT_FALSE(Exists(L"qhinstall-download-a1B2c3"));
  EXPECT_TRUE(Exists(L"qhinstall-download-file"));
  EXPECT_TRUE(Exists(L"unrelated\\file"));
}

}  // namespace
