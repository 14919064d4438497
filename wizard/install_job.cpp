#include "wizard/install_job.h"

#include <chrono>
#include <thread>

#include "base/thread_manager.h"
#include "wizard/exe_page_wnd.h"
#include "wizard/progress_text.h"
#include "wizard/statistics_server.h"

InstallJob::InstallJob(ExePageWnd& wizard, InstallContext context,
                       std::shared_ptr<std::atomic<bool>> finished)
    : wizard_(&wizard),
      wizardAlive_(wizard.GetWeakFlag()),
      context_(std::move(context)),
      finished_(std::move(finished)) {}

void InstallJob::PostToWizard(std::function<void(ExePageWnd&)> task) {
  // The flag is checked on the UI thread, the only thread that destroys the wizard.
  nbase::ThreadManager::PostTask(nbase::kThreadUi,
                                 [alive = wizardAlive_, wizard = wizard_, task = std::move(task)] {
                                   if (alive.lock()) task(*wizard);
                                 });
}

void InstallJob::Progress(int percent) {
  PostToWizard([percent](ExePageWnd& wizard) { wizard.ShowInstallProgress(percent); });
}

bool InstallJob::OnDownloadProgress(int64_t total, int64_t received, double) {
  double percent = 0;
  if (DownloadPercent(total, received, percent))
    PostToWizard([percent](ExePageWnd& wizard) { wizard.ShowDownloadProgress(percent); });
  return true;
}

void InstallJob::ReportEvent(const std::string& node, const std::string& fatherNode) {
  SendWizardEvent(StatisticsEvent{context_.appId, context_.deviceId, context_.appVersion,
                                  fatherNode, node, context_.channelPos, context_.bdvid});
}

void InstallJob::ShowFinishPage() {
  PostToWizard([](ExePageWnd& wizard) { wizard.ShowPage(ExePageWnd::kFinishPage); });
}

void RunStandInInstall(InstallJob& job) {
  constexpr std::chrono::milliseconds kStep(150);
  constexpr int64_t kPackageSize = 73 * 1024 * 1024;
  constexpr int kDownloadSteps = 40;
  for (int step = 1; step <= kDownloadSteps && !job.WizardGone(); ++step) {
    std::this_thread::sleep_for(kStep);
    job.OnDownloadProgress(kPackageSize, kPackageSize * step / kDownloadSteps, 0);
  }
  for (int percent = 51; percent <= 97 && !job.WizardGone(); percent += 2) {
    std::this_thread::sleep_for(kStep);
    job.Progress(percent);
  }
  if (job.WizardGone()) return;
  job.ShowFinishPage();
  job.MarkFinished();
}
