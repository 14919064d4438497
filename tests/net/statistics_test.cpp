#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "net/statistics.h"
#include "net/statistics_settings.h"
#include "sys/md5.h"
#include "test_server.h"

namespace {

using test_server::Pairs;

// The request the server recorded under `prefix`, decoded into its JSON pairs.
Pairs Recorded(const std::string& prefix) {
  HttpClient reader;
  std::string target;
  EXPECT_TRUE(reader.InitLibCurl());
  EXPECT_EQ(reader.Get(test_server::Url("/recorded" + prefix), target, WString()), 200) << target;
  const std::string path = prefix + "/api/count/flow?data=";
  EXPECT_EQ(target.compare(0, path.size(), path), 0) << target;
  // A mismatch above does not stop the test, so the position is capped: substr would throw on a
  // target shorter than the path.
  std::string encoded = target.substr(std::min(path.size(), target.size()));
  // Nothing but unreserved characters and escapes goes out raw.
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789-._~%"),
            std::string::npos)
      << encoded;
  return test_server::ParseFlatJson(test_server::PercentDecode(encoded));
}

TEST(StatisticsTest, ServerReceivesTheSignedNineKeyObject) {
  const StatisticsEvent events[] = {
      {"pdf", "0123456789abcdef0123456789abcdef", "1.25.6.91", "", "inst", "empty", "empty"},
      {"pdf", "0123456789abcdef0123456789abcdef", "1.25.6.91", "install", "succeed", "1001",
       "bd7"},
      // Values from an installer's file name: anything a file name may hold, and CP936 bytes.
      {"pdf", "ABC", "1.0.0.1", "inst", "install", "a b&c#d+e%f\"g\\h", "x y\xC7\xE0\xBA\xCC"},
      {"pdf", "ABC", "1.0.0.1", "inst", "iclose", "", ""},
  };
  int index = 0;
  for (const StatisticsEvent& event : events) {
    // Each event gets its own prefix, "/stats-0" to "/stats-3", so one event's request cannot be
    // taken for another's.
    const std::string prefix = "/stats-" + std::to_string(index++);
    SCOPED_TRACE(prefix);
    SendStatisticsEventTo(test_server::Url(prefix), event);
    Pairs pairs = Recorded(prefix);
    // ParseFlatJson gives an empty list on a syntax error, so malformed JSON ends the test here,
    // before the pairs are indexed.
    ASSERT_EQ(pairs.size(), 9u);
    const char* keys[] = {"appid", "mac", "appver", "fathernode", "node",
                          "time", "pos", "sign", "bdvid"};
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(pairs[k].first, keys[k]);
    EXPECT_EQ(pairs[0].second, event.appId);
    EXPECT_EQ(pairs[1].second, event.deviceId);
    EXPECT_EQ(pairs[2].second, event.appVersion);
    EXPECT_EQ(pairs[3].second, event.fatherNode);
    EXPECT_EQ(pairs[4].second, event.node);
    EXPECT_EQ(pairs[6].second, event.pos);
    // Only an empty bdvid is replaced, by the word "empty"; an empty pos, as in the last event,
    // arrives empty.
    EXPECT_EQ(pairs[8].second, event.bdvid.empty() ? "empty" : event.bdvid);
    // The sender picks the time, so the test can only require digits and then put the received
    // text into the expected signature.
    const std::string& time = pairs[5].second;
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(pairs[7].second, Md5Hex(event.appId + event.deviceId + event.node + time +
                                      kStatisticsSignKey));
  }
}

TEST(StatisticsTest, SignCoversAppIdDeviceNodeAndTimeOnly) {
  const StatisticsEvent base{"pdf", "mac0", "1.0.0.1", "inst", "install", "pos", "bd"};
  auto sign = [](const StatisticsEvent& event, int64_t time) {
    std::string request = StatisticsRequest("https://s", event, time);
    // 16 is the length of the escaped "sign":" text being searched for, so `at` lands on the first
    // of the 32 hex digits.
    size_t at = request.find("%22sign%22%3A%22") + 16;
    return request.substr(at, 32);
  };
  const std::string original = sign(base, 1700000000);
  StatisticsEvent changed = base;
  changed.appVersion = "2.0.0.0";
  changed.fatherNode = "";
  changed.pos = "other pos";
  changed.bdvid = "";
  EXPECT_EQ(sign(changed, 1700000000), original);
  EXPECT_NE(sign(base, 1700000001), original);
  // Each pass starts again from `base` and keeps the same time, so a different signature can only
  // come from the one field that was extended, such as "pdf" to "pdfx".
  for (std::string StatisticsEvent::*field :
       {&StatisticsEvent::appId, &StatisticsEvent::deviceId, &StatisticsEvent::node}) {
    changed = base;
    changed.*field += "x";
    EXPECT_NE(sign(changed, 1700000000), original);
  }
}

// A report redirected away from the statistics server goes on only over HTTPS: the device
// identifier and the signature never reach a plain-HTTP listener, and the report counts as not
// taken. The same redirect to HTTPS shows that the forwarding itself works.
TEST(StatisticsTest, RedirectIsFollowedToHttpsOnly) {
  const StatisticsEvent event{"pdf", "0123456789abcdef0123456789abcdef", "1.25.6.91", "inst",
                              "install", "p1", "b2"};
  struct Case {
    const char* scheme;
    bool delivered;
  } cases[] = {{"https", true}, {"http", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    const std::string prefix = "/redirected-" + std::string(c.scheme) + "-" + test_server::UniqueTag();
    const long status =
        SendStatisticsEventTo(test_server::Url("/forward/" + std::string(c.scheme) + prefix), event);
    const std::vector<Pairs> received = test_server::RecordedReports(prefix);
    if (c.delivered) {
      EXPECT_EQ(status, 200);
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0][1], (std::pair<std::string, std::string>("mac", event.deviceId)));
    } else {
      EXPECT_EQ(status, 302);  // the last answer: the redirect that was not followed
      EXPECT_TRUE(received.empty());  // the recorder hears every listener
    }
  }
}

}  // namespace
