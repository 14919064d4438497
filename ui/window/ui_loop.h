#pragma once

namespace ui {

// Installs the platform's message loop for threads run with nbase::LoopKind::kUi (the GTK main
// loop, the Win32 message loop), through nbase::SetUiLoopFactory. Call once before the UI thread
// starts its loop.
void InstallUiLoop();

}  // namespace ui
