// Fuzz target: the proxy settings' parsers through their public header. The input is four lines:
// an address, a proxy list or configuration script answer, an exception list (used both as
// Windows' list and as no_proxy) and a proxy variable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sys/system_proxy.h"

namespace {

std::vector<std::string> Lines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() + 1 < count) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(start <= text.size() ? text.substr(start) : std::string());
  lines.resize(count);
  return lines;
}

// A host name that can stand in a list as itself (an IPv6 address would need its brackets, and a
// ":" would read as a port).
bool ListableHost(const std::string& host) {
  const unsigned char first = static_cast<unsigned char>(host[0]);
  return ((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')) &&
         host.find_first_of(",; \t:") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> in = Lines(std::string(reinterpret_cast<const char*>(data), size), 4);
  const std::string &url = in[0], &list = in[1], &noProxy = in[2], &proxy = in[3];

  std::string scheme, host;
  int port = 0;
  const bool split = SplitUrl(url, scheme, host, port);
  FUZZ_CHECK(!split || !host.empty());
  const std::string chosen = ProxyFromList(list, split ? scheme : "https");
  FUZZ_CHECK(chosen.empty() || chosen.find("://") != std::string::npos);

  const bool bypassed = split && NoProxyMatches(host, port, noProxy);
  const std::string fromEnvironment = ProxyFromEnvironment(url, proxy, std::string(), noProxy);
  FUZZ_CHECK(fromEnvironment.empty() == (!split || proxy.empty() || bypassed));
  if (split) {
    // "*" and the host itself always bypass; more entries around them change nothing.
    FUZZ_CHECK(ProxyBypassed(host, "*"));
    FUZZ_CHECK(ProxyBypassed(host, noProxy + ",*"));
    FUZZ_CHECK(NoProxyMatches(host, port, "*"));
    if (ListableHost(host)) {
      FUZZ_CHECK(ProxyBypassed(host, noProxy + " " + host));
      FUZZ_CHECK(NoProxyMatches(host, port, noProxy + " " + host));
    }
  }
  return 0;
}
