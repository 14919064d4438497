/*
 * Checks how installer switches become options. Two tables feed argument lists to
 * ParseInstallerOptions, one for accepted and one for refused lists; a third splits raw command
 * lines with ArgumentsOfCommandLine, and the last test builds the install folder from its parent.
 * The folder switch takes the rest of the line in both the parser and the splitter, so an unquoted
 * path with spaces survives either way.
 */
#include <gtest/gtest.h>

#include "app/installer_options.h"

namespace {

// Each row must parse; folder and log are empty where no switch in the row sets them.
struct Case {
  std::vector<WString> arguments;
  bool silent;
  bool help;
  WString folder;
  WString log;
};

TEST(InstallerOptions, Table) {
  const Case cases[] = {
      {{}, false, false, u"", u""},
      {{u"/S"}, true, false, u"", u""},
      {{u"/s"}, true, false, u"", u""},
      {{u"--SILENT"}, true, false, u"", u""},
      {{u"/?"}, false, true, u"", u""},
      {{u"--help"}, false, true, u"", u""},
      {{u"/S", u"/D=D:\\Apps"}, true, false, u"D:\\Apps", u""},
      {{u"/S", u"/d=D:\\My", u"Apps"}, true, false, u"D:\\My Apps", u""},
      {{u"/S", u"/D=C:\\Program Files\\青禾 软件"}, true, false, u"C:\\Program Files\\青禾 软件", u""},
      {{u"--silent", u"--dir=/opt/my", u"apps"}, true, false, u"/opt/my apps", u""},
      {{u"/LOG=C:\\t\\i.log", u"/S"}, true, false, u"", u"C:\\t\\i.log"},
      {{u"--Log=/tmp/i.log"}, false, false, u"", u"/tmp/i.log"},
      // Everything after the folder switch is the folder, switches included.
      {{u"/D=C:\\a", u"/S"}, false, false, u"C:\\a /S", u""},
  };
  for (const Case& c : cases) {
    WString joined;
    for (const WString& a : c.arguments) joined += a + u" ";
    SCOPED_TRACE(Utf16ToUtf8(joined));
    InstallerOptions options;
    WString error;
    ASSERT_TRUE(ParseInstallerOptions(c.arguments, options, error));
    EXPECT_EQ(options.silent, c.silent);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.parentFolder, c.folder);
    EXPECT_EQ(options.logPath, c.log);
  }
}

TEST(InstallerOptions, UsageErrors) {
  const std::vector<WString> cases[] = {
      {u"/X"}, {u"-S"}, {u"/Silent"}, {u"/S", u"extra"}, {u"/D="}, {u"/D=relative\\folder"},
      {u"/LOG="}, {u""},
  };
  // The refused argument stands last in each row, so back() serves as the trace and as the text
  // the error must contain.
  for (const auto& arguments : cases) {
    SCOPED_TRACE(Utf16ToUtf8(arguments.back()));
    InstallerOptions options;
    WString error;
    EXPECT_FALSE(ParseInstallerOptions(arguments, options, error));
    EXPECT_NE(error.find(arguments.back()), WString::npos);  // names the argument
  }
}

// The splitter drops the program's own name. After an unquoted folder switch it keeps inner spaces
// and cuts trailing ones: "My  Apps  " becomes "My  Apps".
TEST(InstallerOptions, CommandLineKeepsTheFolderWhole) {
  struct {
    WString line;
    std::vector<WString> arguments;
  } cases[] = {
      {u"InstallPage.exe", {}},
      {u"\"C:\\dl\\Install Page.exe\" /S /LOG=\"C:\\my logs\\i.log\"", {u"/S", u"/LOG=C:\\my logs\\i.log"}},
      {u"InstallPage.exe /S /D=C:\\Program Files\\My  Apps  ", {u"/S", u"/D=C:\\Program Files\\My  Apps"}},
      {u"InstallPage.exe /s /d=D:\\青禾 软件", {u"/s", u"/d=D:\\青禾 软件"}},
      {u"InstallPage.exe --dir=/opt/a b", {u"--dir=/opt/a b"}},
      // Inside quotes "/D=" is an ordinary word.
      {u"InstallPage.exe \"x /D=y\" /S", {u"x /D=y", u"/S"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    EXPECT_EQ(ArgumentsOfCommandLine(c.line), c.arguments);
  }
}

// The added separators follow the parent's style ("D:/Apps" gets '/'), and a parent that already
// ends in one gets no second.
TEST(InstallerOptions, InstallFolderUnderTheParent) {
  EXPECT_EQ(InstallDirUnder(u"D:\\Apps", u"QHPDFConverter"), u"D:\\Apps\\QHPDFConverter\\");
  EXPECT_EQ(InstallDirUnder(u"D:\\Apps\\", u"QHPDFConverter"), u"D:\\Apps\\QHPDFConverter\\");
  EXPECT_EQ(InstallDirUnder(u"D:/Apps", u"QHPDFConverter"), u"D:/Apps/QHPDFConverter/");
  EXPECT_EQ(InstallDirUnder(u"/opt/青禾 软件/", u"QHPDFConverter"), u"/opt/青禾 软件/QHPDFConverter/");
}

}  // namespace
