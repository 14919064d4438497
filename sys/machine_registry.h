#pragma once
#include <string>

// Machine-wide string values (HKEY_LOCAL_MACHINE) in the 32-bit registry view, the one a 32-bit
// program sees: under WOW6432Node on 64-bit Windows. ANSI key, name and text; the key is created
// when missing and closed again. Linux: the HKLM hive of the file-backed store.
bool WriteMachineString32(const std::string& subKey, const std::string& name, const std::string& text);
