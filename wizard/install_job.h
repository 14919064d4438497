#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/install_context.h"

class ExePageWnd;

// One installation as the background thread runs it: copies of the wizard's inputs, and the way
// back to the wizard. Whatever the worker reports is handed to the UI thread as posted tasks, in
// the order of the calls, and dropped there once the wizard is gone; the worker itself never
// touches the window. Every operation is called on the worker's thread.
class InstallJob {
 public:
  InstallJob(ExePageWnd& wizard, InstallContext context,
             std::shared_ptr<std::atomic<bool>> finished);

  const InstallContext& Context() const { return context_; }
  // True once the wizard has been destroyed (an exit confirmed during the installation).
  bool WizardGone() const { return wizardAlive_.expired(); }

  // A whole percentage for the bar and the label (extraction and the steps after it).
  void Progress(int percent);
  // The transfer's byte counts, as often as it reports them; always continues the transfer.
  bool OnDownloadProgress(int64_t total, int64_t received, double speed);
  // A statistics event with the wizard's identity; returns once it has been sent or given up.
  void ReportEvent(const std::string& node, const std::string& fatherNode);
  // Switches the wizard to the finish page.
  void ShowFinishPage();
  // The installation is complete: closing no longer asks.
  void MarkFinished() { finished_->store(true); }

 private:
  void PostToWizard(std::function<void(ExePageWnd&)> task);

  ExePageWnd* wizard_;  // only touched by tasks on the UI thread while wizardAlive_ holds
  std::weak_ptr<const bool> wizardAlive_;
  const InstallContext context_;
  std::shared_ptr<std::atomic<bool>> finished_;
};

// Stands in for the install worker until it is part of the program: shows a download and an
// installation running on the progress page, then the finish page. Installs and reports nothing.
// Stops early once the wizard is gone.
void RunStandInInstall(InstallJob& job);
