// bench_install URL CA_FILE FOLDER: one whole installation by the install session (download from
// URL trusting CA_FILE, extraction into FOLDER, records, shortcuts, registration, launch), then
// its own peak memory. Statistics events are counted, not sent: a window would send them.
#include <cstdio>
#include <string>

#include "bench/peak_memory.h"
#include "engine/install_session.h"
#include "net/http_client.h"
#include "wizard/installer_settings.h"

namespace {

class CountingSink : public InstallSink {
 public:
  void Progress(int) override { ++progressPosts; }
  void DownloadProgress(int64_t, int64_t, double) override { ++downloadPosts; }
  long ReportEvent(const std::string&, const std::string&) override {
    ++events;
    return 0;
  }
  void Finished(const InstallOutcome&) override {}

  long progressPosts = 0, downloadPosts = 0, events = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_install URL CA_FILE FOLDER\n");
    return 2;
  }
  HttpClient::SetCaFile(argv[2]);
  InstallContext context;
  context.installDir = Utf8ToUtf16(argv[3]);
  if (context.installDir.back() != u'/') context.installDir += u'/';
  context.osBits = 64;
  context.appId = "pdf";
  InstallSettings settings = InstallerSettings();
  settings.packageUrl = argv[1];
  settings.runNoteFile.clear();
  CountingSink sink;
  InstallResult result = InstallSession(context, settings).Run(sink);
  std::printf("result: %d\nprogress_posts: %ld\ndownload_posts: %ld\npeak_rss_kb: %ld\n",
              static_cast<int>(result), sink.progressPosts, sink.downloadPosts, PeakResidentKb());
  return Installed(result) ? 0 : 1;
}
