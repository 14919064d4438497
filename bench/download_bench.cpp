// One download with HttpClient::DownloadFile, as the install worker makes it, for bench/download.
// Usage: download_bench URL CA_FILE TARGET [NAME_SERVER]
// (with NAME_SERVER: a fallback attempt that resolves the host through it)
// Prints "ok CALLS RECEIVER_MICROSECONDS" (progress calls and the time spent in the receiver),
// or "failed"; exits 0 on success.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "net/http_client.h"
#include "sys/text.h"

namespace {

struct ProgressCost {
  long calls = 0;
  std::chrono::steady_clock::duration spent{};
  std::string label;
};

// Does what the wizard's receiver does per call: scale the figures onto the bar and format the
// label text (the posting to the UI thread is not part of the transfer's cost).
bool Receive(void* context, int64_t total, int64_t received, double) {
  auto start = std::chrono::steady_clock::now();
  auto* cost = static_cast<ProgressCost*>(context);
  double percent = total > 0 ? 2.0 + 48.0 * static_cast<double>(received) / total : 2.0;
  cost->label = FormatString("%.0lf%%", percent);
  ++cost->calls;
  cost->spent += std::chrono::steady_clock::now() - start;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: download_bench URL CA_FILE TARGET [NAME_SERVER]\n");
    return 2;
  }
  HttpClient::SetCaFile(argv[2]);
  HttpClient client;
  ProgressCost cost;
  const std::string nameServer = argc == 5 ? argv[4] : "";
  bool ok = client.DownloadFile(&cost, &Receive, argv[1], nameServer, Utf8ToUtf16(argv[3]));
  if (!ok || (!nameServer.empty() && !client.LastDownload().nameServersUsed)) {
    std::printf("failed\n");
    return 1;
  }
  std::printf("ok %ld %lld\n", cost.calls,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(cost.spent).count()));
  return 0;
}
