// Embedded resources through the Win32 resource functions of the program's own module.
#include <windows.h>

#include "sys/resource.h"

// A loaded resource stays in place as long as the module is loaded: for the program, while it runs.
bool ViewResource(const char* type, int id, std::string_view& bytes) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return false;
  DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return false;
  bytes = std::string_view(static_cast<const char*>(data), size);
  return true;
}
