// Text conversions and generated texts through the Win32 API.
#include <windows.h>
#include <objbase.h>

#include <vector>

#include "sys/text.h"

namespace {

const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The system conversions, with the source bounded by its first NUL (length -1).
std::string FromWide(UINT codePage, const WString& text) {
  int size = WideCharToMultiByte(codePage, 0, W(text), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  WideCharToMultiByte(codePage, 0, W(text), -1, buffer.data(), size, nullptr, nullptr);
  return std::string(buffer.data());
}

WString ToWide(UINT codePage, const std::string& text) {
  int size = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return WString();
  std::vector<char16_t> buffer(static_cast<size_t>(size) + 1, u'\0');
  MultiByteToWideChar(codePage, 0, text.c_str(), -1, reinterpret_cast<wchar_t*>(buffer.data()), size);
  return WString(buffer.data());
}

}  // namespace

std::string Utf16ToUtf8(const WString& text) { return FromWide(CP_UTF8, text); }
WString Utf8ToUtf16(const std::string& text) { return ToWide(CP_UTF8, text); }

// Code page 936 named explicitly: the result never depends on the process locale, and the
// conversions may run on any thread at any time.
std::string WideToAnsi(const WString& text) { return FromWide(936, text); }
WString AnsiToWide(const std::string& text) { return ToWide(936, text); }

std::string LocalTimeStamp() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // 100-ns units since 1601 -> since 1970.
  ULONGLONG units = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) -
                    116444736000000000ULL;
  ULONGLONG seconds = units / 10000000ULL;
  ULONGLONG millis = units / 10000ULL;
  // Whole seconds to local calendar time (time zone and daylight saving applied).
  ULONGLONG wholeUnits = seconds * 10000000ULL + 116444736000000000ULL;
  FILETIME whole = {static_cast<DWORD>(wholeUnits), static_cast<DWORD>(wholeUnits >> 32)};
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&whole, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return std::string();
  return FormatTimeStamp(LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                   local.wSecond, static_cast<int>(millis - 1000 * seconds)});
}

std::string NewGuidText() {
  HRESULT init = CoInitialize(nullptr);
  GUID guid;
  std::string text;
  if (SUCCEEDED(CoCreateGuid(&guid))) {
    GuidParts g;
    g.data1 = guid.Data1;
    g.data2 = guid.Data2;
    g.data3 = guid.Data3;
    for (int i = 0; i < 8; ++i) g.data4[i] = guid.Data4[i];
    text = FormatGuid(g);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return text;
}
