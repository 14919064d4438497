/*
 * Reports one milestone as an HTTP GET whose query carries a signed JSON object. StatisticsRequest
 * builds the address without sending anything: it signs the raw values, writes them as JSON, then
 * percent-encodes the whole object. SendStatisticsEventTo adds the current time and returns the
 * status, while SendStatisticsEvent uses the build's server and drops the status.
 */
#include "net/statistics.h"

#include <ctime>

#include "net/http_client.h"
#include "net/statistics_settings.h"
#include "sys/md5.h"
#include "sys/text.h"

namespace {

// JSON string content: quotes, backslashes and control characters escaped, other bytes as they are.
std::string JsonEscape(const std::string& value) {
  std::string out;
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += FormatString("\\u%04x", byte);
    } else {
      out += c;
    }
  }
  return out;
}

// RFC 3986: everything but the unreserved characters as %XX.
std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so that a byte above 127 gives a table index from 0 to 15 and not a negative one.
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      // The opening brace, 0x7B, becomes %7B.
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::string StatisticsRequest(const std::string& baseUrl, const StatisticsEvent& event,
                              int64_t time) {
  std::string timeText = FormatString("%lld", static_cast<long long>(time));
  // Signs the unescaped values, joined without separators in this order. The time is the same text
  // that goes into the "time" field; the key enters the hash but is not sent as a field.
  std::string sign =
      Md5Hex(event.appId + event.deviceId + event.node + timeText + kStatisticsSignKey);
  const std::pair<const char*, const std::string*> fields[] = {
      {"appid", &event.appId},       {"mac", &event.deviceId}, {"appver", &event.appVersion},
      {"fathernode", &event.fatherNode}, {"node", &event.node},  {"time", &timeText},
      {"pos", &event.pos},           {"sign", &sign},
  };
  std::string json = "{";
  for (const auto& [key, value] : fields) json += FormatString("\"%s\":\"", key) + JsonEscape(*value) + "\",";
  // Each field above ends with a comma, so this last one closes the object. A missing value is
  // sent as the word "empty".
  json += "\"bdvid\":\"" + JsonEscape(event.bdvid.empty() ? "empty" : event.bdvid) + "\"}";
  return baseUrl + "/api/count/flow?data=" + PercentEncode(json);
}

long SendStatisticsEventTo(const std::string& baseUrl, const StatisticsEvent& event,
                           long timeoutSeconds) {
  std::string request = StatisticsRequest(baseUrl, event, static_cast<int64_t>(std::time(nullptr)));
  HttpClient client;
  // Zero or less leaves the client's own time limit in place.
  if (timeoutSeconds > 0) client.SetGetTimeoutSeconds(timeoutSeconds);
  std::string ignored;
  return client.InitLibCurl() ? client.Get(request, ignored, WString()) : 0;
}

void SendStatisticsEvent(const std::string& appId, const std::string& deviceId,
                         const std::string& appVersion, const std::string& fatherNode,
                         const std::string& node, const std::string& pos,
                         const std::string& bdvid) {
  // The members are filled by position and are all strings, so a swapped pair would still compile.
  SendStatisticsEventTo(kStatisticsBaseUrl,
                        StatisticsEvent{appId, deviceId, appVersion, fatherNode, node, pos, bdvid});
}
