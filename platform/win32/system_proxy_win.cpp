#include <windows.h>
#include <winhttp.h>

#include "platform/win32/wide_path.h"
#include "sys/system_proxy.h"

namespace {

std::string Narrow(const wchar_t* text) { return text ? Utf16ToUtf8(FromW(text)) : std::string(); }

// Frees the strings WinHTTP hands over.
struct GlobalText {
  wchar_t* text = nullptr;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
};

// Asks the configuration script (named, or found by automatic detection) for the proxy of `url`.
// False when there is no answer: the manual settings apply then.
bool ProxyByScript(const std::string& url, const wchar_t* scriptUrl, bool autoDetect,
                   std::string& proxy) {
  HINTERNET session = WinHttpOpen(L"InstallPage", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return false;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (scriptUrl) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl;
  }
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  const WString wideUrl = Utf8ToUtf16(url);
  const bool answered = WinHttpGetProxyForUrl(session, W(wideUrl), &options, &info) != FALSE;
  GlobalText list{info.lpszProxy}, bypass{info.lpszProxyBypass};
  WinHttpCloseHandle(session);
  if (!answered) return false;
  std::string scheme, host;
  SplitUrl(url, scheme, host);
  proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
                  !ProxyBypassed(host, Narrow(bypass.text))
              ? ProxyFromList(Narrow(list.text), scheme)
              : std::string();
  return true;
}

// Read afresh for every transfer: a change of the settings applies to the next one.
std::string Lookup(const std::string& url) {
  std::string scheme, host;
  if (!SplitUrl(url, scheme, host)) return std::string();
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return std::string();
  GlobalText script{settings.lpszAutoConfigUrl}, list{settings.lpszProxy},
      bypass{settings.lpszProxyBypass};
  std::string proxy;
  if ((settings.fAutoDetect || script.text) &&
      ProxyByScript(url, script.text, settings.fAutoDetect != FALSE, proxy))
    return proxy;
  if (!list.text || ProxyBypassed(host, Narrow(bypass.text))) return std::string();
  return ProxyFromList(Narrow(list.text), scheme);
}

}  // namespace

std::string SystemProxyFor(const std::string& url) { return Lookup(url); }
