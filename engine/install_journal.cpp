#include "engine/install_journal.h"

namespace {

constexpr char kHeader[] = "qhinstall-journal 1";
constexpr char kEnd[] = "end";
// Indexed by the value of InstallPhase, so the order must follow the enum; a new phase also needs
// the loop bound in Parse raised.
const char* const kPhaseNames[] = {"staging", "swapping", "records", "committed"};

}  // namespace

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

bool BytesOfHex(const std::string& hex, std::string& bytes) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2) return false;
  bytes.clear();
  // Two digits make one byte: "4a" gives 4 << 4 | 10 = 74, the letter J. Upper-case digits are
  // refused, and after a failure `bytes` holds what was decoded before the bad pair.
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high << 4 | low);
  }
  return true;
}

// Names and paths go in as hex of their UTF-8, so that no character of theirs can break a line.
std::string InstallJournal::Serialise() const {
  std::string text = std::string(kHeader) + "\n";
  text += std::string("phase ") + kPhaseNames[static_cast<int>(phase)] + "\n";
  text += "install " + HexOf(Utf16ToUtf8(installDir)) + "\n";
  text += std::string("fresh ") + (freshInstall ? "1" : "0") + "\n";
  for (const WString& name : moves) text += "move " + HexOf(Utf16ToUtf8(name)) + "\n";
  for (const WString& name : removals) text += "remove " + HexOf(Utf16ToUtf8(name)) + "\n";
  if (!records.empty()) text += "records " + HexOf(records) + "\n";
  return text + kEnd + "\n";
}

bool InstallJournal::Parse(const std::string& text, InstallJournal& journal) {
  journal = InstallJournal();
  const std::vector<std::string> lines = SplitByDelimiter(text, "\n");
  if (lines[0] != kHeader) return false;
  bool phaseSeen = false, ended = false;
  size_t next = 1;
  while (!ended && next < lines.size()) {
    const std::string& line = lines[next++];
    const size_t space = line.find(' ');
    const std::string tag = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::string bytes;
    if (tag == kEnd && value.empty()) {
      ended = true;
    } else if (tag == "phase") {
      phaseSeen = false;
      for (int i = 0; i < 4; ++i)
        if (value == kPhaseNames[i]) {
          journal.phase = static_cast<InstallPhase>(i);
          phaseSeen = true;
        }
      if (!phaseSeen) return false;
    } else if (tag == "fresh" && (value == "0" || value == "1")) {
      journal.freshInstall = value == "1";
    } else if (tag == "install" && BytesOfHex(value, bytes)) {
      journal.installDir = Utf8ToUtf16(bytes);
    } else if (tag == "move" && BytesOfHex(value, bytes) && !bytes.empty()) {
      journal.moves.push_back(Utf8ToUtf16(bytes));
    } else if (tag == "remove" && BytesOfHex(value, bytes) && !bytes.empty()) {
      journal.removals.push_back(Utf8ToUtf16(bytes));
    } else if (tag == "records" && BytesOfHex(value, bytes)) {
      journal.records = bytes;
    } else {
      return false;
    }
  }
  return ended && phaseSeen && !journal.installDir.empty() && next == lines.size();
}
