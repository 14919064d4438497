#pragma once

namespace ui {

// GDI+ for the process. Painting and PNG coding call EnsureGdiplus first; it starts GDI+ when it
// is not running. ShutdownGdiplus stops it (every GDI+ object must be gone by then); a later
// EnsureGdiplus starts it again.
void EnsureGdiplus();
void ShutdownGdiplus();

}  // namespace ui
