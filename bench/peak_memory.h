#pragma once
#include <fstream>
#include <string>

// The process's own peak resident memory (VmHWM of /proc/self/status) in kB, or -1: the rusage of
// a child also counts the pages of the benchmark script it was forked from.
inline long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
