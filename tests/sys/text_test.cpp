#include <gtest/gtest.h>

#include <regex>

#include "sys/text.h"

namespace {

TEST(Utf8, ConvertsBothWaysAndStopsAtTheFirstNul) {
  EXPECT_EQ(Utf16ToUtf8(u""), "");
  EXPECT_EQ(Utf16ToUtf8(u"青禾PDF"), "青禾PDF");
  // The length is passed so that the NUL and "cd" are really in the string; a bare literal would
  // already end at "ab" and prove nothing.
  EXPECT_EQ(Utf16ToUtf8(WString(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("青禾PDF"), u"青禾PDF");
  EXPECT_EQ(Utf8ToUtf16(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(Utf8, IllFormedInputBecomesReplacementCharacters) {
  // The literal is split because "b" is a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("a\x80" "b"), u"a\uFFFDb");
  // A high surrogate without its low half is replaced alone; the "x" after it is kept.
  EXPECT_EQ(Utf16ToUtf8(WString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Ansi, CodePage936ByteForByte) {
  EXPECT_EQ(WideToAnsi(u"青禾PDF转换器"), "\xC7\xE0\xBA\xCC" "PDF" "\xD7\xAA\xBB\xBB\xC6\xF7");
  EXPECT_EQ(AnsiToWide("\xC7\xE0\xBA\xCC" "PDF"), u"青禾PDF");
  EXPECT_EQ(WideToAnsi(WString(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(WideToAnsi(u""), "");
}

TEST(Ansi, UnmappableCharactersBecomeQuestionMarks) {
  std::string out = WideToAnsi(u"a\u0E01b");  // a Thai letter has no GBK form
  EXPECT_EQ(out, "a?b");
  // Outside the basic plane each UTF-16 half becomes a "?", as Windows converts.
  EXPECT_EQ(WideToAnsi(u"禾\U0001F600x"), "\xBA\xCC??x");
}

TEST(Format, NarrowAndWideDirectives) {
  EXPECT_EQ(FormatString("%s -%d%%", "ab", 7), "ab -7%");
  // 2.5 is a tie and goes to the even 2, not up to 3.
  EXPECT_EQ(FormatString("%02d:%03d %lld %08X %04x %.2f %.0lf", 5, 7, 1234567890123LL, 0xABCu,
                         0xBEEFu, 3.14159, 2.5),
            "05:007 1234567890123 00000ABC beef 3.14 2");
  EXPECT_EQ(FormatString(u"%s -安装程序", u"青禾PDF转换器"), u"青禾PDF转换器 -安装程序");
  EXPECT_EQ(FormatString(u"%s%s.zip", u"C:\\Temp\\", u"QHPDFConverter"), u"C:\\Temp\\QHPDFConverter.zip");
  // The double nearest to 1.005 lies just below it, hence 1.00 and not 1.01.
  EXPECT_EQ(FormatString(u"%d%% %02X %.2f", 42, 0xAu, 1.005), u"42% 0A 1.00");
  // Long enough to show that the result is not cut at a small fixed buffer.
  std::string long_text(3000, 'x');
  EXPECT_EQ(FormatString("%s!", long_text.c_str()).size(), 3001u);
}

// Windows file names may hold unpaired surrogates, which UTF-8 cannot carry: wide text reaches the
// result unit for unit, whether it comes from an argument or the format itself.
TEST(Format, WideArgumentsKeepLoneSurrogates) {
  const WString high = u"C:\\a\xD800" u"b\\", low = u"\xDC00.exe", emoji = u"\U0001F600";
  EXPECT_EQ(FormatString(u"%s%s%d.del", high.c_str(), low.c_str(), 3), high + low + u"3.del");
  // The lone halves stand right beside a whole pair, giving DBFF D83D DE00 DFFF. Pairing up the
  // wrong neighbours would change the text.
  EXPECT_EQ(FormatString(u"\xDBFF%s\xDFFF", emoji.c_str()), u"\xDBFF" + emoji + u"\xDFFF");
  EXPECT_EQ(FormatString(u"[%c%c]", 0xD800, u'x'), u"[\xD800x]");
  // Field width and precision count UTF-16 units.
  EXPECT_EQ(FormatString(u"[%4s|%-4s|%.1s|%*s]", u"\xD800", u"ab", u"\xDC00z", 3, u"q"),
            u"[   \xD800|ab  |\xDC00|  q]");
}

TEST(ReplaceAll, Cases) {
  struct Case {
    std::string find, replacement, text, expected;
    int count;
  } cases[] = {
      {" ", "%20", "a b c", "a%20b%20c", 2},
      {"", "x", "abc", "abc", 0},
      {"a", "x", "", "", 0},
      {"a", "aa", "aXa", "aaXaa", 2},  // the inserted text is not scanned again
      {"aa", "b", "aaa", "ba", 1},     // non-overlapping
      {"q", "z", "abc", "abc", 0},
  };
  // ReplaceAll edits the text in place and returns the number of replacements. An empty search
  // text matches nowhere, so "abc" stays as it is with a count of 0.
  for (Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(c.find, c.replacement, text), c.count) << c.text;
    EXPECT_EQ(text, c.expected);
  }
}

TEST(Tokenize, Cases) {
  using V = std::vector<WString>;
  EXPECT_EQ(Tokenize(u"|;a||;b;|", u"|;"), (V{u"a", u"b"}));
  EXPECT_EQ(Tokenize(u"", u"|"), V{});
  EXPECT_EQ(Tokenize(u"|||", u"|"), V{});
  EXPECT_EQ(Tokenize(u"Rtf\\beconv.dll", u"|"), (V{u"Rtf\\beconv.dll"}));
  using N = std::vector<std::string>;
  EXPECT_EQ(Tokenize(std::string(" a\t\tb \r"), " \t\r"), (N{"a", "b"}));
  EXPECT_EQ(Tokenize(std::string("  "), " "), N{});
}

TEST(SplitByDelimiter, Cases) {
  using V = std::vector<WString>;
  EXPECT_EQ(SplitByDelimiter(u"ab__cd", u"_"), (V{u"ab", u"", u"cd"}));
  EXPECT_EQ(SplitByDelimiter(u"ab_", u"_"), (V{u"ab"}));
  EXPECT_EQ(SplitByDelimiter(u"_ab", u"_"), (V{u"", u"ab"}));
  EXPECT_EQ(SplitByDelimiter(u"ab", u"_"), (V{u"ab"}));
  EXPECT_EQ(SplitByDelimiter(u"a--b--", u"--"), (V{u"a", u"b"}));
  // Lines as std::getline reads them.
  using N = std::vector<std::string>;
  EXPECT_EQ(SplitByDelimiter(std::string("a\n\nb\n"), "\n"), (N{"a", "", "b"}));
  EXPECT_EQ(SplitByDelimiter(std::string("a\nb"), "\n"), (N{"a", "b"}));
  EXPECT_EQ(SplitByDelimiter(std::string("\n"), "\n"), N{""});
}

TEST(SplitLines, EndsOfEitherKindAreTakenOff) {
  using N = std::vector<std::string>;
  EXPECT_EQ(SplitLines(""), N{});
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (N{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\nb\r\nc"), (N{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\rb\n"), N{"a\rb"});  // a lone CR is no line end
}

TEST(ParseDecimal32, Cases) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {{"0", true, 0},           {"007", true, 7},       {"4294967295", true, 4294967295u},
               {"4294967296", false, 0}, {"99999999999", false, 0}, {"", false, 0},
               {"-1", false, 0},         {"+1", false, 0},       {" 1", false, 0},
               {"1 ", false, 0},         {"12ab", false, 0},     {"0x10", false, 0}};
  for (const Case& c : cases) {
    uint32_t value = 12345;
    EXPECT_EQ(ParseDecimal32(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
  }
}

// Fields are counted from 1 between underscores, and their ASCII letters are lowered: field 3 of
// "setup_P1_BD9" is "bd9". A field that does not exist gives the word "empty", while one that
// exists with nothing in it gives empty text.
TEST(InstallerNameField, Cases) {
  struct Case {
    const char16_t* name;
    int field;
    const char16_t* expected;
  } cases[] = {
      {u"InstallPage", 2, u"empty"},  {u"InstallPage", 3, u"empty"},
      {u"setup_Baidu", 2, u"baidu"},  {u"setup_Baidu", 3, u"empty"},
      {u"setup_P1_BD9", 3, u"bd9"},   {u"setup__X", 2, u""},
      {u"Setup_ÄB_C", 2, u"Äb"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallerNameField(c.name, c.field), c.expected) << c.field;
}

TEST(LowerAscii, OnlyAsciiLetters) {
  WString text = u"AbZ09_ÄÖ青";
  LowerAscii(text);
  EXPECT_EQ(text, u"abz09_ÄÖ青");
}

TEST(TimeStamp, ShapeAndPadding) {
  EXPECT_EQ(FormatTimeStamp(LocalTime{2024, 5, 1, 9, 3, 7, 5}), "2024-05-01 09:03:07 005");
  EXPECT_TRUE(std::regex_match(LocalTimeStamp(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3})")));
}

TEST(Guid, ShapeWithOnlyTheThirdGroupLowerCase) {
  // The last eight bytes are split two and six: E5F6, then 0A1B2C3D4E5F.
  GuidParts g{0xABCDEF01, 0xA1B2, 0xC3D4, {0xE5, 0xF6, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
  EXPECT_EQ(FormatGuid(g), "{ABCDEF01-A1B2-c3d4-E5F6-0A1B2C3D4E5F}");
  std::string a = NewGuidText(), b = NewGuidText();
  // 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(a.size(), 38u);
  EXPECT_TRUE(std::regex_match(a, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << a;
  EXPECT_NE(a, b);
}

}  // namespace
