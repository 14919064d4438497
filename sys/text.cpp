#include "sys/text.h"

#include <cstdio>
#include <utility>

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

WString FormatString(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  WString text = FormatStringV(format, args);
  va_end(args);
  return text;
}

std::string LowerHex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Formats twice: once without a buffer to learn the length, then into a string of that size. An
// error and an empty result both give empty text.
std::string FormatStringV(const char* format, va_list args) {
  va_list probe;
  // The measuring pass uses up the list it is given, so it gets a copy and `args` stays fresh for
  // the second pass.
  va_copy(probe, args);
  int size = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (size <= 0) return std::string();
  // One more than the length, because vsnprintf also writes a closing NUL; the resize below takes
  // it off again.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(size));
  return text;
}

namespace {

// printf's field rule for a piece of wide text: padded with spaces to `width`, on the left unless
// left-aligned.
void AppendField(WString& out, const char16_t* text, size_t length, int width, bool leftAlign) {
  // Text longer than `width` is never cut. The comparison comes before the subtraction because
  // size_t would wrap below zero.
  size_t padding = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  if (!leftAlign) out.append(padding, u' ');
  out.append(text, length);
  if (leftAlign) out.append(padding, u' ');
}

// Narrow printf output is ASCII (numbers, "(nil)", "inf"): each byte is one unit.
void AppendAscii(WString& out, const char* text) {
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}

}  // namespace

// The wide form walks the format itself. Text and "%s"/"%c" arguments are copied as UTF-16
// units, so that anything UTF-8 cannot carry (a lone surrogate in a Windows file name) arrives
// unchanged; numbers are formatted by the narrow printf.
WString FormatStringV(const char16_t* format, va_list args) {
  WString out;
  for (const char16_t* p = format; *p;) {
    if (*p != u'%') {
      const char16_t* start = p;
      while (*p && *p != u'%') ++p;
      out.append(start, p);
      continue;
    }
    // Collect "%[flags][width][.precision][length]conversion" as narrow text; "*" is replaced by
    // its argument.
    std::string spec = "%";
    bool leftAlign = false;
    int width = 0, precision = -1;
    ++p;
    // The 0x80 test comes before the narrowing cast, which would otherwise turn U+012D into "-"
    // and read it as a flag.
    while (*p && *p < 0x80 && std::string("-+ #0").find(static_cast<char>(*p)) != std::string::npos) {
      if (*p == u'-') leftAlign = true;
      spec += static_cast<char>(*p++);
    }
    // Arguments are taken in the order printf defines: a "*" width, a "*" precision, then the
    // value. Digits go both into `value`, for the text conversions, and into `spec`, for the
    // numeric ones.
    auto digitsOrStar = [&](int& value) {
      if (*p == u'*') {
        value = va_arg(args, int);
        spec += std::to_string(value);
        ++p;
        return;
      }
      value = 0;
      while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p - u'0');
        spec += static_cast<char>(*p++);
      }
    };
    digitsOrStar(width);
    // `spec` needs no change: a width of -8 was appended as "-8", which narrow printf reads as the
    // "-" flag and width 8.
    if (width < 0) {  // a negative "*" width means left-aligned
      leftAlign = true;
      width = -width;
    }
    if (*p == u'.') {
      spec += '.';
      ++p;
      // A "." without digits sets the precision to 0, so "%.s" writes no text; -1 remains only
      // when there was no "." and means no limit.
      digitsOrStar(precision);
    }
    // Length modifiers: "h" needs nothing (arguments are promoted to int); the wide ones read as
    // long long.
    int longs = 0;
    // The modifiers are left out of `spec`. Each numeric case adds the one that fits the type it
    // reads, so "%5lld" is rebuilt as "%5" and "lld".
    for (; *p == u'l' || *p == u'h' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L'; ++p) {
      if (*p == u'l') ++longs;
      if (*p == u'z' || *p == u'j' || *p == u't') longs = 2;
    }
    char16_t conv = *p;
    // The format ended inside a directive: the unfinished piece is dropped and the text so far is
    // returned.
    if (!conv) break;
    ++p;
    // Holds one formatted number; snprintf cuts anything beyond 511 characters.
    char buffer[512];
    switch (conv) {
      case u'%':
        out += u'%';
        break;
      case u's': {
        const char16_t* s = va_arg(args, const char16_t*);
        if (!s) s = u"(null)";
        size_t length = 0;
        while (s[length] && (precision < 0 || length < static_cast<size_t>(precision))) ++length;
        AppendField(out, s, length, width, leftAlign);
        break;
      }
      case u'c': {
        // A char16_t passed through "..." is promoted to int, so it has to be read back as one.
        char16_t c = static_cast<char16_t>(va_arg(args, int));
        AppendField(out, &c, 1, width, leftAlign);
        break;
      }
      case u'd':
      case u'i':
        if (longs >= 2)
          std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), va_arg(args, long long));
        else if (longs == 1)
          std::snprintf(buffer, sizeof buffer, (spec + "ld").c_str(), va_arg(args, long));
        else
          std::snprintf(buffer, sizeof buffer, (spec + "d").c_str(), va_arg(args, int));
        AppendAscii(out, buffer);
        break;
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        std::string c(1, static_cast<char>(conv));
        if (longs >= 2)
          std::snprintf(buffer, sizeof buffer, (spec + "ll" + c).c_str(),
                        va_arg(args, unsigned long long));
        else if (longs == 1)
          std::snprintf(buffer, sizeof buffer, (spec + "l" + c).c_str(), va_arg(args, unsigned long));
        else
          std::snprintf(buffer, sizeof buffer, (spec + c).c_str(), va_arg(args, unsigned));
        AppendAscii(out, buffer);
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        std::snprintf(buffer, sizeof buffer, (spec + static_cast<char>(conv)).c_str(),
                      va_arg(args, double));
        AppendAscii(out, buffer);
        break;
      case u'p':
        // `spec` is not used here, so flags and width have no effect on a pointer.
        std::snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
        AppendAscii(out, buffer);
        break;
      // No argument is read for it, so the directives that follow still get their own.
      default:  // unknown directive: written as it stands
        AppendAscii(out, spec.c_str());
        out += conv;
        break;
    }
  }
  return out;
}

int ReplaceAll(const std::string& find, const std::string& replacement, std::string& text) {
  // An empty `find` would match at the same position again and again, and the loop would not end.
  if (find.empty() || text.empty()) return 0;
  // One pass into a new string: no repeated shifting of the tail.
  std::string result;
  int count = 0;
  size_t from = 0;
  // The search goes on in the original text, behind the match, so inserted text is never searched:
  // "a" to "aa" in "aba" gives "aabaa" and 2.
  for (size_t pos; (pos = text.find(find, from)) != std::string::npos; from = pos + find.size()) {
    if (count == 0) result.reserve(text.size());
    result.append(text, from, pos - from).append(replacement);
    ++count;
  }
  if (count == 0) return 0;
  result.append(text, from, std::string::npos);
  text.swap(result);
  return count;
}

namespace {

template <typename String>
std::vector<String> TokensOf(const String& text, const String& delimiters) {
  std::vector<String> tokens;
  size_t pos = 0;
  for (;;) {
    size_t start = text.find_first_not_of(delimiters, pos);
    if (start == String::npos) break;
    size_t end = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, end == String::npos ? String::npos : end - start));
    if (end == String::npos) break;
    pos = end;
  }
  return tokens;
}

template <typename String>
std::vector<String> PiecesOf(const String& text, const String& delimiter) {
  std::vector<String> pieces;
  size_t start = 0;
  size_t found = delimiter.empty() ? String::npos : text.find(delimiter);
  if (found == String::npos) return {text};
  while (found != String::npos) {
    pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
    found = text.find(delimiter, start);
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<WString> Tokenize(const WString& text, const WString& delimiters) {
  return TokensOf(text, delimiters);
}

std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters) {
  return TokensOf(text, delimiters);
}

bool ParseDecimal32(const std::string& digits, uint32_t& value) {
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 0xffffffffu) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

void LowerAscii(WString& text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
}

std::vector<WString> SplitByDelimiter(const WString& text, const WString& delimiter) {
  return PiecesOf(text, delimiter);
}

std::vector<std::string> SplitByDelimiter(const std::string& text, const std::string& delimiter) {
  return PiecesOf(text, delimiter);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

WString InstallerNameField(const WString& name, int field) {
  WString lower = name;
  LowerAscii(lower);
  std::vector<WString> pieces = SplitByDelimiter(lower, u"_");
  // "empty" stands only for a field number out of range. A field that exists but has no text, such
  // as the second of "a__b", comes back as empty text.
  if (field < 1 || static_cast<size_t>(field) > pieces.size()) return u"empty";
  return pieces[static_cast<size_t>(field) - 1];
}

std::string FormatTimeStamp(const LocalTime& t) {
  // Fixed widths keep stamps aligned: month 3 becomes "03" and millisecond 7 becomes "007".
  return FormatString("%d-%02d-%02d %02d:%02d:%02d %03d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.millisecond);
}

std::string FormatGuid(const GuidParts& g) {
  // `data1` is cast because "%X" takes an unsigned int, while unsigned long has 64 bits on 64-bit
  // Linux. The third group alone is in lower case, so 0x4ABC there reads "4abc"; code that
  // compares these texts must allow for that.
  return FormatString("{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                      static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                      g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}
