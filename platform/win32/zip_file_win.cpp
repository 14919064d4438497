// minizip reads through the Win32 file functions so that wide paths reach the system whole.
#include <windows.h>

#include <minizip/unzip.h>
// After unzip.h, which brings the zlib declarations it needs.
#include <minizip/iowin32.h>

#include "engine/zip_file.h"
#include "platform/win32/wide_path.h"

void* OpenZipFile(const WString& path) {
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  return unzOpen2_64(W(path), &functions);
}
