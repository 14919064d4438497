// Downloads one file the way the install worker does, for bench/resume: attempts with one client
// until one stores the file (at most ten), so a dropped transfer is continued by the next attempt.
// Usage: resume_bench URL CA_FILE TARGET
// Prints "ok ATTEMPTS" or "failed"; exits 0 on success.
#include <cstdio>
#include <string>

#include "net/http_client.h"
#include "sys/text.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: resume_bench URL CA_FILE TARGET\n");
    return 2;
  }
  HttpClient::SetCaFile(argv[2]);
  HttpClient client;
  const WString target = Utf8ToUtf16(argv[3]);
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (client.DownloadFile(nullptr, nullptr, argv[1], std::string(), target)) {
      std::printf("ok %d\n", attempt);
      return 0;
    }
  }
  std::printf("failed\n");
  return 1;
}
