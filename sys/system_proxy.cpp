/*
 * Turns proxy settings, given as plain text, into the one proxy address to use for a URL, or into
 * empty text for a direct connection. ProxyFromEnvironment splits the URL, lets NoProxyMatches
 * veto the proxy by host and port, and completes what is left with WithScheme. ProxyFromList picks
 * from a list by scheme and does not look at exceptions; ProxyBypassed answers that question
 * separately. The two exception readers keep separate entry matchers, because only the no_proxy
 * form knows ports and address blocks. The only state shared between calls is one atomic flag,
 * which supplies the default for ProxyFromList's last argument.
 */
#include "sys/system_proxy.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Atomic, so one thread may set it while others resolve proxies without a lock. ProxyFromList's
// default argument reads it anew at each call that omits the argument.
std::atomic<bool> httpsProxiesUsable{false};

std::string Lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for a negative value other than
  // EOF, which a plain char above 0x7f can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Used for the Windows list only; NoProxyMatches has its own set, in which ";" does not separate
// entries.
bool IsSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; }

// Glob match with "*" for any run of characters. After a mismatch only the last "*" seen takes
// one more character, so the time stays bounded by the product of the lengths whatever the
// pattern (trying every split for every "*" is exponential in their number).
bool WildcardMatch(const char* pattern, const char* text) {
  const char* star = nullptr;
  const char* starText = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      starText = text;
    } else if (*pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++starText;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Only stars may be left over, since they match nothing at all. "a*b" against "a" stops here
  // with "b" unmatched and fails.
  return !*pattern;
}

// `host` is `domain` or a name under it.
bool InDomain(const std::string& host, const std::string& domain) {
  // The dot test keeps the match on a label boundary: "ab.lan" ends in "b.lan", but the character
  // before that suffix is "a", so it is not under that domain.
  return host == domain ||
         (host.size() > domain.size() &&
          host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
          host[host.size() - domain.size() - 1] == '.');
}

// Expects a non-empty entry and both texts in lower case, which ProxyBypassed provides. The prefix
// is removed before the wildcard test, so "*.lan" becomes the domain "lan" and also matches the
// host "lan" itself, while "10.*" keeps its star and goes to WildcardMatch.
bool EntryMatches(std::string entry, const std::string& host) {
  if (entry == "*") return true;
  if (entry == "<local>") return host.find('.') == std::string::npos;
  if (entry.compare(0, 2, "*.") == 0) entry.erase(0, 2);
  else if (entry[0] == '.') entry.erase(0, 1);
  if (entry.empty()) return false;
  if (entry.find('*') != std::string::npos) return WildcardMatch(entry.c_str(), host.c_str());
  return InDomain(host, entry);
}

std::string WithScheme(const std::string& proxy) {
  if (proxy.empty() || proxy.find("://") != std::string::npos) return proxy;
  return "http://" + proxy;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits on the same blanks that Trim removes, so a non-empty trimmed entry yields at least one
// word. ProxyFromList relies on that when it reads words[0].
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = text.find_first_not_of(" \t", i);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    i = end;
  }
  return words;
}

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal number from 0 to `max`; -1 otherwise.
int Number(const std::string& text, int max) {
  // Five digits are at most 99999, so atoi cannot overflow an int. Signs, blanks and empty text
  // fail IsDigits and give -1 as well.
  if (!IsDigits(text) || text.size() > 5) return -1;
  const int value = std::atoi(text.c_str());
  return value <= max ? value : -1;
}

// Dotted decimal, four parts.
bool ParseIpv4(const std::string& text, uint8_t* out) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The last part runs to the end of the text, so a fifth part ("1.2.3.4.5") leaves "4.5" here,
    // which is not a number. `out` may be partly written when the answer is false.
    size_t end = i < 3 ? text.find('.', start) : text.size();
    if (end == std::string::npos) return false;
    const int part = Number(text.substr(start, end - start), 255);
    if (part < 0 || end - start > 3) return false;
    out[i] = static_cast<uint8_t>(part);
    start = end + 1;
  }
  return true;
}

// Eight groups of up to four hex digits, one "::" for a run of zero groups, and an IPv4 address
// in place of the last two.
bool ParseIpv6(const std::string& text, uint8_t* out) {
  // Groups before the "::" go to `head` and those after it to `tail`, so the zeros can be put
  // between them once both lengths are known. Without a "::" everything stays in `head`.
  std::vector<int> head, tail;
  std::vector<int>* groups = &head;
  bool compressed = false;
  size_t i = 0;
  if (text.compare(0, 2, "::") == 0) {
    compressed = true;
    groups = &tail;
    i = 2;
  }
  while (i < text.size()) {
    size_t end = text.find(':', i);
    std::string part = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (end == std::string::npos && part.find('.') != std::string::npos) {
      uint8_t v4[4];
      if (!ParseIpv4(part, v4)) return false;
      groups->push_back(v4[0] << 8 | v4[1]);
      groups->push_back(v4[2] << 8 | v4[3]);
      break;
    }
    if (part.empty() || part.size() > 4) return false;
    for (char c : part)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    groups->push_back(static_cast<int>(std::strtol(part.c_str(), nullptr, 16)));
    if (end == std::string::npos) break;
    i = end + 1;
    // `i` is already past one colon, so another one here makes a "::". A second "::" is refused,
    // because the zeros could then be divided in more than one way.
    if (i < text.size() && text[i] == ':') {
      if (compressed) return false;
      compressed = true;
      groups = &tail;
      ++i;
    } else if (i == text.size()) {
      return false;  // a single ":" at the end
    }
  }
  const size_t count = head.size() + tail.size();
  // A "::" has to stand for at least one group, hence at most seven written ones; without it all
  // eight must be there.
  if (compressed ? count > 7 : count != 8) return false;
  std::vector<int> all = head;
  // For "fe80::1" the head grows from one group to seven by adding zeros, and the tail supplies
  // the eighth.
  all.resize(8 - tail.size(), 0);
  all.insert(all.end(), tail.begin(), tail.end());
  for (int g = 0; g < 8; ++g) {
    out[2 * g] = static_cast<uint8_t>(all[g] >> 8);
    out[2 * g + 1] = static_cast<uint8_t>(all[g] & 0xff);
  }
  return true;
}

// `address` (`size` bytes) lies in `network` "ADDRESS[/BITS]" of the same family; no bits, or 0,
// compare the whole address.
bool InNetwork(const uint8_t* address, size_t size, const std::string& network) {
  const size_t slash = network.find('/');
  const std::string base = network.substr(0, slash);
  int bits = static_cast<int>(size * 8);
  if (slash != std::string::npos) {
    const int given = Number(network.substr(slash + 1), static_cast<int>(size * 8));
    if (given < 0) return false;
    if (given > 0) bits = given;
  }
  uint8_t check[16];
  if (!(size == 4 ? ParseIpv4(base, check) : ParseIpv6(base, check))) return false;
  for (int bit = 0; bit < bits; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((address[bit / 8] & mask) != (check[bit / 8] & mask)) return false;
  }
  return true;
}

// One no_proxy entry against a host that is a name (`size` 0) or an address of `size` bytes.
bool NoProxyEntryMatches(std::string entry, const std::string& name, const uint8_t* address,
                         size_t size, int port) {
  // A port: "name:port", "a.b.c.d:port" or "[v6]:port"; a bare IPv6 address has several colons.
  if (entry[0] == '[') {
    const size_t close = entry.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = entry.substr(close + 1);
    // Number gives -1 for a malformed port, which equals no port that SplitUrl reports, so such an
    // entry matches nothing.
    if (!rest.empty() && (rest[0] != ':' || Number(rest.substr(1), 65535) != port)) return false;
    entry = entry.substr(1, close - 1);
  } else if (entry.find(':') == entry.rfind(':') && entry.find(':') != std::string::npos) {
    const size_t colon = entry.find(':');
    if (Number(entry.substr(colon + 1), 65535) != port) return false;
    entry.erase(colon);
  }
  // A trailing dot changes nothing, for names as for addresses (the host lost its own already).
  if (!entry.empty() && entry.back() == '.') entry.pop_back();
  // An address host is compared by its bytes only, never as a name, so different spellings of one
  // IPv6 address still match.
  if (size > 0) return InNetwork(address, size, entry);
  if (entry.compare(0, 2, "*.") == 0) entry.erase(0, 2);
  else if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
  return !entry.empty() && InDomain(name, Lower(entry));
}

}  // namespace

void SetHttpsProxiesUsable(bool usable) { httpsProxiesUsable = usable; }
bool HttpsProxiesUsable() { return httpsProxiesUsable; }

bool SplitUrl(const std::string& url, std::string& scheme, std::string& host, int& port) {
  size_t marker = url.find("://");
  if (marker == std::string::npos || marker == 0) return false;
  scheme = Lower(url.substr(0, marker));
  size_t start = marker + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User name and password go first, since the colon between them would otherwise be taken for the
  // port's. The last "@" is used so that a password containing one is removed whole.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    host = close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    if (close != std::string::npos && authority.compare(close + 1, 1, ":") == 0)
      portText = authority.substr(close + 2);
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  host = Lower(host);
  port = Number(portText, 65535);
  // A port that is absent, not a number or above 65535 arrives here as -1 and gives way to the
  // scheme's default.
  if (port < 0) port = scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
  return !host.empty();
}

bool SplitUrl(const std::string& url, std::string& scheme, std::string& host) {
  int port = 0;
  return SplitUrl(url, scheme, host, port);
}

bool ProxyBypassed(const std::string& host, const std::string& exceptions) {
  const std::string name = Lower(host);
  size_t i = 0;
  while (i < exceptions.size()) {
    while (i < exceptions.size() && IsSeparator(exceptions[i])) ++i;
    size_t end = i;
    while (end < exceptions.size() && !IsSeparator(exceptions[end])) ++end;
    if (end > i && EntryMatches(Lower(exceptions.substr(i, end - i)), name)) return true;
    i = end;
  }
  return false;
}

bool NoProxyMatches(const std::string& host, int port, const std::string& noProxy) {
  std::string name = Lower(host);
  // "example.com." and "example.com" name the same host. The dot has to go before the address
  // parsers run, as they would reject it.
  if (!name.empty() && name.back() == '.') name.pop_back();
  uint8_t address[16];
  size_t size = 0;
  if (ParseIpv4(name, address)) size = 4;
  else if (name.find(':') != std::string::npos && ParseIpv6(name, address)) size = 16;
  size_t i = 0;
  while (i < noProxy.size()) {
    while (i < noProxy.size() && (noProxy[i] == ',' || noProxy[i] == ' ' || noProxy[i] == '\t')) ++i;
    size_t end = noProxy.find_first_of(", \t", i);
    if (end == std::string::npos) end = noProxy.size();
    if (end > i) {
      const std::string entry = noProxy.substr(i, end - i);
      if (entry == "*" || NoProxyEntryMatches(entry, name, address, size, port)) return true;
    }
    i = end;
  }
  return false;
}

std::string ProxyFromList(const std::string& list, const std::string& scheme, bool httpsProxies) {
  std::string general;
  // Needed beside `general` because DIRECT is stored as empty text: without the flag, a later
  // proxy would replace a DIRECT that came first.
  bool chosen = false;  // `general` holds the first usable entry (empty: DIRECT)
  auto choose = [&](const std::string& proxy) {
    if (!chosen) general = proxy;
    chosen = true;
  };
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(';', i);
    if (end == std::string::npos) end = list.size();
    const std::string entry = Trim(list.substr(i, end - i));
    i = end + 1;
    if (entry.empty()) continue;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      if (Lower(Trim(entry.substr(0, equals))) == scheme)
        return WithScheme(Trim(entry.substr(equals + 1)));
      continue;
    }
    const std::vector<std::string> words = Words(entry);
    const std::string keyword = Lower(words[0]);
    if (words.size() == 1) {
      if (keyword == "direct") choose(std::string());
      else choose(WithScheme(words[0]));
    } else if (keyword == "proxy" || keyword == "http") {
      choose("http://" + words[1]);
    } else if (keyword == "https") {
      if (httpsProxies) choose("https://" + words[1]);
    } else if (keyword == "socks" || keyword == "socks5") {
      choose("socks5h://" + words[1]);
    } else if (keyword.find_first_of(".:") != std::string::npos) {
      // A manual list separated by blanks: "a.lan:1 b.lan:2".
      choose(WithScheme(words[0]));
    }
    // Any other keyword names a kind of proxy that is not used here.
  }
  return general;
}

std::string ProxyFromEnvironment(const std::string& url, const std::string& schemeProxy,
                                 const std::string& allProxy, const std::string& noProxy) {
  std::string scheme, host;
  int port = 0;
  if (!SplitUrl(url, scheme, host, port)) return std::string();
  // An all-purpose proxy counts only when the scheme's own value is empty; the exceptions apply to
  // whichever was taken.
  const std::string proxy = !schemeProxy.empty() ? schemeProxy : allProxy;
  if (proxy.empty() || NoProxyMatches(host, port, noProxy)) return std::string();
  return WithScheme(proxy);
}
