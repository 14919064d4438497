#include "sys/command_line.h"

// Linux programs receive their arguments as a list; there is no line to split.
bool GetRawCommandLine(WString& line) {
  line.clear();
  return false;
}
