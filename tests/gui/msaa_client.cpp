// An MSAA client, as a screen reader sees a window: finds the top-level window of the title given
// on the command line and prints a line per child of its client object:
//   ROLE <tab> NAME <tab> STATES (hex) <tab> VALUE <tab> X,Y,W,H (screen)
// after a first line "focus <tab> CHILD" (0: no control). UTF-8. Exit 2 without such a window,
// 3 when the window gives no IAccessible.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  if (!text) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
  return out;
}

std::string Take(BSTR text) {
  std::string out = text ? Utf8(text, static_cast<int>(SysStringLen(text))) : std::string();
  SysFreeString(text);
  return out;
}

const char* RoleName(long role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON: return "pushbutton";
    case ROLE_SYSTEM_CHECKBUTTON: return "checkbutton";
    case ROLE_SYSTEM_STATICTEXT: return "statictext";
    case ROLE_SYSTEM_PROGRESSBAR: return "progressbar";
    case ROLE_SYSTEM_TEXT: return "text";
    case ROLE_SYSTEM_CLIENT: return "client";
    default: return "other";
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  CoInitialize(nullptr);
  HWND window = FindWindowW(nullptr, argv[1]);
  if (!window) return 2;
  IAccessible* client = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&client))) || !client)
    return 3;
  VARIANT focus;
  VariantInit(&focus);
  client->get_accFocus(&focus);
  std::printf("focus\t%ld\n", focus.vt == VT_I4 ? focus.lVal : -1L);
  long count = 0;
  client->get_accChildCount(&count);
  for (long i = 1; i <= count; ++i) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = i;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    BSTR name = nullptr, value = nullptr;
    client->get_accRole(child, &role);
    client->get_accState(child, &state);
    client->get_accName(child, &name);
    client->get_accValue(child, &value);
    long x = 0, y = 0, w = 0, h = 0;
    client->accLocation(&x, &y, &w, &h, child);
    std::printf("%s\t%s\t%lx\t%s\t%ld,%ld,%ld,%ld\n", RoleName(role.vt == VT_I4 ? role.lVal : 0), Take(name).c_str(),
                state.vt == VT_I4 ? state.lVal : 0L, Take(value).c_str(), x, y, w, h);
  }
  client->Release();
  CoUninitialize();
  return 0;
}
