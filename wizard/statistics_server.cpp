#include "wizard/statistics_server.h"

#include "net/statistics_settings.h"

namespace {

std::string& Server() {
  static std::string server = kStatisticsBaseUrl;
  return server;
}

}  // namespace

const std::string& StatisticsServer() { return Server(); }

void SetStatisticsServer(const std::string& baseUrl) { Server() = baseUrl; }

void SendWizardEvent(const StatisticsEvent& event, long timeoutSeconds) {
  SendStatisticsEventTo(StatisticsServer(), event, timeoutSeconds);
}
