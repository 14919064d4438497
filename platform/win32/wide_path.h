#pragma once
#include "sys/text.h"

// The system's wide strings are the same UTF-16 units.
inline const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline WString FromW(const wchar_t* s) { return s ? WString(reinterpret_cast<const char16_t*>(s)) : WString(); }
