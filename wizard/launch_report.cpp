/*
 * Sends one statistics event from its own thread after a one-second wait that Stop can cut short.
 */
#include "wizard/launch_report.h"

#include <chrono>
#include <system_error>

#include "engine/install_log.h"
#include "wizard/statistics_server.h"

namespace {

constexpr std::chrono::milliseconds kDelay(1000);

}  // namespace

void LaunchReport::Start(const StatisticsEvent& event, long timeoutSeconds,
                         std::shared_ptr<InstallLog> log) {
  try {
    thread = std::thread([this, event, timeoutSeconds, log = std::move(log)] {
      {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate also catches a Stop that came before the wait began, whose notification
        // would be missed.
        if (wake.wait_for(guard, kDelay, [this] { return stopping; })) return;
      }
      // The lock is released by now, so Stop can set its flag during a slow send.
      const long status = SendWizardEvent(event, timeoutSeconds);
      if (log) log->Event(event.node, event.fatherNode, status);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the report is fire and forget, so it is simply not sent.
  }
}

void LaunchReport::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake.notify_all();
  // Not joinable when no thread started or an earlier Stop joined it.
  if (thread.joinable()) thread.join();
}
