#include "sys/system_proxy.h"

#include <cctype>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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
  return !*pattern;
}

bool EntryMatches(std::string entry, const std::string& host) {
  if (entry == "*") return true;
  if (entry == "<local>") return host.find('.') == std::string::npos;
  if (entry.compare(0, 2, "*.") == 0) entry.erase(0, 2);
  else if (entry[0] == '.') entry.erase(0, 1);
  if (entry.empty()) return false;
  if (entry.find('*') != std::string::npos) return WildcardMatch(entry.c_str(), host.c_str());
  return host == entry ||
         (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
          host[host.size() - entry.size() - 1] == '.');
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

}  // namespace

bool SplitUrl(const std::string& url, std::string& scheme, std::string& host) {
  size_t marker = url.find("://");
  if (marker == std::string::npos || marker == 0) return false;
  scheme = Lower(url.substr(0, marker));
  size_t start = marker + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    host = close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  host = Lower(host);
  return !host.empty();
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

std::string ProxyFromList(const std::string& list, const std::string& scheme) {
  std::string fallback;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(';', i);
    if (end == std::string::npos) end = list.size();
    std::string entry = Trim(list.substr(i, end - i));
    i = end + 1;
    if (entry.empty()) continue;
    const std::string lower = Lower(entry);
    if (lower == "direct") {
      if (fallback.empty()) return std::string();
      continue;
    }
    if (lower.compare(0, 6, "proxy ") == 0 || lower.compare(0, 5, "http ") == 0) {
      if (fallback.empty()) fallback = Trim(entry.substr(entry.find(' ')));
      continue;
    }
    size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (fallback.empty()) fallback = entry;
    } else if (Lower(Trim(entry.substr(0, equals))) == scheme) {
      return WithScheme(Trim(entry.substr(equals + 1)));
    }
  }
  return WithScheme(fallback);
}

std::string ProxyFromEnvironment(const std::string& url, const std::string& schemeProxy,
                                 const std::string& allProxy, const std::string& noProxy) {
  std::string scheme, host;
  if (!SplitUrl(url, scheme, host)) return std::string();
  const std::string proxy = !schemeProxy.empty() ? schemeProxy : allProxy;
  if (proxy.empty() || ProxyBypassed(host, noProxy)) return std::string();
  return WithScheme(proxy);
}
