// File access of the UI kit on Windows: UTF-8 paths through the wide API.
#include <windows.h>

#include "sys/text.h"
#include "ui/resource/file_reader.h"

namespace ui {

namespace {

// Both character types are 16 bits wide on Windows, so only the pointer type changes.
const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  // The converted path is a temporary that lives until the call returns, as long as W's pointer is
  // needed. Sharing only for reading makes the open fail while another handle can write.
  HANDLE file = CreateFileW(W(Utf8ToUtf16(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string data;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    // Success with zero bytes is the end of the file.
    if (got == 0) break;
    data.append(buffer, got);
  }
  CloseHandle(file);
  // The caller's bytes change only after a complete read.
  if (ok) bytes.swap(data);
  return ok;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Opening empties an existing file, so its old content is lost even if the write then fails.
  HANDLE file = CreateFileW(W(Utf8ToUtf16(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  // CloseHandle stands first so that it runs after a failed write too.
  ok = CloseHandle(file) && ok;
  return ok;
}

}  // namespace ui
