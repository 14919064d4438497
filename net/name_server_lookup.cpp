/*
 * Resolves a host name through one chosen name server with c-ares, and splits the build's
 * comma-separated server list into entries. LookUpThrough turns away unsuitable names, then builds
 * a channel for this one call and drives it in a loop on the calling thread. c-ares hands the
 * outcome to TakeAddresses, which fills the caller's Lookup and so ends the loop. Calls share
 * nothing but the one-time library set-up.
 */
#include "net/name_server_lookup.h"

#include <ares.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "net/name_server_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lives on LookUpThrough's stack while c-ares holds a bare pointer to it, so it has to outlast the
// channel's last callback.
struct Lookup {
  bool done = false;
  NameServerAnswer answer;
};

void TakeAddresses(void* record, int status, int, ares_addrinfo* result) {
  auto* lookup = static_cast<Lookup*>(record);
  // Set on failure too: the loop in LookUpThrough waits for this flag, not for an address.
  lookup->done = true;
  if (status != ARES_SUCCESS) {
    // A server that cannot be reached and one that stays silent both mean: no answer.
    lookup->answer.failure = status == ARES_ENOTFOUND || status == ARES_ENODATA
                                 ? "no such name"
                                 : status == ARES_ETIMEOUT || status == ARES_ECANCELLED ||
                                           status == ARES_EDESTRUCTION
                                       ? "no answer"
                                       : std::string("no answer: ") + ares_strerror(status);
    return;
  }
  std::vector<std::string> v4, v6;
  for (const ares_addrinfo_node* node = result->nodes; node; node = node->ai_next) {
    // The longest IPv6 text takes 46 bytes with its terminator, so 64 hold either family.
    char text[64] = {};
    if (node->ai_family == AF_INET &&
        ares_inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr,
                       text, sizeof text))
      v4.push_back(text);
    else if (node->ai_family == AF_INET6 &&
             ares_inet_ntop(AF_INET6,
                            &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr,
                            text, sizeof text))
      v6.push_back(text);
  }
  // The callback owns the result. The texts were copied out above, so nothing points into it any
  // more.
  ares_freeaddrinfo(result);
  // Appends IPv4 before IPv6 and drops repeats: v4 {a, b, a} and v6 {c} give a, b, c.
  for (auto* family : {&v4, &v6})
    for (const std::string& address : *family)
      if (std::find(lookup->answer.addresses.begin(), lookup->answer.addresses.end(), address) ==
          lookup->answer.addresses.end())
        lookup->answer.addresses.push_back(address);
  if (lookup->answer.addresses.empty()) lookup->answer.failure = "no address";
}

// "localhost" and the names under it stay on this machine; no name server is asked about them.
bool IsLoopbackName(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A fully qualified name may end in a dot, so "localhost." has to match as well.
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::string suffix = ".localhost";
  // The suffix includes its dot: "app.localhost" matches, "mylocalhost" does not.
  return host == "localhost" ||
         (host.size() > suffix.size() &&
          host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Accepts what parses as a literal of either family. The 16 bytes fit IPv6, the larger of the two;
// the parsed value is not used.
bool IsAddress(const std::string& host) {
  unsigned char bytes[16];
  return ares_inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ares_inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

NameServerAnswer LookUpThrough(const std::string& server, const std::string& host,
                               std::chrono::milliseconds limit) {
  // Library set-up must not run in two threads at once. Its result is kept, so after a failed
  // set-up each later call returns "no resolver" without another try.
  static std::once_flag once;
  static int initialised = ARES_ENOTINITIALIZED;
  std::call_once(once, [] { initialised = ares_library_init(ARES_LIB_INIT_ALL); });
  NameServerAnswer refused;
  if (initialised != ARES_SUCCESS) refused.failure = "no resolver";
  else if (host.empty() || IsAddress(host)) refused.failure = "not a name";
  else if (IsLoopbackName(host)) refused.failure = "a loopback name";
  if (!refused.failure.empty()) return refused;

  // One query per family, one try, within the limit; DNS only ("b"), the name as it stands.
  ares_options options{};
  options.flags = ARES_FLAG_NOSEARCH;
  options.timeout = static_cast<int>(limit.count());
  options.tries = 1;
  // The options field is a plain char pointer, hence a writable array instead of a literal.
  char lookups[] = "b";
  options.lookups = lookups;
  ares_channel channel = nullptr;
  if (ares_init_options(&channel, &options,
                        ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) !=
      ARES_SUCCESS) {
    refused.failure = "no resolver";
    return refused;
  }
  // Replaces the servers the channel took from the system's configuration, so that only the given
  // one is asked.
  if (ares_set_servers_ports_csv(channel, server.c_str()) != ARES_SUCCESS) {
    ares_destroy(channel);
    refused.failure = "not a name server address";
    return refused;
  }

  Lookup lookup;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = ARES_AI_NOSORT;  // sorting would probe routes with sockets of its own
  // The callback can run before this call returns, so the loop tests done before it waits.
  ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, &TakeAddresses, &lookup);
  const Clock::time_point deadline = Clock::now() + limit;
  while (!lookup.done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // Leaves with done still false; ares_destroy then runs the callback, which records "no
    // answer".
    if (left.count() <= 0) break;
    fd_set readers, writers;
    FD_ZERO(&readers);
    FD_ZERO(&writers);
    const int count = ares_fds(channel, &readers, &writers);
    if (count == 0) break;
    timeval most{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
    timeval wait{};
    ares_timeout(channel, &most, &wait);
    select(count, &readers, &writers, nullptr, &wait);
    ares_process(channel, &readers, &writers);
  }
  ares_destroy(channel);  // a query still open ends here, its callback told so
  return lookup.answer;
}

std::vector<std::string> FallbackNameServers() {
  std::vector<std::string> servers;
  const std::string list = kFallbackNameServers;
  size_t start = 0;
  // With "a, b" the passes start at 0 and 2, and the last one sets start to 5, past the size of 4.
  // A trailing comma gives one more, empty entry, which is dropped.
  while (start <= list.size() && !list.empty()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // For an entry of blanks only, the search returns npos and this erases everything; the next
    // line then erases from npos + 1, which is 0.
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    if (!entry.empty()) servers.push_back(entry);
    start = end + 1;
  }
  return servers;
}
