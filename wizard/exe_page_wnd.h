#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/install_context.h"
#include "engine/install_result.h"
#include "sys/text.h"
#include "ui/window/window_impl_base.h"
#include "wizard/install_view.h"
#include "wizard/launch_report.h"
#include "wizard/setup_identity.h"

class MessageWnd;

namespace ui {
class Box;
class Control;
class Label;
class Progress;
}  // namespace ui

class InstallJob;
class InstallLog;
struct WizardRunState;

// What the command line asks of the wizard, and what it leaves for the program's exit.
struct WizardOptions {
  WString parentFolder;             // the folder the custom page offers first; empty: the default
  std::shared_ptr<InstallLog> log;  // the install log, or null
  std::shared_ptr<WizardRunState> runState;  // made by the wizard when not given
};

// The installer's main window: the five-page wizard built from "controls.xml". Every button
// arrives in OnClick; the close message in HandleCloseRequest. Runs on the UI thread; the
// installation runs on the background thread with copies of the wizard's values (InstallJob),
// which shows its progress and its end through InstallView.
class ExePageWnd : public ui::WindowImplBase, public InstallView {
 public:
  // Children of "maintab", in layout order.
  enum Page { kWelcomePage = 0, kCustomPage = 1, kProgressPage = 2, kFinishPage = 3, kLicencePage = 4 };
  // Bound of the statistics events sent on the UI thread, so that a slow server cannot freeze the
  // window for the client's usual 30 seconds.
  static constexpr long kUiEventTimeoutSeconds = 3;

  explicit ExePageWnd(WizardOptions options = WizardOptions());
  ~ExePageWnd() override;

  // Makes child `index` of "maintab" the only visible page; an index past the last hides all.
  void ShowPage(int index);
  // The progress page: the bar's value and the label's percentage.
  void ShowProgress(double percent) override;
  void ShowInstallFinished() override { ShowPage(kFinishPage); }
  // A run that failed: the label names the failure, and the page offers "重试" and a close cross
  // that ends the installer without asking, since nothing is running.
  void ShowInstallFailure(InstallResult result) override;
  // The exit popup over the wizard (nothing when one is open already).
  void ShowExitConfirm();
  // The popup's "确定": the running installation is cancelled, "iclose" is reported, the wizard
  // and the program end 300 ms later.
  void ConfirmExit();
  // A statistics event with this wizard's device identifier, version and bdvid, on the calling
  // thread; `timeoutSeconds` above 0 bounds it.
  void ReportEvent(const std::string& appId, const std::string& node, const std::string& fatherNode,
                   const std::string& pos, long timeoutSeconds = 0) const;

  // The background thread's install task: runs the session on copies of the wizard's values.
  static void RunInstall(InstallJob& job);

 protected:
  WString GetWindowClassName() const override;
  std::string GetSkinFolder() const override;
  std::string GetSkinFile() const override { return "controls.xml"; }
  void InitWindow() override;
  bool HandleCloseRequest() override;

 private:
  bool OnClick(const ui::EventArgs& args);
  void ChooseInstallFolder();
  void ShowLicence();
  void StartInstall();
  // Hands a new worker to the background thread (the first run and every retry).
  void StartInstallRun();
  void RetryInstall();
  // Adds "重试" and the progress page's close cross the first time, shows or hides them after.
  void ShowFailureControls(bool visible);
  void FinishAndLaunch();
  // Destroys the window and ends the UI loop 300 ms later (a closed finished wizard).
  void QuitLater();
  void RefreshInstallPath();
  void ReportLaunchLater();
  bool InstallFinished() const;
  // Closing without the popup: the installation finished or failed, nothing runs.
  bool NothingRunning() const { return installFailed || InstallFinished(); }

  const WizardOptions options;
  int osBits = 0;
  WString installDir;
  WString licenceText;
  SetupIdentity identity;
  // Set by the install run, which may outlive the window: shared with it and the program's exit.
  std::shared_ptr<WizardRunState> runState;
  InstallContext installContext;  // filled when "立即安装" is clicked
  std::shared_ptr<InstallJob> installJob;  // the latest run, shared with the background thread
  bool installFailed = false;
  std::vector<ui::Control*> failureControls;  // added at run time on the progress page
  std::string deviceId;
  ui::Box* pageTab = nullptr;
  ui::Progress* progressBar = nullptr;
  ui::Label* progressLabel = nullptr;

  MessageWnd* popup = nullptr;  // the last exit popup, valid while popupAlive holds
  std::weak_ptr<const bool> popupAlive;
  LaunchReport launchReport;  // "inst"; waited for (within its bound) when the window goes
};
