#pragma once
#include <cstdint>
#include <string>

#include "engine/install_result.h"

struct DownloadOutcome;

// What an install session tells whoever watches it. Every call comes on the session's thread; a
// window forwards them to its own thread as posted tasks.
class InstallSink {
 public:
  virtual ~InstallSink() = default;
  // A whole percentage for the bar, from the progress plan (engine/progress_plan.h): unpacking's,
  // then the last steps'.
  virtual void Progress(int percent) = 0;
  // The transfer's own figures, as often as it reports them (ProgressPlan::Download maps them
  // onto the bar).
  virtual void DownloadProgress(int64_t total, int64_t received, double speed) = 0;
  // A statistics event; returns once it has been sent (or given up) with the server's HTTP
  // status, 0 when no answer came.
  virtual long ReportEvent(const std::string& node, const std::string& fatherNode) = 0;
  // The run's one outcome, once, right after the session has set it and before its event is
  // reported: the finish page for an installed product, the failure otherwise.
  virtual void Finished(const InstallOutcome& outcome) = 0;
  // Before each download attempt: 0 is the first, then one per fallback name server.
  virtual void DownloadAttempt(int attempt, const std::string& nameServers) {}
  // For the install log: how each attempt ended, the package that arrived, and each later step
  // as a short line ("extraction: complete", "shortcut ...: written").
  virtual void DownloadFinished(int attempt, const std::string& nameServers,
                                const DownloadOutcome& outcome) {}
  // `digest` names the package: "SHA-256 <hex>", or "BLAKE2b-512 <hex>" for a signed one (or
  // says that the file could not be read to take it).
  virtual void PackageReceived(uint64_t size, const std::string& digest) {}
  virtual void StepDone(const std::string& text) {}
};
