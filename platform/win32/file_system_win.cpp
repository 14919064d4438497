// File operations through the Win32 API and the C runtime, results passed on as they come.
#include <windows.h>

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/environment.h"
#include "sys/file_system.h"

namespace {

constexpr size_t kMaxPathLength = MAX_PATH - 1;  // 259 characters and the terminator
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

// FILETIME counts 100-nanosecond steps from 1601, so the seconds are scaled by 10000000 and moved
// by the epoch's offset: 1 second gives 116444736010000000.
FILETIME ToFileTime(int64_t unixSeconds) {
  ULONGLONG units = static_cast<ULONGLONG>(unixSeconds * 10000000LL + kUnixEpochIn100ns);
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

HANDLE Handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

bool ApplyFileMode(const WString& path, uint32_t attributes, uint32_t) {
  const DWORD flags = attributes & (kFileReadOnly | kFileHidden | kFileSystem | kFileArchive);
  return flags == 0 || SetFileAttributesW(W(SystemPath(path)), flags) != 0 || FailWithLastError();
}

// The archive bit is left out, since Windows sets it by itself when a file is written. A missing
// path, a folder or a link never matches.
bool FileModeMatches(const WString& path, uint32_t attributes, uint32_t) {
  constexpr DWORD kCompared = kFileReadOnly | kFileHidden | kFileSystem;
  const DWORD present = GetFileAttributesW(W(SystemPath(path)));
  return present != INVALID_FILE_ATTRIBUTES &&
         !(present & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         (present & kCompared) == (attributes & kCompared);
}

// NTFS compares names through its table of upper-case letters; the invariant locale's upper
// case is that table for every letter a product's names hold.
WString FileNameKey(const WString& name) {
  if (name.empty()) return name;
  const int size = static_cast<int>(name.size());
  WString key(name.size(), u'\0');
  // The size is given in place of a terminator, so n is the count of characters written; a failed
  // call gives 0 and the name is then its own key, unchanged.
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, W(name), size,
                              reinterpret_cast<wchar_t*>(&key[0]), size, nullptr, nullptr, 0);
  return n == size ? key : name;
}

bool DeleteFilePath(const WString& path) {
  return DeleteFileW(W(SystemPath(path))) != 0 || FailWithLastError();
}

// MoveFileExW without flags: never replacing, and never copying to another volume.
bool RenamePath(const WString& from, const WString& to) {
  return MoveFileExW(W(SystemPath(from)), W(SystemPath(to)), 0) != 0 || FailWithLastError();
}

// Unlike RenamePath, MoveFileW may move a file to another volume by copying and deleting it; a
// target that exists still makes it fail.
bool MovePath(const WString& from, const WString& to) {
  return MoveFileW(W(SystemPath(from)), W(SystemPath(to))) != 0 || FailWithLastError();
}

// The system removes a folder at the restart only if it is empty by then, so what it holds must be
// registered before it, as PrivateFolder::Remove does.
bool DeleteAtRestart(const WString& path) {
  return MoveFileExW(W(SystemPath(path)), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0 ||
         FailWithLastError();
}

bool PathExists(const WString& path) {
  return GetFileAttributesW(W(SystemPath(path))) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const WString& path) {
  DWORD attributes = GetFileAttributesW(W(SystemPath(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The size comes from the folder's entry, so a file that others hold open without sharing can be
// measured too. The halves are joined: high 1 and low 5 give 4294967301.
uint64_t GetFileSize64(const WString& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(SystemPath(path)), &data);
  if (find == INVALID_HANDLE_VALUE) return kNoFileSize;
  FindClose(find);
  return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool PathTooLong(const WString& path) { return path.size() > kMaxPathLength; }

char16_t PathSeparator() { return u'\\'; }

WString GetTempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  // On success n leaves out the terminator; above MAX_PATH it is the size the buffer would have
  // needed, and nothing usable was written.
  return n == 0 || n > MAX_PATH ? WString() : FromW(buffer);
}

bool NewFile::Create(const WString& path, uint32_t attributes, uint32_t) {
  Close();
  failed_ = false;
  DWORD flags = attributes & (kFileReadOnly | kFileHidden | kFileSystem | kFileArchive);
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  HANDLE h =
      CreateFileW(W(SystemPath(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
  // Only a missing folder earns a second try: for C:\a\b.txt the cut is at 4, so C:\a is made and
  // the file opened again.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    size_t cut = path.find_last_of(u"\\/");
    if (cut == WString::npos) return FailWithLastError();
    if (!CreateFolder(path.substr(0, cut))) return false;  // it kept its reason
    h = CreateFileW(W(SystemPath(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return FailWithLastError();
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool NewFile::Write(const void* data, size_t size) {
  if (handle_ == -1) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger data goes in pieces of 1 GiB at most; p and size
    // move by what was written, so a short write goes on from there.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(Handle(handle_), p, chunk, &written, nullptr) || written == 0) {
      KeepFileError(written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                                     : GetLastError());
      // Stays set until the next Create, so that Close reports the loss even when the handle
      // closes well.
      failed_ = true;
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

bool NewFile::SetTimes(const FileTimes& times) {
  if (handle_ == -1) return false;
  FILETIME creation = ToFileTime(times.creation), access = ToFileTime(times.access),
           modification = ToFileTime(times.modification);
  // A time of 0 is passed as null, which leaves that stamp as it is.
  return SetFileTime(Handle(handle_), times.creation ? &creation : nullptr,
                     times.access ? &access : nullptr,
                     times.modification ? &modification : nullptr) != 0 ||
         FailWithLastError();
}

bool NewFile::Close() {
  if (handle_ == -1) return false;
  const bool closed = CloseHandle(Handle(handle_)) != 0 || FailWithLastError();
  handle_ = -1;
  return closed && !failed_;
}
