// A private folder under %TEMP%: a random name, a protected access list that grants full access
// to the Administrators group and SYSTEM only, and a handle held without delete sharing so that
// the user's unelevated programs (which may delete children of their own %TEMP%) can neither
// rename it nor put another folder in its place.
#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>
#include <winternl.h>

#include <memory>
#include <vector>

#include "platform/win32/wide_path.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/private_folder.h"

namespace {

constexpr wchar_t kAccessList[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
constexpr int kNameAttempts = 8;
constexpr char16_t kPrefix[] = u"qhinstall-download-";
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION

WString RandomName() {
  unsigned char bytes[12];
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    return WString();
  static const char16_t kHex[] = u"0123456789abcdef";
  WString name = kPrefix;
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The system's name for a DOS path: \??\C:\..., or \??\UNC\server\share\... for a share.
WString NtPath(const WString& path) {
  if (path.compare(0, 4, u"\\\\?\\") == 0) return u"\\??\\" + path.substr(4);
  if (path.compare(0, 2, u"\\\\") == 0) return u"\\??\\UNC\\" + path.substr(2);
  return u"\\??\\" + path;
}

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// Creates the folder and opens it in one step, so that the handle is certain to be the folder
// just made, whatever happens at its name in between. Delete sharing is not granted: while the
// handle is open the folder can be neither renamed nor removed.
NTSTATUS CreateAndOpenFolder(const WString& path, PSECURITY_DESCRIPTOR descriptor, HANDLE& handle) {
  static const auto create = reinterpret_cast<NtCreateFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  if (!create) return static_cast<NTSTATUS>(0xC0000002);  // STATUS_NOT_IMPLEMENTED
  WString name = NtPath(path);
  UNICODE_STRING unicodeName;
  unicodeName.Buffer = const_cast<PWSTR>(W(name));
  unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicodeName.MaximumLength = unicodeName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
  IO_STATUS_BLOCK status;
  return create(&handle, READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
                nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

// An absolute path with its "." and ".." resolved and backslashes only, as the system's own names
// need it; empty on failure.
WString FullPath(const WString& path) {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(W(path), MAX_PATH * 2, buffer, nullptr);
  return n == 0 || n >= MAX_PATH * 2 ? WString() : FromW(buffer);
}

}  // namespace

bool PrivateFolder::Create() {
  Remove();
  const WString temp = FullPath(GetTempFolder());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (temp.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                          kAccessList, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  std::unique_ptr<void, LocalDeleter> release(descriptor);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const WString name = RandomName();
    if (name.empty()) return false;
    const WString folder = temp + name;
    HANDLE handle = nullptr;
    NTSTATUS status = CreateAndOpenFolder(folder, descriptor, handle);
    if (status == kNameCollision) continue;
    if (status < 0) return false;
    handle_ = reinterpret_cast<intptr_t>(handle);
    path_ = folder + u"\\";
    return true;
  }
  return false;
}

void PrivateFolder::Remove() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (path_.empty()) return;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(path_ + u"*"), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const WString file = path_ + FromW(data.cFileName);
      if (!DeleteFilePath(file)) DeleteAtRestart(file);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  const WString folder = path_.substr(0, path_.size() - 1);
  if (!RemoveDirectoryW(W(folder))) DeleteAtRestart(folder);
  path_.clear();
}

// Only names of our kind are listed: a temporary folder may hold thousands of entries, and this
// runs before the window shows.
void PrivateFolder::RemoveStale() {
  const WString temp = GetTempFolder();
  if (temp.empty()) return;
  std::vector<WString> ours;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(temp + kPrefix + u"*"), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const WString name = FromW(data.cFileName);
    // The pattern also matches short (8.3) names: the long name must have the prefix itself.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.rfind(kPrefix, 0) == 0)
      ours.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const WString& name : ours)
    if (FolderIsOurs(temp + name)) RemoveTree(temp + name);
}
