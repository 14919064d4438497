#pragma once
#include <string>

// The proxy the user's system settings name for an address, as libcurl takes it
// ("http://host:port", credentials included when the setting has them), or empty text for a
// direct connection. Windows: the user's settings as WinHTTP reports them (manual proxy and
// bypass list, automatic detection, a configuration script). Linux: https_proxy / HTTPS_PROXY
// (http_proxy for http addresses), then all_proxy / ALL_PROXY, with no_proxy / NO_PROXY.
std::string SystemProxyFor(const std::string& url);

// The pieces both systems share, kept apart so that they can be tested on either.

// Scheme ("https") and host ("example.com", no port, no brackets) of an address; false when it
// names no host.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host);

// Whether `host` skips the proxy by a list of exceptions. Entries are separated by commas,
// semicolons or spaces and compared without regard to ASCII case: "*" matches every host; a
// name matches itself and its subdomains (a leading "." or "*." changes nothing); other "*"
// wildcards match any run of characters; "<local>" matches names without a dot.
bool ProxyBypassed(const std::string& host, const std::string& exceptions);

// The entry of a Windows proxy list for `scheme`: "host:port" applies to every scheme;
// "http=h1:p1;https=h2:p2" names one per scheme; a configuration script's answer
// ("PROXY h:p; DIRECT") gives its first proxy. Returned as "http://host:port", empty for none.
std::string ProxyFromList(const std::string& list, const std::string& scheme);

// The proxy as the environment variables' values give it (Linux, and tests everywhere).
std::string ProxyFromEnvironment(const std::string& url, const std::string& schemeProxy,
                                 const std::string& allProxy, const std::string& noProxy);
