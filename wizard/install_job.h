#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/install_context.h"
#include "engine/install_worker.h"

class ExePageWnd;
class InstallLog;

// The package the installer fetches: the build's unless a test program has named another one
// before the program starts (from a static initialiser; nothing else runs yet).
void SetInstallPackageUrl(const std::string& url);
// The build's install settings with that package.
InstallSettings InstallerSettings();

// One installation run as the background thread runs it: the worker with copies of the wizard's
// inputs, and the way back to the wizard. Whatever the worker reports is handed to the UI thread
// as posted tasks, in the order of the calls, and dropped there once the wizard is gone; the
// worker itself never touches the window. The sink calls come on the worker's thread; Cancel may
// come from the UI thread. With a log, the worker's reports are written to it as well.
class InstallJob : public InstallSink {
 public:
  InstallJob(ExePageWnd& wizard, const InstallContext& context,
             std::shared_ptr<std::atomic<bool>> finished, std::shared_ptr<InstallLog> log);

  // True once the wizard has been destroyed (an exit confirmed during the installation).
  bool WizardGone() const { return wizardAlive_.expired(); }

  // Runs the worker to its end on the calling thread; a success marks the installation finished
  // while the wizard still exists.
  void Run();
  // The running transfer stops at its next progress call and nothing further runs.
  void Cancel() { worker_.Cancel(); }

  void Progress(int percent) override;
  void DownloadProgress(int64_t total, int64_t received, double speed) override;
  long ReportEvent(const std::string& node, const std::string& fatherNode) override;
  void ShowFinishPage() override;
  void ShowFailure(InstallResult result) override;

 private:
  void PostToWizard(std::function<void(ExePageWnd&)> task);

  ExePageWnd* wizard_;  // only touched by tasks on the UI thread while wizardAlive_ holds
  std::weak_ptr<const bool> wizardAlive_;
  const InstallContext context_;
  InstallWorker worker_;
  std::shared_ptr<std::atomic<bool>> finished_;
  std::shared_ptr<InstallLog> log_;
};
