// Fuzz target: the text conversions. The input is taken as UTF-8, as UTF-16 (little-endian unit
// pairs) and as code page 936 bytes; each conversion's round trip is checked where one exists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sys/text.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The text with each unpaired surrogate replaced by U+FFFD, as UTF-8 has to carry it.
WString WithoutLoneSurrogates(const WString& text) {
  WString out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsHighSurrogate(out[i]) && i + 1 < out.size() && IsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i])) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

// ASCII and the CJK ideographs of code page 936's main block: all of them round-trip.
bool InCodePage936Core(const WString& text) {
  for (char16_t c : text)
    if (c >= 0x80 && !(c >= 0x4E00 && c <= 0x9FA5)) return false;
  return true;
}

WString BeforeNul(const WString& text) { return text.substr(0, text.find(u'\0')); }
std::string BeforeNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // UTF-8 in: the decoded text carries no NUL or lone surrogate and survives the trip back; the
  // input comes back unchanged when nothing in it was ill-formed.
  const WString decoded = Utf8ToUtf16(bytes);
  FUZZ_CHECK(decoded.find(u'\0') == WString::npos);
  FUZZ_CHECK(WithoutLoneSurrogates(decoded) == decoded);
  const std::string encoded = Utf16ToUtf8(decoded);
  FUZZ_CHECK(Utf8ToUtf16(encoded) == decoded);
  if (decoded.find(u'\uFFFD') == WString::npos) FUZZ_CHECK(encoded == BeforeNul(bytes));

  // UTF-16 in: everything but lone surrogates survives UTF-8 and back.
  WString units;
  for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  const std::string utf8 = Utf16ToUtf8(units);
  FUZZ_CHECK(Utf8ToUtf16(utf8) == WithoutLoneSurrogates(BeforeNul(units)));

  // Code page 936: what a conversion gives converts back and forth unchanged, and text of the code
  // page's core comes back as it was.
  for (const WString& text : {decoded, BeforeNul(units)}) {
    const std::string ansi = WideToAnsi(text);
    FUZZ_CHECK(WideToAnsi(AnsiToWide(ansi)) == ansi);
    if (InCodePage936Core(text)) FUZZ_CHECK(AnsiToWide(ansi) == text);
  }
  const WString fromAnsi = AnsiToWide(bytes);
  FUZZ_CHECK(AnsiToWide(WideToAnsi(fromAnsi)) == fromAnsi);

  // The installer's own file name, split into its fields.
  WString lower = decoded;
  LowerAscii(lower);
  std::vector<WString> fields = SplitByDelimiter(lower, u"_");
  WString joined;
  for (size_t i = 0; i < fields.size(); ++i) joined += (i ? u"_" : u"") + fields[i];
  FUZZ_CHECK(joined == lower || joined + u"_" == lower);
  for (int field = 1; field <= 4; ++field) {
    const WString value = InstallerNameField(decoded, field);
    FUZZ_CHECK(value == u"empty" || value.find(u'_') == WString::npos);
  }
  return 0;
}
