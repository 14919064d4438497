// Process entry of the installer: the command line, one instance per user, then either the wizard
// with its UI thread on this thread or an unattended installation.
#include <memory>

#include "app/installer_options.h"
#include "app/main_thread.h"
#include "app/silent_install.h"
#include "engine/install_log.h"
#include "engine/install_transaction.h"
#include "net/device_id.h"
#include "product/product_profile.h"
#include "sys/environment.h"
#include "sys/private_folder.h"
#include "sys/single_instance.h"
#include "ui/window/system_dialogs.h"
#include "ui/window/ui_loop.h"
#include "wizard/exe_page_wnd.h"
#include "wizard/install_job.h"
#include "wizard/install_location.h"
#include "wizard/installer_settings.h"
#include "wizard/setup_identity.h"
#include "wizard/statistics_server.h"

namespace {

WString JoinArguments(const std::vector<WString>& arguments) {
  WString line;
  for (const WString& argument : arguments) line += (line.empty() ? u"" : u" ") + argument;
  return line;
}

// An unattended run asked for anywhere on the line, even next to a mistake: it must not wait for
// someone to dismiss a message.
bool SilentRequested(const std::vector<WString>& arguments) {
  for (const WString& argument : arguments) {
    InstallerOptions options;
    WString ignored;
    if (ParseInstallerOptions({argument}, options, ignored) && options.silent) return true;
  }
  return false;
}

// Before anything else: a run that was cut off (killed, power lost) is finished or undone, and
// what earlier runs left in the temporary folder goes. Returns a line for the log, or nothing.
RecoveryReport RecoverEarlierRuns() {
  PrivateFolder::RemoveStale();
  return RecoverInterruptedRuns(InstallerSettings().runNoteFile);
}

int RunSilently(const InstallerOptions& options, const WString& arguments,
                const RecoveryReport& recovery) {
  SilentRun run;
  run.options = options;
  run.arguments = arguments;
  run.recovery = recovery;
  std::string deviceId;
  EnsureDeviceId(deviceId);
  run.context = MakeInstallContext(OwnSetupIdentity(), deviceId, GetNativeBitness(), WString());
  run.defaultParent = DefaultInstallParent(GetLocalAppDataFolder());
  run.settings = InstallerSettings();
  run.sendEvent = [](const StatisticsEvent& event) { return SendWizardEvent(event); };
  return RunSilentInstall(run);
}

int RunWizard(const InstallerOptions& options, const WString& arguments,
              const RecoveryReport& recovery) {
  WizardOptions wizard{options.parentFolder, nullptr, std::make_shared<WizardRunState>()};
  if (!options.logPath.empty()) {
    wizard.log = std::make_shared<InstallLog>();
    wizard.log->Open(options.logPath);
    wizard.log->Start(GetOwnFileVersion(), arguments);
    for (const std::string& line : recovery.lines) wizard.log->Step(line);
  }
  ui::InstallUiLoop();
  bool displayAvailable = true;
  {
    MainThread thread([wizard] { return new ExePageWnd(wizard); });
    thread.RunOnCurrentThread(nbase::LoopKind::kUi);
    displayAvailable = thread.DisplayAvailable();
  }
  // The background thread has ended by now: the run's outcome is final.
  int code = wizard.runState->exitCode.load();
  if (recovery.previousIncomplete && code != kExitInstalled && code != kExitInstalledWithWarnings)
    code = kExitPreviousIncomplete;
  if (!displayAvailable) {
    code = kExitNoWindow;
    ui::ShowCommandLineMessage(u"No window could be opened: no display is available.\n",
                               kDisplayName, true);
  }
  if (wizard.log)
    wizard.log->Step(FormatString("end: %s, exit code %d", ExitCodeMeaning(code), code));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<WString> arguments = ProgramArguments(argc, argv);
  InstallerOptions options;
  WString error;
  if (!ParseInstallerOptions(arguments, options, error)) {
    if (!SilentRequested(arguments))
      ui::ShowCommandLineMessage(error + u"\n\n" + UsageText(), kDisplayName, true);
    return kExitUsage;
  }
  if (options.help) {
    // An unattended run never shows anything, not even the usage it asked for.
    if (!options.silent) ui::ShowCommandLineMessage(UsageText(), kDisplayName, false);
    return kExitInstalled;
  }

  SingleInstance instance;
  // Another installer runs: the wizard leaves without a word, an unattended run says so.
  if (!instance.Acquire(kMutexName)) return options.silent ? kExitAlreadyRunning : kExitInstalled;
  const WString line = JoinArguments(arguments);
  const RecoveryReport recovery = RecoverEarlierRuns();
  const int code = options.silent ? RunSilently(options, line, recovery)
                                  : RunWizard(options, line, recovery);
  instance.Release();
  return code;
}
