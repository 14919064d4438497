// bench_install URL CA_FILE FOLDER [--classic|--no-flush]: one whole installation by the install
// session (download from URL trusting CA_FILE, extraction into FOLDER, records, shortcuts,
// registration, launch), then its own peak memory, the time from the package's last byte to
// the finish (tail_ms) and from the finish to the session's end (after_finish_ms: the clean-up,
// which runs while the finish page is shown). --classic unpacks only once the package is whole;
// --no-flush forces nothing to disk, leaving the files to the system's own write-back (the
// durability benchmark's comparison). Statistics events are counted, not sent: a window would send them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/peak_memory.h"
#include "engine/install_session.h"
#include "net/http_client.h"
#include "sys/disk_flush.h"
#include "wizard/installer_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

class CountingSink : public InstallSink {
 public:
  void Progress(int) override { ++progressPosts; }
  void DownloadProgress(int64_t total, int64_t received, double) override {
    ++downloadPosts;
    // The transfer reports as data arrives: the first report of the whole size is the last byte.
    if (total > 0 && received >= total && lastByte == Clock::time_point()) lastByte = Clock::now();
  }
  long ReportEvent(const std::string&, const std::string&) override {
    ++events;
    return 0;
  }
  void StepDone(const std::string& text) override {
    // "unpacked while downloading: N entries"
    if (text.rfind("unpacked while downloading: ", 0) == 0) streamed = std::atol(text.c_str() + 28);
  }
  // The moment the finish page would be shown.
  void Finished(const InstallOutcome&) override { finished = Clock::now(); }

  long progressPosts = 0, downloadPosts = 0, events = 0, streamed = 0;
  Clock::time_point lastByte, finished;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 5 ? argv[4] : "";
  if (argc != 4 && !(argc == 5 && (option == "--classic" || option == "--no-flush"))) {
    std::fprintf(stderr, "usage: bench_install URL CA_FILE FOLDER [--classic|--no-flush]\n");
    return 2;
  }
  SetDiskFlushing(option != "--no-flush");
  HttpClient::SetCaFile(argv[2]);
  InstallContext context;
  context.installDir = Utf8ToUtf16(argv[3]);
  if (context.installDir.back() != u'/') context.installDir += u'/';
  context.osBits = 64;
  context.appId = "pdf";
  InstallSettings settings = InstallerSettings();
  settings.packageUrl = argv[1];
  settings.runNoteFile.clear();
  settings.unpackWhileDownloading = option != "--classic";
  CountingSink sink;
  InstallResult result = InstallSession(context, settings).Run(sink);
  const Clock::time_point end = Clock::now();
  auto ms = [](Clock::duration span) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
  };
  const long tailMs = ms(sink.finished - sink.lastByte);
  std::printf("result: %d\nprogress_posts: %ld\ndownload_posts: %ld\npeak_rss_kb: %ld\ntail_ms: %ld\n"
              "streamed_entries: %ld\nafter_finish_ms: %ld\n",
              static_cast<int>(result), sink.progressPosts, sink.downloadPosts, PeakResidentKb(),
              tailMs, sink.streamed, ms(end - sink.finished));
  return Installed(result) ? 0 : 1;
}
