// Starting programs: hidden commands, shell "open", regsvr32, and the launch with the desktop
// shell's token so that the product does not inherit the installer's administrator rights.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>

#include <vector>

#include "platform/win32/wide_path.h"
#include "sys/environment.h"
#include "sys/process.h"

namespace {

using CreateProcessWithTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                               LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// Process creation may write into the command line: it gets a private copy.
std::vector<wchar_t> Writable(const WString& text) {
  std::vector<wchar_t> copy(text.begin(), text.end());
  // The iterators leave out the terminator, which process creation needs.
  copy.push_back(L'\0');
  return copy;
}

STARTUPINFOW ShownNormally() {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  // Without this flag wShowWindow is ignored.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  return si;
}

// Closing the handles does not end the program; it only gives up this process's hold on it.
void CloseProcessHandles(const PROCESS_INFORMATION& pi) {
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

bool LaunchDirectly(const WString& program) {
  // The quotes keep a path with spaces together as the program's first argument.
  std::vector<wchar_t> commandLine = Writable(u"\"" + program + u"\"");
  STARTUPINFOW si = ShownNormally();
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(W(program), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                     nullptr, nullptr, &si, &pi))
    CloseProcessHandles(pi);
  return true;
}

// Goes from the shell's window to its process, to that process's token, to a copy the new program
// can run under. Each step runs only if the one before gave a result, so a desktop without a shell
// ends with no token and false.
bool LaunchWithShellToken(const WString& program, const WString& workingFolder) {
  HANDLE process = nullptr, shellToken = nullptr, token = nullptr;
  DWORD shellProcessId = 0;
  if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcessId);
  if (shellProcessId) process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellProcessId);
  if (process) OpenProcessToken(process, TOKEN_DUPLICATE, &shellToken);
  if (shellToken)
    DuplicateTokenEx(shellToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &token);

  bool started = false;
  // Windows XP lacks this export, so it is looked up by name; a static import would keep the
  // program from starting there.
  auto createWithToken = reinterpret_cast<CreateProcessWithTokenFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ADVAPI32.dll"), "CreateProcessWithTokenW")));
  // Without the shell's token nothing is started, whatever the system would do with no token.
  if (createWithToken && token) {
    std::vector<wchar_t> commandLine = Writable(u"\"" + program + u"\"");
    STARTUPINFOW si = ShownNormally();
    PROCESS_INFORMATION pi = {};
    started = createWithToken(token, 0, W(program), commandLine.data(), NORMAL_PRIORITY_CLASS, nullptr,
                              W(workingFolder), &si, &pi) != 0;
    if (started) CloseProcessHandles(pi);
  }
  // Reached on every path, so whatever was opened before a failed step is released here.
  if (shellToken) CloseHandle(shellToken);
  if (token) CloseHandle(token);
  if (process) CloseHandle(process);
  return started;
}

}  // namespace

// Returns as soon as the command has started. It does not wait, and the exit code is not seen.
bool RunHiddenCommand(const WString& commandLine, const WString& applicationName,
                      const WString& workingFolder) {
  std::vector<wchar_t> command = Writable(commandLine);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  // Empty strings become null, which has its own meaning: the program is then taken from the start
  // of the command line, and the working folder is inherited from this process. TRUE hands
  // inheritable handles to the child.
  if (!CreateProcessW(applicationName.empty() ? nullptr : W(applicationName), command.data(), nullptr,
                      nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      workingFolder.empty() ? nullptr : W(workingFolder), &si, &pi))
    return false;
  CloseProcessHandles(pi);
  return true;
}

bool ShellOpenProgram(const WString& program, const WString& parameters) {
  // Shell extensions may need COM on this thread. Each successful call, including one that finds
  // COM already initialised, must be matched by one uninitialise, so the two results are kept
  // apart and undone in reverse order.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  const bool ole = SUCCEEDED(OleInitialize(nullptr));
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.lpVerb = L"open";
  info.lpFile = W(program);
  info.lpParameters = W(parameters);
  info.nShow = SW_SHOW;
  ShellExecuteExW(&info);
  if (ole) OleUninitialize();
  if (com) CoUninitialize();
  return true;
}

void ShellOpenHidden(const WString& program, const WString& parameters) {
  ShellExecuteW(nullptr, L"open", W(program), W(parameters), nullptr, SW_HIDE);
}

bool DllRegistrationAvailable() { return true; }

bool RegisterDllSilently(const WString& dllPath) {
  wchar_t system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  // A value of MAX_PATH or more is the size needed, not a length written.
  if (n == 0 || n >= MAX_PATH) return false;
  const WString regsvr32 = FromW(system) + u"\\regsvr32.exe";
  // The full path is passed as the application, so no search is made for regsvr32; the name in the
  // command line only fills its first argument. With /s it shows no message boxes. True means that
  // it was started, not that the DLL was registered.
  return RunHiddenCommand(u"regsvr32.exe /s \"" + dllPath + u"\"", regsvr32, WString());
}

bool LaunchAsDesktopUser(const WString& program, const WString& workingFolder) {
  // Here the program runs with this process's own token and current folder; on other systems it
  // gets the shell's token and the given working folder.
  if (GetOsCode() == 1) return LaunchDirectly(program);  // Windows XP
  return LaunchWithShellToken(program, workingFolder);
}
