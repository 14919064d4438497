// The constants generated from the product file in the tree are the product's, byte for byte:
// each one against its literal value (the code page 936 forms as the bytes Windows stores).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/product_profile.h"

namespace {

// One row per char constant: `name` only labels a failure, and `expected` is a std::string so that
// contents are compared, not pointers.
struct Narrow {
  const char* name;
  const char* value;
  std::string expected;
};

struct Wide {
  const char* name;
  const char16_t* value;
  std::u16string expected;
};

TEST(ProductProfile, NarrowConstantsAreTodays) {
  const Narrow cases[] = {
      {"kStatAppId", kStatAppId, "pdf"},
      {"kDisplayNameAnsi", kDisplayNameAnsi, "\xC7\xE0\xBA\xCC" "PDF" "\xD7\xAA\xBB\xBB\xC6\xF7"},
      {"kMainExeAnsi", kMainExeAnsi, "pdfdesk.exe"},
      {"kMainExe64Ansi", kMainExe64Ansi, ""},
      {"kProductVersion", kProductVersion, "2024.102.1708.20"},
      {"kPublisher", kPublisher,
       "\xC9\xCF\xBA\xA3\xC7\xE0\xBA\xCC\xCD\xF8\xC2\xE7\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE"},
      {"kSdkRegistryKey", kSdkRegistryKey, "SOFTWARE\\BCL Technologies\\easyConverter SDK 5"},
  };
  // The conversion reads up to the terminating zero, so a constant with nothing to say must be ""
  // and not null.
  for (const Narrow& c : cases) EXPECT_EQ(std::string(c.value), c.expected) << c.name;
  // The size counts bytes, not characters: two double-byte characters, three ASCII letters and
  // three more double-byte characters give 4 + 3 + 6 = 13.
  EXPECT_EQ(std::string(kDisplayNameAnsi).size(), 13u);
  // Twelve characters of two bytes each.
  EXPECT_EQ(std::string(kPublisher).size(), 24u);
}

TEST(ProductProfile, WideConstantsAreTodays) {
  const Wide cases[] = {
      {"kSkinFolder", kSkinFolder, u"pdf"},
      {"kMutexName", kMutexName, u"QHPdfC_MutexA"},
      {"kDisplayName", kDisplayName, u"\u9752\u79BE" u"PDF" u"\u8F6C\u6362\u5668"},
      {"kProductKey", kProductKey, u"QHPDFConverter"},
      {"kRequiredSpace", kRequiredSpace, u"73MB"},
      {"kMainExe", kMainExe, u"pdfdesk.exe"},
      {"kMainExe64", kMainExe64, u""},
      {"kAssocToolExe", kAssocToolExe, u""},
      {"kShellMenuDll", kShellMenuDll, u"pdfshellMenu.dll"},
      {"kShellMenuDll64", kShellMenuDll64, u"pdfshellMenu64.dll"},
      {"kRegisterDlls", kRegisterDlls, u"Rtf\\beconv.dll"},
      {"kRegisterDlls64", kRegisterDlls64, u""},
      {"kRegisterDllsExtra", kRegisterDllsExtra, u""},
      {"kExtraExe", kExtraExe, u""},
      {"kExtraExeArgs", kExtraExeArgs, u""},
      {"kWindowClassName", kWindowClassName, u"installPage"},
  };
  // Compared inside EXPECT_TRUE, so a failure names the constant but does not print the two
  // strings.
  for (const Wide& c : cases) EXPECT_TRUE(std::u16string(c.value) == c.expected) << c.name;
  // Here the size counts UTF-16 units, one for each character: 2 + 3 + 3 = 8, against 13 bytes in
  // the narrow form.
  EXPECT_EQ(std::u16string(kDisplayName).size(), 8u);
}

TEST(ProductProfile, SdkPathValuesAreTodays) {
  std::vector<std::pair<std::string, std::string>> values;
  // The table has no stored length: an entry with a null name ends it, and without that entry this
  // loop would run past the array.
  for (const SdkPathValue* value = kSdkPathValues; value->name; ++value)
    values.emplace_back(value->name, value->folder);
  // Comparing whole vectors pins the order and the number of entries too, so an added, missing or
  // moved row fails.
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{
                        {"LoaderPath", "Common\\"}, {"ProgramPath", "Common\\"}, {"RtfPath", "Rtf\\"}}));
}

}  // namespace
