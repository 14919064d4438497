// Environment probes through the Win32 API.
#include <windows.h>
#include <shlobj.h>

#include <vector>

// The probe has the name of a Win32 macro.
#undef GetModuleFileName

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/environment.h"

namespace {

// The version Windows reports to this process, which depends on the compatibility its manifest
// declares. The structure starts zeroed, so a failed call yields 0.0.
void ReportedVersion(unsigned& major, unsigned& minor) {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&info);
#pragma GCC diagnostic pop
  major = info.dwMajorVersion;
  minor = info.dwMinorVersion;
}

// The module holding this code: the allocation base of one of its functions.
HMODULE OwnModule() {
  MEMORY_BASIC_INFORMATION mbi = {};
  // Asking by address finds the right module whether this code is linked into the program or into
  // a DLL. A null result makes GetModuleFileNameW name the process's executable instead.
  if (VirtualQuery(reinterpret_cast<void*>(&OwnModule), &mbi, sizeof mbi) == 0) return nullptr;
  return static_cast<HMODULE>(mbi.AllocationBase);
}

WString ModulePath() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(OwnModule(), path, MAX_PATH);
  if (n == 0) return WString();
  return WString(reinterpret_cast<const char16_t*>(path), n < MAX_PATH ? n : MAX_PATH);
}

}  // namespace

int GetOsCode() {
  unsigned major, minor;
  ReportedVersion(major, minor);
  return OsCodeFromVersion(major, minor);
}

std::string GetOsName() {
  int code = GetOsCode();
  unsigned build = 0;
  // Only code 5 needs the build number for its name; for any other code, or when the lookup fails,
  // OsNameFromCode gets 0.
  if (code == 5) {
    // The true version, unaffected by the manifest's compatibility.
    if (HMODULE ntdll = LoadLibraryW(L"ntdll.dll")) {
      using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
      auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
      if (fn) {
        DWORD major = 0, minor = 0, number = 0;
        fn(&major, &minor, &number);
        // The high bits carry build-type flags and the low word the build itself: 0xF0001DB1
        // becomes 0x1DB1, which is 7601.
        build = number & 0xFFFF;
      }
      FreeLibrary(ntdll);
    }
  }
  return OsNameFromCode(code, build);
}

int GetNativeBitness() {
  SYSTEM_INFO info = {};
  using Fn = void(WINAPI*)(LPSYSTEM_INFO);
  // In a 32-bit process on 64-bit Windows, GetSystemInfo describes the emulated x86 processor,
  // while this function describes the real one. It is looked up by name so that a system without
  // it can still start the program.
  auto native = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo")));
  if (native)
    native(&info);
  else
    GetSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                 info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64
             ? 64
             : 32;
}

WString GetModuleFolder() {
  WString folder, name;
  SplitModulePath(ModulePath(), folder, name);
  return folder;
}

WString GetModuleFileName() {
  WString folder, name;
  SplitModulePath(ModulePath(), folder, name);
  return name;
}

// The two parts are joined without a separator, so the folder has to end with one.
std::string GetOwnFileVersion() { return FileVersionOf(GetModuleFolder() + GetModuleFileName()); }

std::string FileVersionOf(const WString& path) {
  const wchar_t* p = reinterpret_cast<const wchar_t*>(path.c_str());
  DWORD handle = 0;
  // Zero means that the file has no version resource or cannot be read; both give an empty string.
  DWORD size = GetFileVersionInfoSizeW(p, &handle);
  if (size == 0) return std::string();
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(p, 0, size, data.data())) return std::string();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The result points into `data`, so it needs no release but is valid only as long as that
  // buffer.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
    return std::string();
  return FormatString("%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                      HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
}

WString GetLocalAppDataFolder() {
  unsigned major, minor;
  ReportedVersion(major, minor);
  WString folder;
  // Known folders exist from version 6 on; older systems are asked through the CSIDL call. Both
  // ways create the folder if it is missing.
  if (major < 6) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, path)))
      folder = reinterpret_cast<const char16_t*>(path);
  } else if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
    using Fn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    PWSTR path = nullptr;
    if (fn && SUCCEEDED(fn(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path)) && path)
      folder = reinterpret_cast<const char16_t*>(path);
    // The shell allocates this string with the COM task allocator, so it has to be released here
    // once copied.
    if (path) CoTaskMemFree(path);
    FreeLibrary(shell);
  }
  // A found folder ends with a backslash, ready for a name to be appended; a failure stays empty.
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

namespace {

// A folder and the missing ones above it, of a path in the extended-length form, which the shell
// does not take.
bool CreateLongFolder(const WString& path) {
  if (CreateDirectoryW(W(path), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const size_t cut = path.find_last_of(u'\\');
    // The recursion creates parents from the top down and stops at the drive. In "\\?\C:\a\b" the
    // last backslash is at 8, so "\\?\C:\a" is tried; there it is at 6, and the root is left
    // alone.
    if (cut == WString::npos || cut <= 7 || !CreateLongFolder(path.substr(0, cut))) return false;
    if (CreateDirectoryW(W(path), nullptr)) return true;
    error = GetLastError();
  }
  // The error was saved earlier because this call can overwrite it. An existing folder counts as
  // success, an existing file of that name does not.
  const DWORD attributes = GetFileAttributesW(W(path));
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  KeepFileError(error);
  return false;
}

}  // namespace

bool CreateFolder(const WString& path) {
  const WString system = SystemPath(path);
  if (system != path) {
    // A trailing backslash would make the last name empty when the path is cut into parents. Seven
    // characters are kept, so "\\?\C:\" does not lose the backslash of its root.
    WString folder = system;
    while (folder.size() > 7 && folder.back() == u'\\') folder.pop_back();
    return CreateLongFolder(folder);
  }
  // The shell refuses "/", which the file functions take: both separators are accepted here too.
  WString native = path;
  for (char16_t& c : native)
    if (c == u'/') c = u'\\';
  // The shell call creates missing parents itself and returns its error code directly, so
  // GetLastError is not consulted.
  int r = SHCreateDirectoryExW(nullptr, reinterpret_cast<const wchar_t*>(native.c_str()), nullptr);
  if (r == ERROR_SUCCESS) return true;
  // An existing name counts only when it is a folder.
  if (r == ERROR_FILE_EXISTS || r == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(native.c_str()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  KeepFileError(static_cast<DWORD>(r));
  return false;
}
