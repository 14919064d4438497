#pragma once
#include <string>

#include "net/statistics.h"

// Where the wizard's statistics reports go: the build's server unless a test program has named
// another one (with its own authority, through HttpClient::SetCaFile) before the UI starts.
const std::string& StatisticsServer();
void SetStatisticsServer(const std::string& baseUrl);

// Sends `event` to StatisticsServer() on the calling thread; `timeoutSeconds` above 0 bounds the
// request (see SendStatisticsEventTo).
void SendWizardEvent(const StatisticsEvent& event, long timeoutSeconds = 0);
