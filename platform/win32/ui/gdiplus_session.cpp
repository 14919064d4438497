#include "platform/win32/ui/gdiplus_session.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <mutex>

namespace ui {
namespace {

std::mutex gdiplusMutex;
ULONG_PTR gdiplusToken = 0;
bool imagingLoaded = false;

// GDI+ decodes pictures through the Windows Imaging Component, which it loads by name from the
// thread of the first picture. A name without a path may be searched for in the program's folder
// first (Wine's loader does so for its own DLLs' imports, and a COM registration may hold a bare
// name), and the installer's folder is the Downloads folder, where a planted copy may wait.
// Loaded here by its full path in the system folder, the module is in place before GDI+ starts,
// and every later load by name finds it. It stays loaded for the process's life.
void LoadImagingFromTheSystemFolder() {
  constexpr wchar_t kName[] = L"\\windowscodecs.dll";
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + sizeof kName / sizeof kName[0] > MAX_PATH) return;
  lstrcpyW(path + length, kName);
  LoadLibraryW(path);
}

}  // namespace

void EnsureGdiplus() {
  std::lock_guard<std::mutex> lock(gdiplusMutex);
  if (gdiplusToken) return;
  if (!imagingLoaded) {
    LoadImagingFromTheSystemFolder();
    imagingLoaded = true;
  }
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) != Gdiplus::Ok) gdiplusToken = 0;
}

void ShutdownGdiplus() {
  std::lock_guard<std::mutex> lock(gdiplusMutex);
  if (!gdiplusToken) return;
  Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
}

}  // namespace ui
