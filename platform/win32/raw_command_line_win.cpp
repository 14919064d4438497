/*
 * Hands over the process command line as one unparsed string and always reports success.
 */
#include <windows.h>

#include "platform/win32/wide_path.h"
#include "sys/command_line.h"

bool GetRawCommandLine(WString& line) {
  line = FromW(GetCommandLineW());
  return true;
}
