#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/exit_code.h"
#include "engine/install_display.h"
#include "engine/install_context.h"
#include "engine/install_session.h"
#include "wizard/install_view.h"
#include "wizard/installer_settings.h"

class InstallLog;

// What a run shares with the wizard and with the program's exit: written on the run's thread,
// read on the UI thread and at exit.
struct WizardRunState {
  std::atomic<bool> installFinished{false};
  // The process's exit code as things stand: "left" until a run ends.
  std::atomic<int> exitCode{kExitLeft};
};

// One installation run as the background thread runs it: the session with copies of the wizard's
// inputs, and the way back to the wizard's view. Whatever the session reports is handed to the
// UI thread as posted tasks, in the order of the calls, and dropped there once the window is gone;
// the session itself never touches the window. The sink calls come on the session's thread;
// Cancel may come from the UI thread. With a log, the reports are written to it as well.
class InstallJob : public InstallSink {
 public:
  // `settings`: the build's (InstallerSettings) unless a test names others.
  InstallJob(InstallView& view, std::weak_ptr<const bool> viewAlive, const InstallContext& context,
             std::shared_ptr<WizardRunState> runState, std::shared_ptr<InstallLog> log,
             const InstallSettings& settings = InstallerSettings());

  // True once the window has been destroyed (an exit confirmed during the installation).
  bool ViewGone() const { return viewAlive_.expired(); }

  // Runs the session to its end on the calling thread.
  void Run();
  // The running transfer stops at its next progress call; a run not yet committed is undone.
  void Cancel() { session_.Cancel(); }

  void Progress(int percent) override;
  void DownloadProgress(int64_t total, int64_t received, double speed) override;
  long ReportEvent(const std::string& node, const std::string& fatherNode) override;
  void Finished(const InstallOutcome& outcome) override;

 private:
  void PostToView(std::function<void(InstallView&)> task);

  InstallView* view_;  // only touched by tasks on the UI thread while viewAlive_ holds
  std::weak_ptr<const bool> viewAlive_;
  const InstallContext context_;
  InstallSession session_;
  BarPosition bar_;  // the session's thread's own
  std::shared_ptr<WizardRunState> runState_;
  std::shared_ptr<InstallLog> log_;
};
