#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "sys/environment.h"
#include "tests/engine/test_platform.h"

namespace {

// Both character types are 16 bits wide here. The pointer belongs to the string: for a temporary
// it lasts only until the end of the full expression, enough for a call's argument.
const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

WString ProgramSuffix() { return u".exe"; }

bool MakeSymbolicLink(const WString& target, const WString& link, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(W(link), W(target), flags)) return false;
  // Believed only when the link is there as a reparse point.
  const DWORD attributes = GetFileAttributesW(W(link));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

WString RecorderProgram() { return GetModuleFolder() + u"qh_test_recorder.exe"; }

bool RunningProgram::Start(const WString& path, const WString& workingFolder) {
  if (!CopyFileW(W(RecorderProgram()), W(path), FALSE)) return false;
  const WString running = path + u".running";
  // A marker left by an earlier run would end the wait below before this program is running.
  DeleteFileW(W(running));
  WString command = u"\"" + path + u"\" sleep";
  if (!workingFolder.empty()) command += u" \"" + running + u"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command line, so it gets the local string's own buffer.
  if (!CreateProcessW(W(path), const_cast<wchar_t*>(W(command)), nullptr, nullptr, FALSE, 0, nullptr,
                      workingFolder.empty() ? nullptr : W(workingFolder), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  // Kept before the waits, so Stop can end the program even when Start returns false.
  handle_ = reinterpret_cast<intptr_t>(pi.hProcess);
  if (workingFolder.empty()) {
    // Waits two seconds at most and ignores the outcome: without a working folder there is nothing
    // further to confirm.
    WaitForInputIdle(pi.hProcess, 2000);
    return true;
  }
  // Once it runs, the program holds its current folder open without delete sharing. Looked at
  // only then: a look while it starts would hold the folder for deleting, and the program would
  // start in another folder.
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (GetFileAttributesW(W(running)) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
  // The probe itself shares everything, so a sharing violation means that someone else holds the
  // folder without delete sharing, which is the state wanted. If the probe opens, the folder is
  // not held and the start counts as failed.
  HANDLE probe = CreateFileW(W(workingFolder), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

void RunningProgram::Stop() {
  if (!handle_) return;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  TerminateProcess(process, 0);
  // TerminateProcess returns before the process is gone; waiting lets its file and folder be free
  // again for what follows.
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
  handle_ = 0;
}

bool HeldFile::Hold(const WString& path) {
  // Share mode 0 refuses every other opening for reading, writing or deleting. A missing file is
  // created, unlike in PinnedFile::Hold, which needs an existing one and asks only for read
  // access.
  HANDLE h = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

void HeldFile::Release() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool PinnedFile::Hold(const WString& path) {
  Release();
  HANDLE h = CreateFileW(W(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  path_ = path;
  return true;
}

void PinnedFile::Release() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  path_.clear();
}

bool SmallVolume::Mount(const WString&, int) { return false; }
void SmallVolume::Unmount() {}
SmallVolume::~SmallVolume() = default;

bool BoundFolder::Bind(const WString&) { return false; }
void BoundFolder::Release() {}

WString ShortcutFile(const WString& linkPath) { return linkPath; }

void IsolateUserFolders(const WString&) {}

bool ProvideDesktopShell() {
  if (GetShellWindow()) return true;
  using SetShellWindowFn = BOOL(WINAPI*)(HWND);
  // Looked up by name at run time because the SDK headers do not declare this function.
  auto setShellWindow = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (!setShellWindow) return false;
  // Without WS_VISIBLE the window never shows; it only has to exist to be registered as the
  // shell's.
  HWND window = CreateWindowExW(0, L"STATIC", L"shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  return window && setShellWindow(window) && GetShellWindow() == window;
}

WString SetTemporaryRoot(const WString& folder) {
  wchar_t previous[MAX_PATH + 1] = {};
  // The buffer starts zeroed, so an unset variable comes back as an empty string.
  GetEnvironmentVariableW(L"TMP", previous, MAX_PATH);
  for (const wchar_t* name : {L"TMP", L"TEMP"})
    SetEnvironmentVariableW(name, folder.empty() ? nullptr : W(folder));
  return reinterpret_cast<const char16_t*>(previous);
}

WString RegisterProbeDll() { return GetModuleFolder() + u"qh_test_register_probe.dll"; }

std::string MachineKey32(const std::string& key) {
  // SOFTWARE\X -> SOFTWARE\Wow6432Node\X
  size_t cut = key.find('\\');
  // The backslash at `cut` is used twice: for SOFTWARE\X it is at 8, so the first part is
  // "SOFTWARE\" and the last "\X". The key must contain a backslash.
  return key.substr(0, cut + 1) + "Wow6432Node" + key.substr(cut);
}

LoadedLink LoadShortcut(const WString& linkPath) { return LoadShortcutFile(linkPath); }

WString IconThemeFile(const WString&) { return WString(); }

LoadedLink LoadShortcutFile(const WString& linkPath) {
  LoadedLink result;
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(W(linkPath), STGM_READ))) {
        wchar_t buffer[MAX_PATH] = {};
        // Set once the file has loaded, so a found link may still have an empty target or working
        // folder.
        result.found = true;
        // SLGP_RAWPATH returns the target as stored, with environment variables unexpanded.
        if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH)))
          result.target = reinterpret_cast<const char16_t*>(buffer);
        // Cleared so that the target cannot show through as the working folder.
        buffer[0] = 0;
        if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH)))
          result.workingFolder = reinterpret_cast<const char16_t*>(buffer);
      }
      file->Release();
    }
    link->Release();
  }
  // Only a successful initialization may be balanced, and only after both interfaces are released.
  // If the thread already uses another COM mode, initialization fails but the shortcut can still
  // be read.
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}
