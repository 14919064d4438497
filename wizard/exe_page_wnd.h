#pragma once
#include "ui/window/window_impl_base.h"

// The installer's main window: the five-page wizard built from "controls.xml". For now it shows
// the layout and ends the program from its close cross or a close request; the page flow and the
// installation come with the wizard's own behaviour.
class ExePageWnd : public ui::WindowImplBase {
 protected:
  WString GetWindowClassName() const override;
  std::string GetSkinFolder() const override;
  std::string GetSkinFile() const override { return "controls.xml"; }
  void InitWindow() override;
  bool HandleCloseRequest() override;

 private:
  bool OnClick(const ui::EventArgs& args);
  // Destroys the window and ends the UI loop.
  void EndProgram();
};
