#pragma once
#include <string>

// Sets the user's proxy setting the way the system keeps it ("host:port", empty for none) with
// its exceptions. Linux: https_proxy and no_proxy. Windows: the user's connection settings that
// WinHTTP reads, manual proxy only. The next transfer reads them afresh, as a new run would.
void SetUserProxy(const std::string& proxy, const std::string& exceptions);

// Windows only: automatic configuration through the script at `scriptUrl`, no manual proxy.
void SetUserProxyScript(const std::string& scriptUrl);
