#pragma once
#include <string>

#include "net/statistics.h"

// Where the wizard's statistics reports go: the build's server unless a test program has named
// another one before the program starts (from a static initialiser; nothing else runs yet), with
// the CA file its certificate is checked against (HttpClient::SetCaFile, applied at the first
// report).
const std::string& StatisticsServer();
void SetStatisticsServer(const std::string& baseUrl, const std::string& caFile);

// Sends `event` to StatisticsServer() on the calling thread; `timeoutSeconds` above 0 bounds the
// request (see SendStatisticsEventTo). Returns the server's HTTP status, 0 without an answer.
long SendWizardEvent(const StatisticsEvent& event, long timeoutSeconds = 0);
