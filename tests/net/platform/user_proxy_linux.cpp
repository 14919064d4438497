#include <cstdlib>

#include "sys/system_proxy.h"
#include "user_proxy.h"

void SetUserProxy(const std::string& proxy, const std::string& exceptions) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(name);
  if (!proxy.empty()) setenv("https_proxy", ("http://" + proxy).c_str(), 1);
  if (!exceptions.empty()) setenv("no_proxy", exceptions.c_str(), 1);
  // As if the run started with these settings: they are read once per run.
  ForgetSystemProxies();
}
