#pragma once
#include <cstdlib>
#include <string>

// The user's home ("" when unset or empty), and an XDG base folder from `name` when it holds an absolute path, else
// `fallback` below the home ("" without a home).
inline std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "";
}

inline std::string XdgFolder(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value && *value == '/') return value;
  return HomeFolder().empty() ? "" : HomeFolder() + "/" + fallback;
}

// XDG_DATA_HOME, by default ~/.local/share.
inline std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
