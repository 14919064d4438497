#pragma once
#include <functional>
#include <string>

#include "sys/text.h"
#include "ui/window/window_impl_base.h"

// The exit confirmation popup built from "popwnd.xml". "确定" hands the answer to its callback;
// "取消", the popup's cross and a close request only close the popup. Shown modally without a
// nested loop by its owner; the kit deletes the object with its window.
class MessageWnd : public ui::WindowImplBase {
 public:
  using ConfirmCallback = std::function<void()>;
  // `confirmed` runs once, on the UI thread, when the person confirms leaving. The owner binds it
  // weakly to itself: it is a no-op once the owner is gone.
  explicit MessageWnd(ConfirmCallback confirmed);
  // Hidden and on its way out: a button or a close request has answered it.
  bool Answered() const { return closing; }

 protected:
  WString GetWindowClassName() const override { return u"message"; }
  std::string GetSkinFolder() const override;
  std::string GetSkinFile() const override { return "popwnd.xml"; }
  void InitWindow() override;
  bool HandleCloseRequest() override;

 private:
  bool OnClick(const ui::EventArgs& args);
  void CloseOnce(int result);

  ConfirmCallback confirmed;
  bool closing = false;
};
