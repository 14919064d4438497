// The system's folder browser and message box.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/win32/wide_path.h"
#include "ui/window/host_window.h"
#include "ui/window/system_dialogs.h"

namespace ui {
namespace {

HWND OwnerOf(HostWindow* owner) { return owner ? static_cast<HWND>(owner->NativeHandle()) : nullptr; }

}  // namespace

// Returns false and leaves folder unchanged when the user cancels or the choice has no file system
// path, as with a virtual folder.
bool ChooseFolder(HostWindow* owner, const WString& title, WString& folder) {
  // The new dialog style needs a single-threaded apartment on this thread.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = OwnerOf(owner);
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = W(title);
  info.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  bool chosen = false;
  if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(list, path) && path[0]) {
      folder = FromW(path);
      chosen = true;
    }
    // The shell allocated the item list with the COM task allocator, and the caller has to free
    // it.
    CoTaskMemFree(list);
  }
  // S_FALSE, meaning COM was already initialised on this thread, also counts as success and needs
  // its matching call; a failed initialisation must not be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

void ShowMessageBox(HostWindow* owner, const WString& text, const WString& caption) {
  MessageBoxW(OwnerOf(owner), W(text), W(caption), MB_OK);
}

void ShowCommandLineMessage(const WString& text, const WString& caption, bool complaint) {
  // Without an owner the box needs no host window to exist.
  MessageBoxW(nullptr, W(text), W(caption), MB_OK | (complaint ? MB_ICONWARNING : MB_ICONINFORMATION));
}

}  // namespace ui
