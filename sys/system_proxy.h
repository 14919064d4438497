#pragma once
#include <chrono>
#include <string>

// The proxy the user's system settings name for an address, as libcurl takes it
// ("http://host:port", "https://host:port", "socks5h://host:port"; credentials included when the
// setting has them), or empty text for a direct connection. Windows: the user's settings as
// WinHTTP reports them (manual proxy and bypass list, automatic detection, a configuration
// script). Linux: https_proxy / HTTPS_PROXY (http_proxy for http addresses), then all_proxy /
// ALL_PROXY, with no_proxy / NO_PROXY.
//
// - Each origin (scheme, host, port) is resolved once per run, and the answer is reused by every
//   later transfer.
// - Automatic detection and configuration scripts get kProxyResolveBound in all; one that has not
//   answered by then counts as giving no answer for the rest of the run, and the manual settings
//   apply (what WinHTTP does when a script fails).
// - `wait` bounds this call: when the resolution is still running at its end, the call answers
//   with the manual settings and leaves the resolution running for later calls.
constexpr std::chrono::milliseconds kProxyResolveBound{5000};
std::string SystemProxyFor(const std::string& url,
                           std::chrono::milliseconds wait = kProxyResolveBound);

// Forgets the answers of SystemProxyFor, so that the next transfer reads the settings again (for
// tests that change them).
void ForgetSystemProxies();

// Whether transfers can speak TLS to a proxy ("HTTPS host:port" entries); the HTTP client says so
// from its library's features before its first transfer. Entries that need it are passed over
// while it is false (the default).
void SetHttpsProxiesUsable(bool usable);
bool HttpsProxiesUsable();

// The pieces both systems share, kept apart so that they can be tested on either.

// Scheme ("https"), host ("example.com", no port, no brackets) and port (the scheme's default
// when the address names none; 0 for a scheme without one) of an address; false when it names no
// host.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host);
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host, int& port);

// Whether `host` skips the proxy by a Windows list of exceptions. Entries are separated by
// commas, semicolons or spaces and compared without regard to ASCII case: "*" matches every host;
// a name matches itself and its subdomains (a leading "." or "*." changes nothing); other "*"
// wildcards match any run of characters; "<local>" matches names without a dot.
bool ProxyBypassed(const std::string& host, const std::string& exceptions);

// Whether `host` on `port` skips the proxy by a no_proxy value, as libcurl reads it: entries
// separated by commas or blanks; "*" matches every host; a name matches itself and every name
// under it, whatever the port (a leading "." or "*." and a trailing "." change nothing); an IPv4
// or IPv6 address, with an optional "/bits" (a CIDR block), matches the addresses it covers. An
// entry with a port ("name:8443", "[::1]:8443") matches that port only.
bool NoProxyMatches(const std::string& host, int port, const std::string& noProxy);

// The entry of a Windows proxy list, or of a configuration script's answer, for `scheme`, as
// libcurl takes it; empty for a direct connection. "host:port" applies to every scheme;
// "http=h1:p1;https=h2:p2" names one per scheme (and wins over the rest). A script's answer is
// a list tried in order: the first usable entry counts, out of "DIRECT", "PROXY h:p" (also
// "HTTP h:p"), "HTTPS h:p" (when `httpsProxies`) and "SOCKS h:p" / "SOCKS5 h:p" (as socks5h, so
// that the proxy resolves names); others are passed over.
std::string ProxyFromList(const std::string& list, const std::string& scheme,
                          bool httpsProxies = HttpsProxiesUsable());

// The proxy as the environment variables' values give it (Linux, and tests everywhere).
std::string ProxyFromEnvironment(const std::string& url, const std::string& schemeProxy,
                                 const std::string& allProxy, const std::string& noProxy);
