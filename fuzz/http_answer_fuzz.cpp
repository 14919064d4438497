// Fuzz target: an answer to a download that continues a kept part, through the download's own
// header and body callbacks. The input's first line is "SIZE [TOTAL [VALIDATOR]]": the kept part's
// size, the file size its first answer announced (-1: none) and its validator ("\"v\"" when
// left out). Header lines follow (split after each line feed, as libcurl hands them over, the
// empty "\r\n" that ends each answer's headers included) up to a bare "\n" line, then the body.
// Checked: nothing of a refused answer reaches the file, and a 206 to a request without a kept
// part is refused; the file is the body alone after a 200 and the kept part and the body after a
// 206 that continues it, never anything else; what would be stored is the whole file (the
// announced total after a 206); the validator for the next request is fit to be sent as a
// header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "net/download_answer.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

constexpr size_t kBlock = 64;

std::string ReadAll(std::FILE* file) {
  std::string bytes;
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// The status libcurl would report: that of the last status line.
long FinalStatus(const std::vector<std::string>& lines) {
  long status = 0;
  for (const std::string& line : lines) {
    if (line.compare(0, 5, "HTTP/") != 0) continue;
    size_t space = line.find(' ');
    status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    if (status < 100 || status > 999) status = 0;
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WString path = GetTempFolder() + u"http_answer_fuzz.part";
  FUZZ_CHECK(path != u"http_answer_fuzz.part");  // a temporary folder exists
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = input.find('\n');
  if (at == std::string::npos) return 0;
  long long keptSize = -1, keptTotal = -1;
  char validatorText[64] = "\"v\"";
  const std::string first = input.substr(0, at);
  if (std::sscanf(first.c_str(), "%lld %lld %63[^\n]", &keptSize, &keptTotal, validatorText) < 1)
    return 0;
  if (keptSize < 0 || keptSize > 100000) return 0;
  const std::string keptValidator = validatorText;
  // A kept validator came from an earlier answer's header, as HeaderValue left it: trimmed,
  // without control characters.
  for (unsigned char c : keptValidator)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return 0;
  if (keptValidator.front() == ' ' || keptValidator.back() == ' ' ||
      keptValidator.front() == '\t' || keptValidator.back() == '\t')
    return 0;
  ++at;
  std::vector<std::string> lines;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    end = end == std::string::npos ? input.size() : end + 1;
    std::string line = input.substr(at, end - at);
    at = end;
    if (line == "\n") break;
    lines.push_back(line);
  }
  const std::string body = at < input.size() ? input.substr(at) : std::string();
  std::vector<std::string> blocks;
  for (size_t i = 0; i < body.size(); i += kBlock) blocks.push_back(body.substr(i, kBlock));

  const std::string kept(static_cast<size_t>(keptSize), 'k');
  std::FILE* file = OpenFile(path, "wb+");
  FUZZ_CHECK(file && std::fwrite(kept.data(), 1, kept.size(), file) == kept.size());
  std::fflush(file);
  const long status = FinalStatus(lines);
  DownloadAnswer answer =
      TakeDownloadAnswer(file, path, keptSize, keptValidator, keptTotal, lines, status, blocks);

  FUZZ_CHECK(answer.file);
  const std::string stored = ReadAll(answer.file);
  std::fclose(answer.file);
  DeleteFilePath(path);
  if (status == 206 && keptSize == 0) FUZZ_CHECK(answer.refused);
  if (answer.refused) {
    FUZZ_CHECK(stored == kept && answer.received == 0 && !answer.stored);
    FUZZ_CHECK(!answer.stopped || !answer.keep);
  } else if (status == 200) {
    FUZZ_CHECK(stored == body && answer.offset == 0);
  } else {
    FUZZ_CHECK(status == 206 && stored == kept + body && answer.offset == keptSize);
  }
  if (answer.stored && status == 206)
    FUZZ_CHECK(keptTotal < 0 || static_cast<long long>(stored.size()) == keptTotal);
  FUZZ_CHECK(!answer.stored || status == 200 || status == 206);
  FUZZ_CHECK(answer.received == static_cast<int64_t>(stored.size()) - answer.offset);
  FUZZ_CHECK(!answer.keep || !answer.validator.empty());
  for (unsigned char c : answer.validator) FUZZ_CHECK((c >= 0x20 && c != 0x7F) || c == '\t');
  FUZZ_CHECK(answer.validator.empty() ||
             (answer.validator.front() != ' ' && answer.validator.back() != ' '));
  return 0;
}
