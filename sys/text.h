#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Wide text is UTF-16 on every platform. Narrow text is UTF-8 or ANSI (code page 936), as each
// function says. Every conversion stops at the first NUL of its input.

using WString = std::u16string;

std::string Utf16ToUtf8(const WString& text);
WString Utf8ToUtf16(const std::string& text);

// Code page 936 (GBK). Characters it cannot hold become "?"; the rest is still converted.
std::string WideToAnsi(const WString& text);
WString AnsiToWide(const std::string& text);

// printf rules. In the wide form "%s" takes a wide (char16_t) string.
std::string FormatString(const char* format, ...);
WString FormatString(const char16_t* format, ...);
std::string FormatStringV(const char* format, va_list args);
WString FormatStringV(const char16_t* format, va_list args);

// Two lower-case hexadecimal digits per byte.
std::string LowerHex(const unsigned char* bytes, size_t size);

// Replaces every non-overlapping occurrence of `find`, scanning on after each inserted text.
// Returns the number of replacements.
int ReplaceAll(const std::string& find, const std::string& replacement, std::string& text);

// The blanks of the C locale, which separate the words that std::istream's >> reads.
constexpr char kBlanks[] = " \t\n\v\f\r";

// wcstok semantics: runs of delimiters separate tokens, no empty tokens.
std::vector<WString> Tokenize(const WString& text, const WString& delimiters);
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters);

// A number of 32 bits in decimal, digits only (no sign, no blanks); false for anything else.
bool ParseDecimal32(const std::string& digits, uint32_t& value);

// A-Z to a-z, nothing else.
void LowerAscii(WString& text);

// Pieces before each occurrence of `delimiter` (empty ones included) and the piece after the last
// occurrence when it is not empty. Without an occurrence, the whole text. Split by "\n", these are
// the lines that std::getline would read, except that an empty text gives one empty piece.
std::vector<WString> SplitByDelimiter(const WString& text, const WString& delimiter);
std::vector<std::string> SplitByDelimiter(const std::string& text, const std::string& delimiter);

// The lines of a text, each without its end (LF or CRLF); an empty text has none.
std::vector<std::string> SplitLines(const std::string& text);

// Field `field` (counted from 1) of the lower-cased, "_"-separated name, or "empty".
WString InstallerNameField(const WString& name, int field);

// "YYYY-MM-DD hh:mm:ss mmm" in local time.
std::string LocalTimeStamp();

// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}" of a new GUID; empty on failure.
std::string NewGuidText();

// Formatting helpers behind LocalTimeStamp and NewGuidText, separated from the clock and the
// generator so that their shapes can be checked.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
std::string FormatTimeStamp(const LocalTime& t);
struct GuidParts {
  unsigned long data1;
  unsigned short data2, data3;
  unsigned char data4[8];
};
std::string FormatGuid(const GuidParts& g);
