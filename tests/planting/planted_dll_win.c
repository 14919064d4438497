/* A stand-in for a DLL planted next to the installer. Whenever a process loads it, it appends its
   own path to the file named by QH_PLANTED_RECORD, so a test can tell that it ran. It exports
   nothing: a program that resolved a function from it would fail to start or crash, and the test
   also watches for that. */
#include <windows.h>

static void Record(HINSTANCE self) {
  wchar_t record[MAX_PATH];
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"QH_PLANTED_RECORD", record, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  char line[3 * MAX_PATH + 2];
  int size = WideCharToMultiByte(CP_UTF8, 0, path, (int)length, line, sizeof line - 2, NULL, NULL);
  line[size++] = '\n';
  HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, line, (DWORD)size, &written, NULL);
  CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) Record(self);
  return TRUE;
}
