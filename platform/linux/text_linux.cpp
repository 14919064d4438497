// Text conversions and generated texts on Linux: a UTF-8 codec that replaces ill-formed input by
// U+FFFD as Windows does, iconv for code page 936, the system clock and /dev/urandom.
#include <fcntl.h>
#include <iconv.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "sys/text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(WString& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Converts between UTF-16 and code page 936 with iconv, one unit at a time past a failure, so
// that an unmappable unit becomes `fallback` and the rest still converts.
std::string Iconv(const char* to, const char* from, const std::string& input, size_t unit,
                  const std::string& fallback) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one unit of the input. Like Windows, each half of a surrogate pair
    // that code page 936 cannot hold becomes its own "?".
    size_t skip = unit;
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    out += fallback;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string ToUtf16LeBytes(const WString& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

WString FromUtf16LeBytes(const std::string& bytes) {
  WString text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

}  // namespace

std::string Utf16ToUtf8(const WString& input) {
  WString text = input.substr(0, input.find(u'\0'));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;  // unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

WString Utf8ToUtf16(const std::string& input) {
  std::string text = input.substr(0, input.find('\0'));
  WString out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    size_t len;
    char32_t cp;
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    } else {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    // Take continuation bytes while they keep the sequence well formed; a broken sequence becomes
    // one U+FFFD for its maximal valid prefix.
    size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char c = s[i + j];
      unsigned char lo = 0x80, hi = 0xBF;
      if (j == 1) {
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      }
      if (c < lo || c > hi) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j == len) {
      AppendUtf16(out, cp);
    } else {
      out += static_cast<char16_t>(kReplacement);
    }
    i += j;
  }
  return out;
}

std::string WideToAnsi(const WString& input) {
  WString text = input.substr(0, input.find(u'\0'));
  return Iconv("CP936", "UTF-16LE", ToUtf16LeBytes(text), 2, "?");
}

WString AnsiToWide(const std::string& input) {
  std::string text = input.substr(0, input.find('\0'));
  return FromUtf16LeBytes(Iconv("UTF-16LE", "CP936", text, 1, std::string("?\0", 2)));
}

std::string LocalTimeStamp() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  return FormatTimeStamp(LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec,
                                   static_cast<int>(now.tv_usec / 1000)});
}

std::string NewGuidText() {
  unsigned char bytes[16];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof bytes)) return std::string();
  // A version-4 GUID, laid out as Windows' CoCreateGuid fills its fields.
  GuidParts g;
  g.data1 = static_cast<unsigned long>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  g.data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
  g.data3 = static_cast<unsigned short>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  g.data4[0] = static_cast<unsigned char>((g.data4[0] & 0x3F) | 0x80);
  return FormatGuid(g);
}
