#include "ui/core/value_parse.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Far beyond any pixel size, small enough that sums of a few such values stay in an int.
constexpr long long kMaxMagnitude = 100000000;

// Reads one integer at `pos`; false when no digit follows the optional blanks and sign.
bool ReadInt(const std::string& text, size_t& pos, int& value) {
  size_t i = pos;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  long long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = std::min(v * 10 + (text[i] - '0'), kMaxMagnitude);  // saturate instead of overflowing
    ++i;
  }
  value = static_cast<int>(negative ? -v : v);
  pos = i;
  return true;
}

}  // namespace

int ParseInt(const std::string& text) {
  size_t pos = 0;
  int value = 0;
  return ReadInt(text, pos, value) ? value : 0;
}

int ParseRect(const std::string& text, Rect& out) {
  int values[4] = {0, 0, 0, 0};
  int count = 0;
  size_t pos = 0;
  while (count < 4 && ReadInt(text, pos, values[count])) {
    ++count;
    if (pos >= text.size() || text[pos] != ',') break;
    ++pos;
  }
  out = {values[0], values[1], values[2], values[3]};
  return count;
}

Point ParsePair(const std::string& text) {
  Rect r;
  ParseRect(text, r);
  return {r.left, r.top};
}

bool ParseBool(const std::string& text) { return text == "true"; }

int ParseLength(const std::string& text, int current) {
  if (text == "stretch") return kLengthStretch;
  if (text == "auto") return kLengthAuto;
  int value = ParseInt(text);
  if (value >= 0 || value == kLengthStretch || value == kLengthAuto) return value;
  return current;
}

}  // namespace ui
