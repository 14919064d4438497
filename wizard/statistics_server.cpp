#include "wizard/statistics_server.h"

#include <mutex>

#include "net/http_client.h"
#include "net/statistics_settings.h"

namespace {

struct Target {
  std::string server = kStatisticsBaseUrl;
  std::string caFile;
};

// Made on first use: a test program's static initialiser may name the target before this file's
// own statics would exist.
Target& CurrentTarget() {
  static Target target;
  return target;
}

}  // namespace

const std::string& StatisticsServer() { return CurrentTarget().server; }

void SetStatisticsServer(const std::string& baseUrl, const std::string& caFile) {
  CurrentTarget() = Target{baseUrl, caFile};
}

long SendWizardEvent(const StatisticsEvent& event, long timeoutSeconds) {
  static std::once_flag trust;
  std::call_once(trust, [] {
    if (!CurrentTarget().caFile.empty()) HttpClient::SetCaFile(CurrentTarget().caFile);
  });
  return SendStatisticsEventTo(StatisticsServer(), event, timeoutSeconds);
}
