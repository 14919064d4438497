/*
 * Overrides environment variables for this process while remembering what they held before.
 * SetOwnVariable fills one map, and both readers consult it ahead of the live environment. All
 * three hold the same mutex while they do so.
 */
#include "platform/linux/own_environment.h"

#include <cstdlib>
#include <map>
#include <mutex>

extern char** environ;

namespace {

struct Originals {
  std::mutex lock;
  std::map<std::string, std::optional<std::string>> values;
};

Originals& State() {
  static Originals originals;
  return originals;
}

}  // namespace

void SetOwnVariable(const char* name, const char* value) {
  Originals& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Recorded once: on a second call getenv would return the value set by the first. nullopt marks
  // a variable that was unset.
  if (!state.values.count(name)) {
    const char* found = std::getenv(name);
    state.values[name] = found ? std::optional<std::string>(found) : std::nullopt;
  }
  setenv(name, value, 1);
}

std::optional<std::string> InheritedVariable(const char* name) {
  Originals& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto own = state.values.find(name);
  if (own != state.values.end()) return own->second;
  const char* found = std::getenv(name);
  return found ? std::optional<std::string>(found) : std::nullopt;
}

std::vector<std::string> InheritedEnvironment() {
  Originals& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!state.values.count(entry.substr(0, entry.find('=')))) entries.push_back(std::move(entry));
  }
  // A variable that was unset at first is left out entirely.
  for (const auto& [name, value] : state.values)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}
