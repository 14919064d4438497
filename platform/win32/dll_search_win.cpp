// Where this process may load DLLs from, settled before anything else runs.
//
// An installer is started from the Downloads folder. A DLL planted there under the name of one the
// program loads would be found before the system's copy and would run with the installer's
// (often elevated) rights. The loader takes the DLLs of the static import table from the system
// folder itself (they are all known DLLs); every other DLL is delay-loaded or loaded by name later,
// and from here on only the system folder is searched for those.
//
// This runs as the first static initializer of the program (priority 101, the highest a program
// may use), so before main and before any other constructor could load a DLL. It is linked as an
// object, never from an archive, so the linker cannot drop it.
#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

void RestrictDllSearch() {
  // Windows 7 has this function only with its update KB2533623: look it up by name.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Without it, at least take the current folder out of the search.
  SetDllDirectoryW(L"");
}

__attribute__((constructor(101))) void RestrictDllSearchFirst() { RestrictDllSearch(); }

}  // namespace
