#include "app/silent_install.h"

#include "app/product_profile.h"
#include "engine/install_log.h"
#include "engine/logging_install_sink.h"
#include "net/http_client.h"
#include "sys/environment.h"

namespace {

// Sends the worker's events; shows nothing.
class SilentSink : public InstallSink {
 public:
  explicit SilentSink(const SilentRun& run) : run(run) {}

  void Progress(int) override {}
  void DownloadProgress(int64_t, int64_t, double) override {}
  long ReportEvent(const std::string& node, const std::string& fatherNode) override {
    const InstallContext& c = run.context;
    return run.sendEvent(
        StatisticsEvent{c.appId, c.deviceId, c.appVersion, fatherNode, node, c.channelPos, c.bdvid});
  }
  void ShowFinishPage() override {}
  void ShowFailure(InstallResult) override {}
  void DownloadFinished(int, const std::string&, const DownloadOutcome& outcome) override {
    lastStored = outcome.stored;
  }

  // The last attempt stored a file, so what failed the download was its size.
  bool lastStored = false;

 private:
  const SilentRun& run;
};

}  // namespace

int ExitCodeFor(InstallResult result) {
  switch (result) {
    case InstallResult::kSucceeded: return kExitInstalled;
    case InstallResult::kDownloadFailed: return kExitDownloadFailed;
    case InstallResult::kPackageDamaged: return kExitPackageDamaged;
    case InstallResult::kCannotWrite: return kExitCannotWrite;
    case InstallResult::kCancelled: break;  // nobody cancels an unattended run
  }
  return kExitDownloadFailed;
}

int RunSilentInstall(SilentRun run) {
  InstallLog log;
  if (!run.options.logPath.empty()) log.Open(run.options.logPath);
  log.Start(GetOwnFileVersion(), run.arguments);
  const WString parent = run.options.parentFolder.empty() ? run.defaultParent
                                                          : run.options.parentFolder;
  run.context.installDir = InstallDirUnder(parent, kProductKey);
  log.Step("install folder " + Utf16ToUtf8(run.context.installDir));
  run.settings.launchProduct = false;

  SilentSink events(run);
  LoggingInstallSink sink(events, log);
  sink.ReportEvent("inst", std::string());
  sink.ReportEvent("install", "inst");
  InstallResult result;
  if (!HttpClient::EnsureFolder(run.context.installDir.substr(0, run.context.installDir.size() - 1))) {
    log.Step("the install folder could not be made");
    sink.ReportEvent("error", "install");
    result = InstallResult::kCannotWrite;
  } else {
    InstallWorker worker(run.context, run.settings);
    result = worker.Run(sink);
    // A server that answers every attempt with a file too small to be the package has a damaged
    // package, not a broken connection.
    if (result == InstallResult::kDownloadFailed && events.lastStored) {
      log.Step("package too small");
      result = InstallResult::kPackageDamaged;
    }
  }
  const int code = ExitCodeFor(result);
  log.Finish(result, code);
  return code;
}
