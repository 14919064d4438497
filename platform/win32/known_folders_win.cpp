// The shell's folders: known folders looked up at run time (older systems lack the export).
#include <windows.h>
#include <shlobj.h>

#include "platform/win32/wide_path.h"
#include "sys/known_folders.h"

WString QueryKnownFolder(KnownFolder folder) {
  HMODULE shell = LoadLibraryW(L"Shell32.dll");
  if (!shell) return WString();
  using Fn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
  WString result;
  PWSTR path = nullptr;
  // Every value other than kDesktop yields the Start Menu. Both are the current user's folders,
  // and an empty result means the export or the folder was not found.
  if (fn && SUCCEEDED(fn(folder == KnownFolder::kDesktop ? FOLDERID_Desktop : FOLDERID_StartMenu, 0,
                         nullptr, &path)))
    result = FromW(path);
  // Freed after the copy, and on failure too if a pointer was set.
  if (path) CoTaskMemFree(path);
  FreeLibrary(shell);
  return result;
}

WString GetCommonDesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  // FALSE asks for the path without creating the folder.
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE)) return WString();
  return FromW(path);
}
