/* Helper of the planted-DLL test.
     load NAME        loads NAME by name without restricting the DLL search first: what the
                      installer guards against (the program's folder is searched first)
     system NAME...   loads each NAME from the system folder only, so the test can see which DLLs
                      come along with them */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"load") == 0) {
    printf("control: LoadLibrary %s\n", LoadLibraryW(argv[2]) != NULL ? "succeeded" : "failed");
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"system") == 0) {
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
      if (LoadLibraryExW(argv[i], NULL, LOAD_LIBRARY_SEARCH_SYSTEM32) == NULL) ++failed;
    }
    return failed == 0 ? 0 : 1;
  }
  return 2;
}
