#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "net/statistics.h"

class InstallLog;

// The "inst" report: sent a second after the wizard is set up, from a thread of its own, so that
// a slow server never holds the window. The thread does not outlive its owner: Stop (and the
// destructor) drop a report still waiting for its second and wait for one being sent, which its
// time bound keeps short.
class LaunchReport {
 public:
  LaunchReport() = default;
  LaunchReport(const LaunchReport&) = delete;
  LaunchReport& operator=(const LaunchReport&) = delete;
  ~LaunchReport() { Stop(); }

  void Start(const StatisticsEvent& event, long timeoutSeconds, std::shared_ptr<InstallLog> log);
  void Stop();

 private:
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};
