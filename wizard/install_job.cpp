#include "wizard/install_job.h"

#include "base/thread_manager.h"
#include "engine/install_display.h"
#include "engine/logging_install_sink.h"
#include "wizard/exe_page_wnd.h"
#include "wizard/statistics_server.h"

namespace {

std::string& PackageUrlOverride() {
  static std::string url;
  return url;
}

}  // namespace

void SetInstallPackageUrl(const std::string& url) { PackageUrlOverride() = url; }

InstallSettings InstallerSettings() {
  InstallSettings settings = InstallSettings::FromBuild();
  if (!PackageUrlOverride().empty()) settings.packageUrl = PackageUrlOverride();
  return settings;
}

InstallJob::InstallJob(ExePageWnd& wizard, const InstallContext& context,
                       std::shared_ptr<std::atomic<bool>> finished, std::shared_ptr<InstallLog> log)
    : wizard_(&wizard),
      wizardAlive_(wizard.GetWeakFlag()),
      context_(context),
      worker_(context, InstallerSettings()),
      finished_(std::move(finished)),
      log_(std::move(log)) {}

void InstallJob::Run() {
  InstallResult result;
  if (log_) {
    LoggingInstallSink logged(*this, *log_);
    result = worker_.Run(logged);
  } else {
    result = worker_.Run(*this);
  }
  if (result == InstallResult::kSucceeded && !WizardGone()) finished_->store(true);
}

void InstallJob::PostToWizard(std::function<void(ExePageWnd&)> task) {
  // The flag is checked on the UI thread, the only thread that destroys the wizard.
  nbase::ThreadManager::PostTask(nbase::kThreadUi,
                                 [alive = wizardAlive_, wizard = wizard_, task = std::move(task)] {
                                   if (alive.lock()) task(*wizard);
                                 });
}

void InstallJob::Progress(int percent) {
  PostToWizard([percent](ExePageWnd& wizard) { wizard.ShowProgress(percent); });
}

void InstallJob::DownloadProgress(int64_t total, int64_t received, double) {
  double percent = 0;
  if (DownloadBarValue(total, received, percent))
    PostToWizard([percent](ExePageWnd& wizard) { wizard.ShowProgress(percent); });
}

long InstallJob::ReportEvent(const std::string& node, const std::string& fatherNode) {
  return SendWizardEvent(StatisticsEvent{context_.appId, context_.deviceId, context_.appVersion,
                                  fatherNode, node, context_.channelPos, context_.bdvid});
}

void InstallJob::ShowFinishPage() {
  PostToWizard([](ExePageWnd& wizard) { wizard.ShowPage(ExePageWnd::kFinishPage); });
}

void InstallJob::ShowFailure(InstallResult result) {
  PostToWizard([result](ExePageWnd& wizard) { wizard.ShowInstallFailure(result); });
}
