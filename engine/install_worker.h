#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/component_registration.h"
#include "engine/install_context.h"
#include "engine/install_result.h"
#include "net/http_client.h"

// Where the worker's results go. Every call comes on the worker's thread; a window forwards them
// to its own thread as posted tasks.
class InstallSink {
 public:
  virtual ~InstallSink() = default;
  // A whole percentage for the bar: extraction 50 to below 95, then 96 and 97.
  virtual void Progress(int percent) = 0;
  // The transfer's own figures, as often as it reports them (DownloadBarValue maps them onto the
  // bar's 2 to 50).
  virtual void DownloadProgress(int64_t total, int64_t received, double speed) = 0;
  // A statistics event; returns once it has been sent (or given up) with the server's HTTP
  // status, 0 when no answer came.
  virtual long ReportEvent(const std::string& node, const std::string& fatherNode) = 0;
  // The installation is complete: show the finish page.
  virtual void ShowFinishPage() = 0;
  // The run failed for `result` (see FailureText); nothing was started.
  virtual void ShowFailure(InstallResult result) = 0;
  // Before each download attempt: 0 is the first, 1 to 9 the fallbacks with their name server.
  virtual void DownloadAttempt(int attempt, const std::string& nameServers) {}
  // For the install log: how each attempt ended, the package that arrived, and each later step
  // as a short line ("extraction: complete", "shortcuts created").
  virtual void DownloadFinished(int attempt, const std::string& nameServers,
                                const DownloadOutcome& outcome) {}
  virtual void PackageReceived(uint64_t size, const std::string& sha256) {}
  virtual void StepDone(const std::string& text) {}
};

// What the worker fetches and registers: the build's settings by default.
struct InstallSettings {
  std::string packageUrl;
  std::string packageSha256;  // 64 lower-case hex digits, or empty: not checked
  ComponentProfile components;
  long stallSeconds = HttpClient::kDefaultStallSeconds;  // no byte this long: the attempt fails
  bool launchProduct = true;  // false for unattended installs: the product is not started

  static InstallSettings FromBuild();
};

// The install worker: downloads the package into a private temporary folder (one HttpClient for
// every attempt: the first with the system's name resolution, then one per fallback name
// server), checks it, unpacks it into the install folder, writes the Uninstall entry and
// main.ini, makes the shortcuts, registers the components, starts the program as the desktop
// user and asks for the finish page. A download that yields no package, a package that does not
// unpack whole, or a pinned package with another digest ends the run with "error" reported and
// a failure shown; records are written only after a good extraction and nothing is started.
//
// The worker owns copies of its inputs, so it needs nothing of its caller while it runs. One run
// per worker (a retry makes a new one), on one thread; Cancel may come from any other.
class InstallWorker {
 public:
  static constexpr uint64_t kMinimumPackageSize = 512;
  static constexpr int kFallbackAttempts = 9;
  static const char* const kFallbackDnsServers[kFallbackAttempts];

  InstallWorker(const InstallContext& context, const InstallSettings& settings);

  // Runs the whole installation on the calling thread and says how it ended. "succeed" has been
  // reported when it returns kSucceeded; the caller then marks the installation finished.
  InstallResult Run(InstallSink& sink);

  // The running transfer stops at its next progress call (about a second while it stalls), and
  // no further attempt or step runs: nothing is registered or started afterwards.
  void Cancel() { cancelled.store(true); }
  bool Cancelled() const { return cancelled.load(); }

 private:
  static bool OnTransfer(void* worker, int64_t total, int64_t received, double speed);
  InstallResult Fail(InstallResult result);

  const InstallContext context;
  const InstallSettings settings;
  InstallSink* sink = nullptr;
  std::atomic<bool> cancelled{false};
};
