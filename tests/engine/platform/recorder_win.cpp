// Test program: records how it was started (command line, arguments, working folder, user) next
// to itself, in UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  // With -1 as the length, the size includes the terminating null, which the second call writes
  // too and the resize drops. A failed conversion gives size 0, for which one character is
  // reserved and dropped again, leaving an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc > 1 && std::wstring(argv[1]) == L"sleep") {
    // "sleep FILE": FILE made once it runs, its current folder taken.
    if (argc > 2)
      CloseHandle(CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    // Stays alive long enough to be found running, yet ends by itself after a minute if nobody
    // stops it. This mode writes no record.
    Sleep(60000);
    return 0;
  }
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder = exe;
  folder = folder.substr(0, folder.rfind(L'\\')) + L"\\records";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::string text = "cmd=" + Utf8(GetCommandLineW()) + "\n";
  for (int i = 1; i < argc; ++i) text += "arg=" + Utf8(argv[i]) + "\n";
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  text += "cwd=" + Utf8(cwd) + "\n";
  wchar_t user[256] = {};
  DWORD size = 256;
  GetUserNameW(user, &size);
  text += "user=" + Utf8(user) + "\n";
  // The process ID keeps the records of programs started side by side apart.
  std::wstring file = folder + L"\\" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // Written under another name and renamed once closed, so whoever looks for the .txt file never
  // reads half a record.
  std::wstring part = file + L".part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return MoveFileW(part.c_str(), file.c_str()) ? 0 : 1;
}
