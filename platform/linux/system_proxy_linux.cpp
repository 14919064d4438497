#include <cstdlib>

#include "sys/system_proxy.h"
#include "sys/system_proxy_settings.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FirstSet(const char* lower, const char* upper) {
  std::string value = Env(lower);
  return value.empty() && upper ? Env(upper) : value;
}

}  // namespace

// The variables libcurl itself would read; naming them here makes the choice explicit and the
// same for every handle. HTTP_PROXY in capitals is not read: a CGI environment sets it from a
// request header.
std::string ManualProxyFor(const std::string& url) {
  std::string scheme, host;
  if (!SplitUrl(url, scheme, host)) return std::string();
  const std::string schemeProxy =
      scheme == "https" ? FirstSet("https_proxy", "HTTPS_PROXY") : FirstSet("http_proxy", nullptr);
  return ProxyFromEnvironment(url, schemeProxy, FirstSet("all_proxy", "ALL_PROXY"),
                              FirstSet("no_proxy", "NO_PROXY"));
}

// Linux has no system-wide configuration script.
bool ProxyScriptConfigured() { return false; }

bool ScriptProxyFor(const std::string&, std::string&) { return false; }
