#pragma once
#include <functional>
#include <string>

// Receives one line per item an install step writes or starts ("registry ... : written"), for the
// install log. An empty one receives nothing. Lines name places and outcomes, never values that
// identify the user or the machine.
using StepLog = std::function<void(const std::string&)>;

inline void LogStep(const StepLog& log, const std::string& line) {
  if (log) log(line);
}

inline const char* Outcome(bool ok) { return ok ? "written" : "failed"; }
