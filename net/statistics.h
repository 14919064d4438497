#pragma once
#include <cstdint>
#include <string>

// Usage statistics: one signed HTTPS GET per milestone of the run, fire and forget. All texts are
// narrow (ASCII, or code page 936 for values taken from the installer's file name).

struct StatisticsEvent {
  std::string appId;
  std::string deviceId;
  std::string appVersion;
  std::string fatherNode;
  std::string node;
  std::string pos;
  std::string bdvid;
};

// Sends one report to the statistics server of the build settings, synchronously, on the calling
// thread; gives up silently after at most about 30 seconds.
void SendStatisticsEvent(const std::string& appId, const std::string& deviceId,
                         const std::string& appVersion, const std::string& fatherNode,
                         const std::string& node, const std::string& pos,
                         const std::string& bdvid);

// The same report to another server ("https://host[:port]" plus an optional path prefix).
// A `timeoutSeconds` above 0 bounds the whole request to that time instead of about 30 seconds.
// Returns the server's HTTP status, 0 when no answer arrived.
long SendStatisticsEventTo(const std::string& baseUrl, const StatisticsEvent& event,
                           long timeoutSeconds = 0);

// The request address for `event` at `time` (seconds since 1970): baseUrl, then
// "/api/count/flow?data=" and the signed nine-key JSON object, percent-encoded.
std::string StatisticsRequest(const std::string& baseUrl, const StatisticsEvent& event,
                              int64_t time);
