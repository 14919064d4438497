#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/component_registration.h"
#include "product/product_profile.h"
#include "sys/registry.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"
#include "wizard/installer_settings.h"

namespace fs = std::filesystem;

namespace {

// A component key of another vendor than the product's, with a Chinese name (code page 936).
constexpr char kOtherSdkKey[] = "SOFTWARE\\Other Vendor\\\xD7\xAA\xBB\xBB SDK";

class ComponentRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateUserFolders(scratch.path);
    context.installDir = scratch.path + u"inst dir" + sep;
    context.osBits = 64;
    fs::create_directories(fs::path(context.installDir + u"tools"));
    for (const char* key : {kSdkRegistryKey, kOtherSdkKey})
      RegistryRoot(RegistryHive::kLocalMachine).DeleteTree(MachineKey32(key));
  }

  void InstallRecorder(const WString& name) {
    fs::copy_file(fs::path(RecorderProgram()), fs::path(context.installDir + name));
  }

  // Copies the registration probe to each name; false where DLLs are not registered.
  bool InstallProbe(std::initializer_list<const char16_t*> names) {
    // Leaves before any name is used: the names contain backslashes, which separate folders only
    // on Windows.
    if (RegisterProbeDll().empty()) return false;
    for (const char16_t* name : names) {
      fs::path path(context.installDir + name);
      fs::create_directories(path.parent_path());
      fs::copy_file(fs::path(RegisterProbeDll()), path);
    }
    return true;
  }

  // A record can hold the same key several times; a program's arguments are its "arg" entries.
  static std::vector<std::string> Values(const Record& r, const std::string& key) {
    std::vector<std::string> values;
    for (auto [it, end] = r.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
  }

  static std::string SdkValue(const std::string& name, const char* key = kSdkRegistryKey) {
    return ReadRegistryString(RegistryHive::kLocalMachine, MachineKey32(key), name);
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  InstallContext context;
};

TEST_F(ComponentRegistrationTest, ToolsDllListsAndSdkValues) {
  ComponentProfile profile;
  profile.assocToolExe = u"tools" + WString(1, sep) + u"assoc" + ProgramSuffix();
  profile.shellMenuDll = u"menu32.dll";
  profile.shellMenuDll64 = u"menu64.dll";
  profile.extraExe = u"tools" + WString(1, sep) + u"extra" + ProgramSuffix();
  profile.extraExeArgs = u"--mode \"a b\" x";
  profile.registerDlls = u"Rtf\\one.dll|Rtf\\unused32.dll";
  profile.registerDlls64 = u"Rtf\\one.dll||Rtf\\two.dll|";  // doubled and trailing separators
  profile.registerDllsExtra = u"Extra\\three.dll";
  profile.sdkRegistryKey = kOtherSdkKey;
  profile.sdkPathValues = {{"LoaderPath", "Common\\"}, {"Docs", "\xCE\xC4\xB5\xB5\\"}, {"Root", ""}};
  InstallRecorder(profile.assocToolExe);
  InstallRecorder(profile.extraExe);
  const bool dlls = InstallProbe({u"Rtf\\one.dll", u"Rtf\\two.dll", u"Rtf\\unused32.dll", u"Extra\\three.dll"});

  RegisterComponents(context, profile);

  // The tool twice ("relatefile", then the 64-bit menu DLL glued to "regdll=" unquoted), the
  // extra program once with its arguments as given.
  std::vector<Record> runs = WaitForRecords(context.installDir + u"tools" + sep + u"records", 3);
  std::multiset<std::vector<std::string>> arguments;
  for (const Record& r : runs) arguments.insert(Values(r, "arg"));
  const std::string menuDll = Utf16ToUtf8(context.installDir) + "menu64.dll";  // "inst dir" splits
  EXPECT_EQ(arguments, (std::multiset<std::vector<std::string>>{
                           {"relatefile"},
                           {"regdll=" + menuDll.substr(0, menuDll.find(' ')), menuDll.substr(menuDll.find(' ') + 1)},
                           {"--mode", "a b", "x"}}));

  if (dlls) {
    const std::string dir = Utf16ToUtf8(context.installDir);
    std::vector<Record> rtf = WaitForRecords(context.installDir + u"Rtf\\records", 2);
    std::vector<Record> extra = WaitForRecords(context.installDir + u"Extra\\records", 1);
    std::multiset<std::string> commands;
    for (const Record& r : rtf) commands.insert(r.find("cmd")->second);
    for (const Record& r : extra) commands.insert(r.find("cmd")->second);
    EXPECT_EQ(commands, (std::multiset<std::string>{"regsvr32.exe /s \"" + dir + "Rtf\\one.dll\"",
                                                    "regsvr32.exe /s \"" + dir + "Rtf\\two.dll\"",
                                                    "regsvr32.exe /s \"" + dir + "Extra\\three.dll\""}));
  }

  // The profile's values under the profile's key (文档\ in code page 936), and nothing under the
  // product's own key.
  const std::string dir = WideToAnsi(context.installDir);
  EXPECT_EQ(SdkValue("LoaderPath", kOtherSdkKey), dir + "Common\\");
  EXPECT_EQ(SdkValue("Docs", kOtherSdkKey), dir + "\xCE\xC4\xB5\xB5\\");
  EXPECT_EQ(SdkValue("Root", kOtherSdkKey), dir);
  EXPECT_EQ(SdkValue("LoaderPath"), "");
}

// A profile without a component key writes no folder values and counts no failure.
TEST_F(ComponentRegistrationTest, NoSdkKeyWritesNoValues) {
  ComponentProfile profile;
  profile.sdkPathValues = {{"LoaderPath", "Common\\"}};
  EXPECT_EQ(RegisterComponents(context, profile), 0);
  EXPECT_EQ(SdkValue("LoaderPath"), "");
}

TEST_F(ComponentRegistrationTest, ProductProfileRegistersBeconvOnly) {
  const bool dlls = InstallProbe({u"Rtf\\beconv.dll"});
  EXPECT_EQ(RegisterComponents(context, InstallerSettings().components), 0);
  if (dlls) {
    std::vector<Record> runs = WaitForRecords(context.installDir + u"Rtf\\records", 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].find("cmd")->second,
              "regsvr32.exe /s \"" + Utf16ToUtf8(context.installDir) + "Rtf\\beconv.dll\"");
  }
  const std::string dir = WideToAnsi(context.installDir);
  EXPECT_EQ(SdkValue("LoaderPath"), dir + "Common\\");
  EXPECT_EQ(SdkValue("ProgramPath"), dir + "Common\\");
  EXPECT_EQ(SdkValue("RtfPath"), dir + "Rtf\\");
}

TEST_F(ComponentRegistrationTest, MissingToolIsNotStarted) {
  ComponentProfile profile;
  profile.assocToolExe = u"tools" + WString(1, sep) + u"absent" + ProgramSuffix();
  RegisterComponents(context, profile);
  // There is no record to wait for, so this allows time for one to appear by mistake. SetUp left
  // the folder empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(FolderNames(context.installDir + u"tools").empty());
}

}  // namespace
