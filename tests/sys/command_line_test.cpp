#include <gtest/gtest.h>

#include "sys/command_line.h"

namespace {

TEST(CommandLine, SplitsAsTheCRuntimeDoes) {
  struct Case {
    const char16_t* line;
    std::vector<WString> args;
  } cases[] = {
      {u"", {}},
      {u"  a  b\tc ", {u"a", u"b", u"c"}},
      {u"--mode \"a b\" x", {u"--mode", u"a b", u"x"}},
      {u"regdll=C:\\inst dir\\m.dll", {u"regdll=C:\\inst", u"dir\\m.dll"}},
      {u"\"C:\\a b\\\" x", {u"C:\\a b\" x"}},         // \" is a literal quote
      {u"a\\\\\"b c\"", {u"a\\b c"}},                // \\" is one backslash, then quoting
      {u"a\\\\b \\x", {u"a\\\\b", u"\\x"}},          // backslashes alone stay
      {u"\"\"", {u""}},                              // an empty quoted argument
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},      // "" inside quotes
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << Utf16ToUtf8(c.line);
}

}  // namespace
