// Fuzz target: the command line. The input is a Windows command line (UTF-8), split as the
// installer splits it and parsed into options; the same words also go through the parser as
// separate arguments, as a Linux argv brings them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/installer_options.h"
#include "fuzz/fuzz_check.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

void CheckOptions(const std::vector<WString>& arguments) {
  InstallerOptions options;
  WString error;
  if (!ParseInstallerOptions(arguments, options, error)) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(error.empty());
  const WString& parent = options.parentFolder;
  if (parent.empty()) return;
  FUZZ_CHECK(!IsBlank(parent.front()) && !IsBlank(parent.back()));
  const WString dir = InstallDirUnder(parent, u"QHPDFConverter");
  FUZZ_CHECK(dir.compare(0, parent.size(), parent) == 0);
  FUZZ_CHECK(dir.back() == u'\\' || dir.back() == u'/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WString line = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<WString> arguments = ArgumentsOfCommandLine(line);
  CheckOptions(arguments);
  // Each argument split off by the line as one argv word, and the line's blank-separated words.
  std::vector<WString> words;
  WString word;
  for (char16_t c : line) {
    if (!IsBlank(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  CheckOptions(words);
  return 0;
}
