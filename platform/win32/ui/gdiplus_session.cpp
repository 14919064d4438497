/*
 * A mutex-guarded token stands for the process's one GDI+ session: zero means not running, so
 * repeated starts or stops return early and a failed start can be tried again.
 */
#include "platform/win32/ui/gdiplus_session.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <mutex>

namespace ui {
namespace {

std::mutex gdiplusMutex;
ULONG_PTR gdiplusToken = 0;

}  // namespace

void EnsureGdiplus() {
  std::lock_guard<std::mutex> lock(gdiplusMutex);
  if (gdiplusToken) return;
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
