#pragma once
#include <chrono>
#include <string>
#include <vector>

// What one name server said about a host name.
struct NameServerAnswer {
  std::vector<std::string> addresses;  // IPv4 first, then IPv6, as text; empty: no usable answer
  std::string failure;                 // why there are none ("no answer", "no such name", ...)
};

// Asks `server` ("ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT") for the IPv4 and IPv6 addresses of
// `host` over DNS, and nothing else: no hosts file, no search domains, no other server; never
// about "localhost" or an address. Returns within `limit` whatever the server does. Runs on the
// calling thread; any thread may call it.
NameServerAnswer LookUpThrough(const std::string& server, const std::string& host,
                               std::chrono::milliseconds limit);

// The build setting QH_FALLBACK_NAME_SERVERS, one server a position, in its order.
std::vector<std::string> FallbackNameServers();
