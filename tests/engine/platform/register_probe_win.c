/* Test DLL standing in for a COM server: DllRegisterServer records the registering process's
   command line in records\regsvr32-<pid>.txt next to the DLL. */
#include <windows.h>

#include <stdio.h>

/* Set on process attach and needed to find the DLL's own path: a null module would give the path
   of the registering program instead. */
static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(g_module, path, MAX_PATH);
  wchar_t* slash = wcsrchr(path, L'\\');
  if (slash) *slash = 0;
  wchar_t folder[MAX_PATH];
  swprintf(folder, MAX_PATH, L"%ls\\records", path);
  CreateDirectoryW(folder, NULL);
  wchar_t file[MAX_PATH];
  swprintf(file, MAX_PATH, L"%ls\\regsvr32-%lu.txt", folder, GetCurrentProcessId());
  const wchar_t* command = GetCommandLineW();
  char text[2048] = "cmd=";
  /* Converted text goes in after the four bytes of "cmd=". */
  int n = WideCharToMultiByte(CP_UTF8, 0, command, -1, text + 4, sizeof text - 4, NULL, NULL);
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written;
  /* n counts the terminator, which is not written: ten ASCII characters give n = 11 and 14 bytes.
     A failed conversion gives 0, leaving just "cmd=". */
  WriteFile(h, text, n > 0 ? (DWORD)(n - 1 + 4) : 4, &written, NULL);
  CloseHandle(h);
  return S_OK;
}
