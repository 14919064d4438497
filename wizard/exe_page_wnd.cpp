#include "wizard/exe_page_wnd.h"

#include "app/product_profile.h"
#include "base/thread_manager.h"
#include "sys/text.h"

namespace {

constexpr int kIconResource = 108;

}  // namespace

WString ExePageWnd::GetWindowClassName() const { return kWindowClassName; }

std::string ExePageWnd::GetSkinFolder() const { return Utf16ToUtf8(kSkinFolder); }

void ExePageWnd::InitWindow() {
  AttachBubbledClick([this](const ui::EventArgs& args) { return OnClick(args); });
  SetIcon(kIconResource);
  SetForegroundWindow();
}

bool ExePageWnd::OnClick(const ui::EventArgs& args) {
  if (args.sender->Name() == "closebtn") EndProgram();
  return false;
}

bool ExePageWnd::HandleCloseRequest() {
  EndProgram();
  return true;
}

void ExePageWnd::EndProgram() {
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
  DestroyWindow();
}
