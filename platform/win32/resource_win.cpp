// Embedded resources through the Win32 resource functions of the program's own module.
#include <windows.h>

#include "sys/resource.h"

bool LoadResource(const char* type, int id, std::string& bytes) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return false;
  DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return false;
  bytes.assign(static_cast<const char*>(data), size);
  return true;
}
