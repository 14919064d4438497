// INI files in UTF-8 with the profile-string rules of Windows: case-insensitive sections and
// keys, one key changed in place, every other line kept. The file is replaced atomically.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/native_path.h"
#include "platform/linux/whole_file.h"
#include "sys/ini_file.h"
#include "sys/text.h"

namespace {

// A carriage return counts as a blank here, so one left at a line's end spoils neither a section
// name nor a key. Text of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Only A to Z are folded; every other byte, such as those of an accented UTF-8 letter, must match
// exactly.
bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line, or false.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // Blanks inside the brackets are dropped and text after the first "]" is ignored: "[ Main ] x"
  // gives "Main".
  name = Trim(t.substr(1, close - 1));
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  // The temporary file sits beside the target, so the rename stays within one folder.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file 0600, which would leave other accounts unable to read the result.
  fchmod(fd, 0644);
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the expression so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteIniString(const WString& section, const WString& key, const WString& value,
                    const WString& path) {
  const std::string file = NativePath(path);
  const std::string wantedSection = Utf16ToUtf8(section), wantedKey = Utf16ToUtf8(key);
  const std::string entry = wantedKey + "=" + Utf16ToUtf8(value);

  std::string text;
  ReadWholeNativeFile(file, text);  // a file that is missing (or unreadable) has no lines to keep
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  std::vector<std::string> lines = SplitLines(text);

  bool inSection = false, done = false;
  size_t insertAt = std::string::npos;  // after the section's last non-blank line
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (SectionName(lines[i], name)) {
      // The next header ends the search, so a later section of the same name is not looked at.
      if (inSection) break;
      inSection = SameAscii(name, wantedSection);
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    // Blank lines don't move the insertion point. With "[A]", "x=1", "", "[B]" it stays at 2, and
    // a new key lands right below "x=1", before the blank line.
    if (!Trim(lines[i]).empty()) insertAt = i + 1;
    size_t eq = lines[i].find('=');
    if (eq != std::string::npos && SameAscii(Trim(lines[i].substr(0, eq)), wantedKey)) {
      lines[i] = entry;
      done = true;
    }
  }
  // A section without the key gets it at insertAt; without the section, both header and key go to
  // the end.
  if (!done) {
    if (insertAt != std::string::npos) {
      lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
    } else {
      lines.push_back("[" + wantedSection + "]");
      lines.push_back(entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return ReplaceFile(file, out);
}
