#pragma once
#include "engine/install_log.h"
#include "engine/install_sink.h"
#include "net/http_client.h"

// Passes every report of the session on to another sink and writes what the install log keeps of
// it: the download attempts, the package, each step and each event with its delivery.
class LoggingInstallSink : public InstallSink {
 public:
  LoggingInstallSink(InstallSink& next, InstallLog& log) : next(next), log(log) {}

  void Progress(int percent) override { next.Progress(percent); }
  void DownloadProgress(int64_t total, int64_t received, double speed) override {
    next.DownloadProgress(total, received, speed);
  }
  long ReportEvent(const std::string& node, const std::string& fatherNode) override {
    const long status = next.ReportEvent(node, fatherNode);
    log.Event(node, fatherNode, status);
    return status;
  }
  void Finished(const InstallOutcome& outcome) override { next.Finished(outcome); }
  void DownloadAttempt(int attempt, const std::string& nameServers) override {
    next.DownloadAttempt(attempt, nameServers);
  }
  void DownloadFinished(int attempt, const std::string& nameServers,
                        const DownloadOutcome& outcome) override {
    log.DownloadAttempt(attempt, nameServers, outcome);
    next.DownloadFinished(attempt, nameServers, outcome);
  }
  void PackageReceived(uint64_t size, const std::string& digest) override {
    log.Package(size, digest);
    next.PackageReceived(size, digest);
  }
  void StepDone(const std::string& text) override {
    log.Step(text);
    next.StepDone(text);
  }

 private:
  InstallSink& next;
  InstallLog& log;
};
