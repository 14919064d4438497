#include "wizard/message_wnd.h"

#include "product/product_profile.h"
#include "ui/control/label.h"

MessageWnd::MessageWnd(ConfirmCallback confirmed) : confirmed(std::move(confirmed)) {}

std::string MessageWnd::GetSkinFolder() const { return Utf16ToUtf8(kSkinFolder); }

void MessageWnd::InitWindow() {
  if (auto* title = dynamic_cast<ui::Label*>(FindControl("title")))
    title->SetText(u"您确定要退出安装吗？");
  AttachBubbledClick([this](const ui::EventArgs& args) { return OnClick(args); });
  AddDefaultButton("btn_ok");  // Enter confirms; Escape is the close request, which cancels
}

bool MessageWnd::OnClick(const ui::EventArgs& args) {
  const std::string& name = args.sender->Name();
  if (name == "closebtn" || name == "btn_cancel") {
    CloseOnce(0);
  } else if (name == "btn_ok" && !closing) {
    CloseOnce(1);
    if (confirmed) confirmed();
  }
  return false;
}

// Hides the popup and gives the wizard back at once; the window goes 300 ms later. A second
// click on the hidden popup in between does nothing.
void MessageWnd::CloseOnce(int result) {
  if (closing) return;
  closing = true;
  Close(result);
}

// Alt+F4 or Escape on the popup answers it like its cross; the delayed close request of Close
// then destroys it.
bool MessageWnd::HandleCloseRequest() {
  if (closing) return false;
  CloseOnce(0);
  return true;
}
