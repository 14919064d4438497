#pragma once

namespace ui {

// Starts GDI+ once for the process on first use; painting and PNG coding call it first.
void EnsureGdiplus();

}  // namespace ui
