#include "wizard/exe_page_wnd.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "app/product_profile.h"
#include "base/thread_manager.h"
#include "net/device_id.h"
#include "sys/environment.h"
#include "sys/process.h"
#include "sys/resource.h"
#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/progress.h"
#include "ui/control/rich_edit.h"
#include "wizard/install_job.h"
#include "wizard/install_location.h"
#include "wizard/message_wnd.h"
#include "wizard/progress_text.h"
#include "wizard/statistics_server.h"

namespace {

constexpr int kIconResource = 108;
constexpr int kLicenceResource = 132;
constexpr std::chrono::milliseconds kLaunchReportDelay(1000);
constexpr std::chrono::milliseconds kQuitDelay(300);

template <typename T>
T* Find(const ui::WindowImplBase& window, const char* name) {
  return dynamic_cast<T*>(window.FindControl(name));
}

}  // namespace

ExePageWnd::ExePageWnd() : installFinished(std::make_shared<std::atomic<bool>>(false)) {}

ExePageWnd::~ExePageWnd() = default;

WString ExePageWnd::GetWindowClassName() const { return kWindowClassName; }

std::string ExePageWnd::GetSkinFolder() const { return Utf16ToUtf8(kSkinFolder); }

void ExePageWnd::InitWindow() {
  EnsureDeviceId(deviceId);
  osBits = GetNativeBitness();
  FillNameFields(GetModuleFileName(), identity);
  identity.osVersion = GetOsName();
  identity.fileVersion = GetOwnFileVersion();
  identity.appVersion = identity.fileVersion;
  identity.appId = kStatAppId;
  ReportLaunchLater();

  installDir = DefaultInstallParent(GetLocalAppDataFolder());

  pageTab = Find<ui::Box>(*this, "maintab");
  if (auto* name = Find<ui::Label>(*this, "setup_name_pg1")) name->SetText(kDisplayName);
  if (auto* name = Find<ui::Label>(*this, "setup_name_pg4")) name->SetText(kDisplayName);
  progressBar = Find<ui::Progress>(*this, "progress");
  progressLabel = Find<ui::Label>(*this, "progress_msg");

  RefreshInstallPath();
  AttachBubbledClick([this](const ui::EventArgs& args) { return OnClick(args); });
  SetIcon(kIconResource);
  SetForegroundWindow();
}

// "inst", a second after set-up, from a thread of its own that owns copies of the values: the
// report does not depend on the window still existing then.
void ExePageWnd::ReportLaunchLater() const {
  StatisticsEvent event{identity.appId, deviceId, identity.appVersion, "", "inst",
                        identity.channelPos, identity.bdvid};
  try {
    std::thread([event] {
      std::this_thread::sleep_for(kLaunchReportDelay);
      SendWizardEvent(event);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the report is fire and forget, so it is simply not sent.
  }
}

void ExePageWnd::ReportEvent(const std::string& appId, const std::string& node,
                             const std::string& fatherNode, const std::string& pos,
                             long timeoutSeconds) const {
  SendWizardEvent(StatisticsEvent{appId, deviceId, identity.appVersion, fatherNode, node, pos,
                                  identity.bdvid},
                  timeoutSeconds);
}

void ExePageWnd::RefreshInstallPath() {
  installDir = InstallDirIn(installDir, kProductKey);
  if (auto* path = Find<ui::Label>(*this, "savepath")) {
    path->SetText(installDir);
    path->SetToolTipText(installDir);
  }
  if (auto* message = Find<ui::Label>(*this, "savepath_msg"))
    message->SetText(SpaceMessage(kRequiredSpace, FormatFreeSpace(installDir)));
}

void ExePageWnd::ShowPage(int index) {
  if (!pageTab) return;
  const auto& pages = pageTab->Children();
  for (size_t k = 0; k < pages.size(); ++k) pages[k]->SetVisible(static_cast<int>(k) == index);
}

bool ExePageWnd::OnClick(const ui::EventArgs& args) {
  const std::string& name = args.sender->Name();
  if (name == "btn_selpath") {
    ChooseInstallFolder();
  } else if (name == "btn_user") {
    ShowLicence();
  } else if (name == "opt_custom") {
    ShowPage(kCustomPage);
  } else if (name == "opt_back") {
    ShowPage(kWelcomePage);
  } else if (name == "closebtn") {
    if (InstallFinished()) QuitLater();
    else ShowExitConfirm();
  } else if (name == "installPage") {
    StartInstall();
  } else if (name == "openmain") {
    FinishAndLaunch();
  }
  return false;
}

void ExePageWnd::ChooseInstallFolder() {
  WString folder;
  if (!ChooseFolder(u"选择要安装的文件夹", folder) || folder.empty()) return;
  installDir = folder + SeparatorOf(folder);
  RefreshInstallPath();
}

void ExePageWnd::ShowLicence() {
  auto* text = Find<ui::RichEdit>(*this, "edt_shouquan");
  if (licenceText.empty()) {
    std::string bytes;
    if (LoadResource("TXT", kLicenceResource, bytes)) licenceText = Utf8ToUtf16(bytes);
    if (text) {
      text->SetText(licenceText);
      text->SetRich(true);
    }
  } else if (text) {
    SetFocusControl(text);
  }
  ShowPage(kLicencePage);
}

void ExePageWnd::StartInstall() {
  auto* agreed = Find<ui::CheckBox>(*this, "opt_user");
  if (!agreed || !agreed->IsSelected()) return;
  ReportEvent(identity.appId, "install", "inst", identity.channelPos, kUiEventTimeoutSeconds);
  CreateFolder(installDir);
  ShowPage(kProgressPage);

  InstallContext context;
  context.installDir = installDir;
  context.osBits = osBits;
  context.setupName = identity.setupName;
  context.fileVersion = identity.fileVersion;
  context.bdvid = identity.bdvid;
  context.deviceId = deviceId;
  context.channelPos = identity.channelPos;
  context.osVersion = identity.osVersion;
  context.appVersion = identity.appVersion;
  context.appId = identity.appId;
  auto job = std::make_shared<InstallJob>(*this, std::move(context), installFinished);
  // Without a background thread the task is dropped and the wizard stays on the progress page.
  nbase::ThreadManager::PostTask(nbase::kThreadMisc, [job] {
    if (!job->WizardGone()) RunInstall(*job);
  });
}

void ExePageWnd::RunInstall(InstallJob& job) { RunStandInInstall(job); }

void ExePageWnd::FinishAndLaunch() {
  LaunchAsDesktopUser(installDir + MainExeFor(osBits), installDir);
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
}

void ExePageWnd::QuitLater() {
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUi, ToWeakCallback([this] {
                                          DestroyWindow();
                                          nbase::ThreadManager::PostQuit(nbase::kThreadUi);
                                        }),
                                        kQuitDelay);
}

bool ExePageWnd::HandleCloseRequest() {
  if (!InstallFinished()) {
    ShowExitConfirm();
    return true;
  }
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
  return false;  // the base destroys the window
}

void ExePageWnd::ShowDownloadProgress(double percent) {
  if (progressBar) progressBar->SetValue(static_cast<int>(percent));
  if (progressLabel) progressLabel->SetText(DownloadProgressLabel(percent));
}

void ExePageWnd::ShowInstallProgress(int percent) {
  if (progressBar) progressBar->SetValue(percent);
  if (progressLabel) progressLabel->SetText(InstallProgressLabel(percent));
}

void ExePageWnd::ShowExitConfirm() {
  if (popupAlive.lock()) {
    popup->SetForegroundWindow();
    return;
  }
  auto* message = new MessageWnd(*this);
  // A popup that cannot be made has shown the load-failure message; the wizard stays usable.
  if (!message->Create(this, u"info", true)) {
    delete message;
    return;
  }
  popup = message;
  popupAlive = message->GetWeakFlag();
  message->CenterWindow();
  message->ShowModalFake();
}

void ExePageWnd::ConfirmExit() {
  ReportEvent(identity.appId, "iclose", "inst", identity.channelPos, kUiEventTimeoutSeconds);
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUi, ToWeakCallback([this] {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                          nbase::ThreadManager::PostQuit(nbase::kThreadUi);
                                          DestroyWindow();
                                        }),
                                        kQuitDelay);
}
