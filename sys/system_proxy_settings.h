#pragma once
#include <string>

// The operating system's side of SystemProxyFor (sys/system_proxy.h), read afresh on each call.

// The settings' proxy for `url` without automatic detection or a configuration script: the manual
// proxy and its exceptions (Windows), the environment variables (Linux). Quick.
std::string ManualProxyFor(const std::string& url);

// Whether the settings ask for automatic detection or a configuration script, whose answer may
// take long.
bool ProxyScriptConfigured();

// The answer of automatic detection or the configuration script for `url`; false when there is
// none (the manual settings apply then). May block for as long as the script's server lets it.
bool ScriptProxyFor(const std::string& url, std::string& proxy);
