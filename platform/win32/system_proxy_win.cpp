/*
 * Works out the proxy for a URL from the current user's Internet settings, read through WinHTTP.
 * One path takes the manual proxy list, the other has WinHTTP evaluate the configuration script
 * and takes the list it answers with. Both check the host against the bypass list that came along
 * and let ProxyFromList choose by the URL's scheme. Settings are read again for each call, so
 * calls share no state.
 */
#include <windows.h>
#include <winhttp.h>

#include "platform/win32/wide_path.h"
#include "sys/system_proxy.h"
#include "sys/system_proxy_settings.h"

namespace {

std::string Narrow(const wchar_t* text) { return text ? Utf16ToUtf8(FromW(text)) : std::string(); }

// Frees the strings WinHTTP hands over.
struct GlobalText {
  wchar_t* text = nullptr;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
};

// The user's settings, read afresh.
struct UserSettings {
  bool read = false;
  bool autoDetect = false;
  GlobalText script, list, bypass;

  // If the call fails, settings stays zeroed: the three texts are null and their destructors free
  // nothing.
  UserSettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings = {};
    read = WinHttpGetIEProxyConfigForCurrentUser(&settings) != FALSE;
    autoDetect = settings.fAutoDetect != FALSE;
    script.text = settings.lpszAutoConfigUrl;
    list.text = settings.lpszProxy;
    bypass.text = settings.lpszProxyBypass;
  }
};

}  // namespace

std::string ManualProxyFor(const std::string& url) {
  std::string scheme, host;
  if (!SplitUrl(url, scheme, host)) return std::string();
  UserSettings settings;
  if (!settings.list.text || ProxyBypassed(host, Narrow(settings.bypass.text))) return std::string();
  return ProxyFromList(Narrow(settings.list.text), scheme);
}

bool ProxyScriptConfigured() {
  UserSettings settings;
  return settings.read && (settings.autoDetect || settings.script.text);
}

// Asks the configuration script (named, or found by automatic detection) for the proxy of `url`.
bool ScriptProxyFor(const std::string& url, std::string& proxy) {
  UserSettings settings;
  if (!settings.read || !(settings.autoDetect || settings.script.text)) return false;
  HINTERNET session = WinHttpOpen(L"InstallPage", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return false;
  // So that a script server that never answers also ends this thread, not only the wait for it.
  const int bound = static_cast<int>(kProxyResolveBound.count());
  WinHttpSetTimeouts(session, bound, bound, bound, bound);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (settings.script.text) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.script.text;
  }
  // Detection and a named script can both be configured; the request then carries both flags.
  if (settings.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  const WString wideUrl = Utf8ToUtf16(url);
  const bool answered = WinHttpGetProxyForUrl(session, W(wideUrl), &options, &info) != FALSE;
  // Ownership is taken before the early return below, so the strings are freed on that path too.
  GlobalText list{info.lpszProxy}, bypass{info.lpszProxyBypass};
  WinHttpCloseHandle(session);
  if (!answered) return false;
  std::string scheme, host;
  SplitUrl(url, scheme, host);
  // True with an empty proxy means that the script answered but no proxy applies, as for a
  // bypassed host. Where false is returned, proxy is left as it was.
  proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
                  !ProxyBypassed(host, Narrow(bypass.text))
              ? ProxyFromList(Narrow(list.text), scheme)
              : std::string();
  return true;
}
