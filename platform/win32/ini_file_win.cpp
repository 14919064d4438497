/*
 * Writes one entry of an INI file, creating the file when it does not exist.
 */
#include <windows.h>

#include "platform/win32/wide_path.h"
#include "sys/ini_file.h"

bool WriteIniString(const WString& section, const WString& key, const WString& value,
                    const WString& path) {
  return WritePrivateProfileStringW(W(section), W(key), W(value), W(path)) != 0;
}
