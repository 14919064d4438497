#include "wizard/install_job.h"

#include "base/thread_manager.h"
#include "engine/exit_code.h"
#include "engine/install_display.h"
#include "engine/logging_install_sink.h"
#include "wizard/installer_settings.h"
#include "wizard/statistics_server.h"

InstallJob::InstallJob(InstallView& view, std::weak_ptr<const bool> viewAlive,
                       const InstallContext& context, std::shared_ptr<WizardRunState> runState,
                       std::shared_ptr<InstallLog> log, const InstallSettings& settings)
    : view_(&view),
      viewAlive_(std::move(viewAlive)),
      context_(context),
      session_(context, settings),
      runState_(std::move(runState)),
      log_(std::move(log)) {}

void InstallJob::Run() {
  // Replaces the code a failed earlier run left in the shared state, so leaving during a retry
  // counts as leaving.
  runState_->exitCode.store(kExitLeft);
  if (log_) {
    LoggingInstallSink logged(*this, *log_);
    session_.Run(logged);
  } else {
    session_.Run(*this);
  }
}

// The task carries its own weak flag and view pointer, not the job, so it can still run after the
// job is destroyed.
void InstallJob::PostToView(std::function<void(InstallView&)> task) {
  // The flag is checked on the UI thread, the only thread that destroys the window.
  nbase::ThreadManager::PostTask(nbase::kThreadUi,
                                 [alive = viewAlive_, view = view_, task = std::move(task)] {
                                   if (alive.lock()) task(*view);
                                 });
}

void InstallJob::Progress(int percent) {
  const double shown = bar_.Step(percent);
  PostToView([shown](InstallView& view) { view.ShowProgress(shown); });
}

void InstallJob::DownloadProgress(int64_t total, int64_t received, double) {
  double shown = 0;
  if (bar_.Download(total, received, shown))
    PostToView([shown](InstallView& view) { view.ShowProgress(shown); });
}

long InstallJob::ReportEvent(const std::string& node, const std::string& fatherNode) {
  return SendWizardEvent(StatisticsEvent{context_.appId, context_.deviceId, context_.appVersion,
                                         fatherNode, node, context_.channelPos, context_.bdvid});
}

// The exit code and the finished flag are set before the page changes, so that the finish page
// never shows while a close would still ask to confirm leaving.
void InstallJob::Finished(const InstallOutcome& outcome) {
  const InstallResult result = outcome.result;
  runState_->exitCode.store(ExitCodeFor(result));
  if (Installed(result)) {
    runState_->installFinished.store(true);
    PostToView([](InstallView& view) { view.ShowInstallFinished(); });
  } else if (result != InstallResult::kCancelled) {
    // A cancelled run has its exit code set above but changes no page.
    PostToView([result](InstallView& view) { view.ShowInstallFailure(result); });
  }
}
