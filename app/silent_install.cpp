#include "app/silent_install.h"

#include "engine/install_log.h"
#include "engine/install_session.h"
#include "engine/logging_install_sink.h"
#include "sys/environment.h"

namespace {

// Sends the session's events; shows nothing.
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
  void Finished(const InstallOutcome&) override {}

 private:
  // Refers to RunSilentInstall's parameter, so the run must outlive the sink.
  const SilentRun& run;
};

}  // namespace

int RunSilentInstall(SilentRun run) {
  InstallLog log;
  if (!run.options.logPath.empty()) log.Open(run.options.logPath);
  log.Start(GetOwnFileVersion(), run.arguments);
  for (const std::string& line : run.recovery.lines) log.Step(line);
  const WString parent = run.options.parentFolder.empty() ? run.defaultParent
                                                          : run.options.parentFolder;
  run.context.installDir = InstallDirUnder(parent, run.settings.product.productKey);
  log.Step("install folder " + Utf16ToUtf8(run.context.installDir));
  run.settings.launchProduct = false;

  SilentSink events(run);
  LoggingInstallSink sink(events, log);
  sink.ReportEvent("inst", std::string());
  sink.ReportEvent("install", "inst");
  const InstallResult result = InstallSession(run.context, run.settings).Run(sink);
  const int code = ExitCodeForRun(result, run.recovery.previousIncomplete);
  if (code != ExitCodeFor(result))
    log.Step("an earlier run left the previous version incomplete, and this run did not install");
  log.Finish(result, code);
  return code;
}
