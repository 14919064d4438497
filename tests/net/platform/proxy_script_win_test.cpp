#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_client.h"
#include "net/statistics.h"
#include "sys/system_proxy.h"
#include "tests/net/test_server.h"
#include "user_proxy.h"

namespace {

using test_server::Listener;

// Automatic configuration: WinHTTP runs the script the user's settings name, and its answer is
// the proxy a download goes through.
TEST(ProxyScriptTest, ScriptChoosesTheProxy) {
  const std::string proxy = "127.0.0.1:" + test_server::HostAndPort(Listener::kProxy).substr(10);
  SetUserProxyScript(test_server::Url("/pac?proxy=" + proxy, Listener::kHttp));
  const std::string chosen = SystemProxyFor(test_server::Url("/file/100"));
  const WString target = test_server::ScratchFolder() + u"package.zip";
  HttpClient client;
  const bool stored = client.DownloadFile(nullptr, nullptr, test_server::Url("/file/100").c_str(),
                                          std::string(), target);
  SetUserProxy(std::string(), std::string());
  EXPECT_EQ(chosen, "http://" + proxy);
  EXPECT_TRUE(stored);
  EXPECT_EQ(client.LastDownload().proxy, "http://" + proxy);
}

// A script server that never answers. The events the UI thread sends with a 3 s bound ("install"
// and "iclose") still arrive within it, directly (no manual proxy is set), and the script is asked
// once in the run, not for every transfer.
TEST(ProxyScriptTest, ScriptServerThatNeverAnswersKeepsTheEventBound) {
  const std::string tag = test_server::UniqueTag();
  const std::string script = "/hang?run=" + tag;
  const std::string prefix = "/bound-" + tag;
  SetUserProxyScript(test_server::Url(script, Listener::kHttp));
  const StatisticsEvent event{"pdf", "0123456789abcdef0123456789abcdef", "1.25.6.91", "inst",
                              "install", "p1", "b2"};
  // The first two while the script is still awaited, the third after its time ran out.
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const long status = SendStatisticsEventTo(test_server::Url(prefix), event, 3);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 200) << "event " << i;
    EXPECT_LT(took.count(), 3.5) << "event " << i;
    if (i == 1) std::this_thread::sleep_for(kProxyResolveBound);
  }
  const int scriptRequests = test_server::Hits(script);
  const size_t recorded = test_server::RecordedReports(prefix).size();
  SetUserProxy(std::string(), std::string());
  EXPECT_EQ(recorded, 3u);
  EXPECT_EQ(scriptRequests, 1);
}

}  // namespace
