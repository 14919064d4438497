#pragma once
#include "sys/text.h"

// WritePrivateProfileStringW: sets one key of an INI file, creating the file, the section or the
// key as needed and leaving every other line as it was. Sections and keys match without regard
// to ASCII case. Linux keeps the file in UTF-8 and replaces it atomically.
bool WriteIniString(const WString& section, const WString& key, const WString& value,
                    const WString& path);
