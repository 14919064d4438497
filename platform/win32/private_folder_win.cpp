// A private folder under %TEMP%: a random name, a protected access list that grants full access
// to the Administrators group and SYSTEM only, and a handle held without delete sharing so that
// the user's unelevated programs (which may delete children of their own %TEMP%) can neither
// rename it nor put another folder in its place.
#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>

#include <memory>

#include "platform/win32/wide_path.h"
#include "sys/file_system.h"
#include "sys/private_folder.h"

namespace {

constexpr wchar_t kAccessList[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
constexpr int kNameAttempts = 8;

WString RandomName() {
  unsigned char bytes[12];
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    return WString();
  static const char16_t kHex[] = u"0123456789abcdef";
  WString name = u"qh-";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The owner new objects of this process get.
bool ProcessOwner(std::unique_ptr<unsigned char[]>& buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
  buffer.reset(new unsigned char[size ? size : 1]);
  bool ok = size && GetTokenInformation(token, TokenOwner, buffer.get(), size, &size);
  CloseHandle(token);
  return ok;
}

// True if `folder` is a plain folder owned by this process's owner, i.e. the one just made and
// not something put at its name in between.
bool IsOurs(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  std::unique_ptr<unsigned char[]> expected;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ProcessOwner(expected) ||
      GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, LocalDeleter> release(descriptor);
  return owner && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(expected.get())->Owner);
}

}  // namespace

bool PrivateFolder::Create() {
  Remove();
  const WString temp = GetTempFolder();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (temp.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                          kAccessList, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  std::unique_ptr<void, LocalDeleter> release(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const WString name = RandomName();
    if (name.empty()) return false;
    const WString folder = temp + name;
    if (!CreateDirectoryW(W(folder), &attributes)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    HANDLE handle = CreateFileW(W(folder), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (!IsOurs(handle)) {
      CloseHandle(handle);
      return false;
    }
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
