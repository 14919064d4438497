#pragma once
#include <memory>
#include <string>

#include "sys/text.h"
#include "ui/window/window_impl_base.h"

class ExePageWnd;

// The exit confirmation popup built from "popwnd.xml": "确定" ends the installer through the
// wizard, "取消", the popup's cross and a close request leave the wizard as it was. Shown modally
// without a nested loop by the wizard; the kit deletes the object with its window.
class MessageWnd : public ui::WindowImplBase {
 public:
  explicit MessageWnd(ExePageWnd& owner);

 protected:
  WString GetWindowClassName() const override { return u"message"; }
  std::string GetSkinFolder() const override;
  std::string GetSkinFile() const override { return "popwnd.xml"; }
  void InitWindow() override;
  bool HandleCloseRequest() override;

 private:
  bool OnClick(const ui::EventArgs& args);
  void CloseOnce(int result);

  ExePageWnd& owner;  // not owned; valid while ownerAlive holds
  std::weak_ptr<const bool> ownerAlive;
  bool closing = false;
};
