#include "wizard/exe_page_wnd.h"

#include <chrono>
#include <thread>

#include "product/product_profile.h"
#include "base/thread_manager.h"
#include "engine/install_display.h"
#include "engine/install_log.h"
#include "engine/product_launch.h"
#include "net/device_id.h"
#include "sys/environment.h"
#include "sys/process.h"
#include "sys/resource.h"
#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/control_registry.h"
#include "ui/control/progress.h"
#include "ui/control/rich_edit.h"
#include "ui/window/ui_kit.h"
#include "wizard/install_job.h"
#include "wizard/install_location.h"
#include "wizard/message_wnd.h"
#include "wizard/statistics_server.h"

namespace {

constexpr int kIconResource = 108;
constexpr int kLicenceResource = 132;
constexpr std::chrono::milliseconds kQuitDelay(300);

// Null both when the layout has no control of that name and when it is of another type than T, so
// callers test the result before using it.
template <typename T>
T* Find(const ui::WindowImplBase& window, const char* name) {
  return dynamic_cast<T*>(window.FindControl(name));
}

// A control of the skin's kinds, made at run time with the attributes a skin file would give it.
std::unique_ptr<ui::Control> MakeControl(
    const char* element, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  std::unique_ptr<ui::Control> control = ui::CreateControl(element, ui::UiKit::Resources());
  // An element name that yields no control gives null here too; ShowFailureControls checks for
  // that before it touches the tree.
  if (control)
    for (const auto& a : attributes) control->SetAttribute(a.first, a.second);
  return control;
}

// The failure row's controls look like the skin's own buttons and close crosses.
constexpr char kCloseImage[] = "file='guanbi.png' source='0,0,10,10'";
constexpr char kCloseHotImage[] = "file='guanbi.png' source='0,10,10,20'";
constexpr char kRetryImage[] = "file='bt3.png' source='0,0,94,38' corner='5,5,5,5'";
// The states are stacked in one picture, each 38 high: normal from 0, pushed from 38, hot from 76
// to 114.
constexpr char kRetryHotImage[] = "file='bt3.png' source='0,76,94,114' corner='5,5,5,5'";
constexpr char kRetryPushedImage[] = "file='bt3.png' source='0,38,94,76' corner='5,5,5,5'";
// The header row puts the cross where the other pages have theirs; it takes its height from the
// progress box's top margin, so that the bar stays where the skin puts it.
constexpr char kHeaderRowHeight[] = "30";
constexpr char kHeaderRowMargin[] = "0,0,10,0";
// The header row's 30 and the top margin of 250 add up to 280; change one and the other must
// change by as much the opposite way, or the bar moves.
constexpr char kShiftedProgressMargin[] = "55,250,55,0";
// "重试" goes right below the label, inside the page.
constexpr size_t kRetryPosition = 2;

}  // namespace

// The parameter has been moved from by the time runState is set, hence this->options. It relies on
// options being declared before runState, since members are initialised in declaration order.
// Without a state from the caller the wizard makes its own.
ExePageWnd::ExePageWnd(WizardOptions options)
    : options(std::move(options)),
      runState(this->options.runState ? this->options.runState
                                      : std::make_shared<WizardRunState>()) {}

bool ExePageWnd::InstallFinished() const { return runState->installFinished.load(); }

ExePageWnd::~ExePageWnd() = default;

WString ExePageWnd::GetWindowClassName() const { return kWindowClassName; }

std::string ExePageWnd::GetSkinFolder() const { return Utf16ToUtf8(kSkinFolder); }

void ExePageWnd::InitWindow() {
  // The device id and identity must be filled in before ReportLaunchLater, which copies them into
  // the event.
  EnsureDeviceId(deviceId);
  osBits = GetNativeBitness();
  identity = OwnSetupIdentity();
  ReportLaunchLater();

  // This is still the parent folder; RefreshInstallPath below turns it into the install folder
  // itself.
  installDir = options.parentFolder.empty() ? DefaultInstallParent(GetLocalAppDataFolder())
                                            : WithTrailingSeparator(options.parentFolder);

  // These pointers are borrowed from the control tree and stay null when the layout lacks the
  // control, so later uses test them.
  pageTab = Find<ui::Box>(*this, "maintab");
  if (auto* name = Find<ui::Label>(*this, "setup_name_pg1")) name->SetText(kDisplayName);
  if (auto* name = Find<ui::Label>(*this, "setup_name_pg4")) name->SetText(kDisplayName);
  progressBar = Find<ui::Progress>(*this, "progress");
  progressLabel = Find<ui::Label>(*this, "progress_msg");

  RefreshInstallPath();
  AttachBubbledClick([this](const ui::EventArgs& args) { return OnClick(args); });
  // Enter: "立即安装" on the welcome, custom and licence pages, "安装完成" on the finish page.
  AddDefaultButton("installPage");
  AddDefaultButton("openmain");
  SetIcon(kIconResource);
  SetForegroundWindow();
}

// "inst", a second after set-up, from a thread of its own that owns copies of the values.
void ExePageWnd::ReportLaunchLater() {
  // The empty string is the father node: the event's fields take the parent before the node, as in
  // ReportEvent.
  launchReport.Start(StatisticsEvent{identity.appId, deviceId, identity.appVersion, "", "inst",
                                     identity.channelPos, identity.bdvid},
                     kUiEventTimeoutSeconds, options.log);
}

// Runs on the caller's thread, so a click handler goes on only when SendWizardEvent returns. The
// status goes to the log and nowhere else; a failed report does not stop the wizard. The arguments
// name the node before its father, the event the other way round.
void ExePageWnd::ReportEvent(const std::string& appId, const std::string& node,
                             const std::string& fatherNode, const std::string& pos,
                             long timeoutSeconds) const {
  const long status = SendWizardEvent(
      StatisticsEvent{appId, deviceId, identity.appVersion, fatherNode, node, pos, identity.bdvid},
      timeoutSeconds);
  if (options.log) options.log->Event(node, fatherNode, status);
}

void ExePageWnd::RefreshInstallPath() {
  // Replaces the parent folder in installDir with the folder derived from it, so both callers
  // store a parent there first. The labels and the free-space figure then describe the final
  // folder.
  installDir = InstallDirIn(installDir, kProductKey);
  if (auto* path = Find<ui::Label>(*this, "savepath")) {
    path->SetText(installDir);
    path->SetToolTipText(installDir);
  }
  if (auto* message = Find<ui::Label>(*this, "savepath_msg"))
    message->SetText(SpaceMessage(kRequiredSpace, FormatFreeSpace(installDir)));
}

// Shows the page at the index and hides its siblings; an index without a page hides them all.
void ExePageWnd::ShowPage(int index) {
  if (!pageTab) return;
  const auto& pages = pageTab->Children();
  for (size_t k = 0; k < pages.size(); ++k) pages[k]->SetVisible(static_cast<int>(k) == index);
}

// Matches on the control's name, so controls sharing a name share an action: the cross that
// ShowFailureControls adds is also called "closebtn". Names not listed do nothing.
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
    if (NothingRunning()) QuitLater();
    else ShowExitConfirm();
  } else if (name == "installPage") {
    StartInstall();
  } else if (name == "btn_retry") {
    RetryInstall();
  } else if (name == "openmain") {
    FinishAndLaunch();
  }
  return false;
}

void ExePageWnd::ChooseInstallFolder() {
  WString folder;
  // A cancelled chooser or an empty answer keeps the current folder.
  if (!ChooseFolder(u"选择要安装的文件夹", folder) || folder.empty()) return;
  installDir = folder + SeparatorOf(folder);
  RefreshInstallPath();
}

void ExePageWnd::ShowLicence() {
  auto* text = Find<ui::RichEdit>(*this, "edt_shouquan");
  // Taken before loading, so the first visit loads the text and later ones just move the focus to
  // it. If loading fails the text stays empty and the next visit tries again.
  const bool again = !licenceText.empty();
  if (!again) {
    std::string bytes;
    if (LoadResource("TXT", kLicenceResource, bytes)) licenceText = Utf8ToUtf16(bytes);
    if (text) {
      text->SetText(licenceText);
      text->SetRich(true);
    }
  }
  ShowPage(kLicencePage);
  // After the page is shown: the kit takes the focus from controls that are hidden.
  if (again && text) SetFocusControl(text);
}

void ExePageWnd::StartInstall() {
  auto* agreed = Find<ui::CheckBox>(*this, "opt_user");
  // Without the ticked agreement the click, or Enter on the default button, has no effect.
  if (!agreed || !agreed->IsSelected()) return;
  ReportEvent(identity.appId, "install", "inst", identity.channelPos, kUiEventTimeoutSeconds);
  // The session makes the install folder, and removes it again if a first install fails.
  ShowPage(kProgressPage);

  // Built once per StartInstall; RetryInstall reuses it, so a retry goes to the same folder with
  // the same identity.
  installContext = MakeInstallContext(identity, deviceId, osBits, installDir);
  if (options.log) options.log->Step("install folder " + Utf16ToUtf8(installDir));
  StartInstallRun();
}

void ExePageWnd::StartInstallRun() {
  // Each run gets a job of its own, and the member keeps the latest for ConfirmExit to cancel. The
  // run state is shared with the job and so can outlive the window.
  installJob = std::make_shared<InstallJob>(*this, GetWeakFlag(), installContext, runState,
                                            options.log);
  // Without a background thread the task is dropped and the wizard stays on the progress page.
  nbase::ThreadManager::PostTask(nbase::kThreadMisc, [job = installJob] {
    // The window may have been destroyed while the task waited. The task captures the job but not
    // this, which keeps the job alive and requires RunInstall to be static.
    if (!job->ViewGone()) RunInstall(*job);
  });
}

void ExePageWnd::RunInstall(InstallJob& job) { job.Run(); }

void ExePageWnd::RetryInstall() {
  // Clearing the flag at once makes a second click on the retry button do nothing, so two jobs
  // cannot start for one failure.
  if (!installFailed) return;
  installFailed = false;
  ShowFailureControls(false);
  ShowProgress(1);
  StartInstallRun();
}

void ExePageWnd::ShowInstallFailure(InstallResult result) {
  // Arms RetryInstall, which ignores clicks while this is false.
  installFailed = true;
  if (progressLabel) progressLabel->SetText(FailureText(result, installDir));
  ShowFailureControls(true);
}

// Builds the retry button and the cross at the first failure, then merely shows or hides them.
// Hiding before they exist does nothing, and a layout without the expected boxes around the bar
// gets no controls.
void ExePageWnd::ShowFailureControls(bool visible) {
  if (failureControls.empty() && visible) {
    ui::Control* progressBox = progressBar ? progressBar->Parent() : nullptr;
    ui::Box* page = progressBox ? dynamic_cast<ui::Box*>(progressBox->Parent()) : nullptr;
    if (!page || !progressBox->AsBox()) return;
    auto retry = MakeControl("Button", {{"name", "btn_retry"}, {"text", "重试"}, {"width", "90"},
                                        {"height", "38"}, {"halign", "center"}, {"margin", "0,10"},
                                        {"font", "system_14"}, {"normaltextcolor", "white"},
                                        {"cursortype", "hand"}, {"normalimage", kRetryImage},
                                        {"hotimage", kRetryHotImage},
                                        {"pushedimage", kRetryPushedImage}});
    auto header = MakeControl("HBox", {{"height", kHeaderRowHeight}, {"margin", kHeaderRowMargin}});
    auto spacer = MakeControl("Control", {});
    auto close = MakeControl("Button", {{"name", "closebtn"}, {"width", "10"}, {"height", "10"},
                                        {"valign", "center"}, {"tooltiptext", "关闭"},
                                        {"cursortype", "hand"}, {"normalimage", kCloseImage},
                                        {"hotimage", kCloseHotImage}});
    // Checked before anything is inserted, so a control that could not be made leaves the page as
    // it was and the next failure tries again.
    if (!retry || !header || !spacer || !close) return;
    // The row stays once added (hidden, it would move the bar); only its cross comes and goes.
    header->AsBox()->Add(std::move(spacer));
    // The tree owns the controls; the list holds plain pointers for switching their visibility.
    failureControls.push_back(header->AsBox()->Add(std::move(close)));
    progressBox->SetAttribute("margin", kShiftedProgressMargin);
    page->Insert(0, std::move(header));
    failureControls.push_back(progressBox->AsBox()->Insert(kRetryPosition, std::move(retry)));
    return;
  }
  for (ui::Control* control : failureControls) control->SetVisible(visible);
}

void ExePageWnd::FinishAndLaunch() {
  std::shared_ptr<InstallLog> log = options.log;
  LaunchProduct(installDir + MainExeFor(osBits), installDir, [log](const std::string& line) {
    if (log) log->Step(line);
  });
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
}

void ExePageWnd::QuitLater() {
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUi, ToWeakCallback([this] {
                                          // Outside host input this deletes the wizard before it
                                          // returns, so what follows may not touch a member. A
                                          // second click on the cross posts a second task, which
                                          // is dropped once the wizard is gone.
                                          DestroyWindow();
                                          nbase::ThreadManager::PostQuit(nbase::kThreadUi);
                                        }),
                                        kQuitDelay);
}

bool ExePageWnd::HandleCloseRequest() {
  // The same test as for the cross in OnClick, but without QuitLater's delay.
  if (!NothingRunning()) {
    ShowExitConfirm();
    return true;
  }
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
  return false;  // the base destroys the window
}

void ExePageWnd::ShowProgress(double percent) {
  // The bar takes whole percents, cut off and not rounded: 45.9 sets it to 45, while the label's
  // text is made from 45.9.
  if (progressBar) progressBar->SetValue(static_cast<int>(percent));
  if (progressLabel) progressLabel->SetText(ProgressText(percent));
}

void ExePageWnd::ShowExitConfirm() {
  // An answered popup stays hidden for a moment before it goes: a request then opens a new one.
  if (popupAlive.lock() && !popup->Answered()) {
    popup->SetForegroundWindow();
    return;
  }
  auto* message = new MessageWnd(ToWeakCallback([this] { ConfirmExit(); }));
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
  // Nothing further is downloaded, registered or started for a declined installation.
  if (installJob) installJob->Cancel();
  ReportEvent(identity.appId, "iclose", "inst", identity.channelPos, kUiEventTimeoutSeconds);
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUi, ToWeakCallback([this] {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                          nbase::ThreadManager::PostQuit(nbase::kThreadUi);
                                          // Comes last because it may delete this object.
                                          DestroyWindow();
                                        }),
                                        kQuitDelay);
}
