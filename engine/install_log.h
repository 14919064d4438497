#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/install_result.h"
#include "sys/text.h"

struct DownloadOutcome;

// The install log: UTF-8 text, one line per step, each starting with the local time
// ("YYYY-MM-DD hh:mm:ss mmm"). Every line reaches the file before the call returns, so a log
// stops where an installation stopped. A log that cannot be opened or written is given up
// silently: it never stops the installation. It records what was done and how it went, never a
// secret: no signing key, no signature, no device identifier, no proxy credentials.
//
// Lines may come from any thread.
class InstallLog {
 public:
  InstallLog() = default;
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;
  ~InstallLog();

  // Starts a new log at `path` (an old file there is replaced); false when it cannot be made, which
  // goes to standard error, and the log then stays silent. A link, or a file with another name,
  // at `path` is refused and left untouched (OpenRegularFileForWriting). Without Open nothing is
  // written.
  bool Open(const WString& path);

  void Start(const std::string& version, const WString& arguments);
  // Attempt 0 is the first; the others each have a fallback name server, and the line says which
  // address it gave for the package's host, or why the system's resolver served the attempt.
  void DownloadAttempt(int attempt, const std::string& nameServers, const DownloadOutcome& outcome);
  void Package(uint64_t size, const std::string& digest);
  void Event(const std::string& node, const std::string& fatherNode, long status);
  void Finish(InstallResult result, int exitCode);
  // A line of its own ("uninstall entry written", "extraction: 120 entries, 0 failed").
  void Step(const std::string& text);

 private:
  void Line(const std::string& text);

  std::mutex lock;
  std::FILE* file = nullptr;
};
