#pragma once
#include <optional>
#include <string>
#include <vector>

// Variables the installer sets for itself alone, such as how GTK scales and styles its windows.
// The programs it starts get them as the installer found them.

// Sets `name` in this process and remembers the value it had (or that it had none) the first time.
// Call before threads that read the environment start: setenv is not safe beside getenv.
void SetOwnVariable(const char* name, const char* value);

// The value `name` had when the installer started, for variables set through SetOwnVariable; the
// current value for any other. Empty when unset.
std::optional<std::string> InheritedVariable(const char* name);

// This process's environment as "NAME=value" entries, with the variables set through
// SetOwnVariable back as they were found.
std::vector<std::string> InheritedEnvironment();
