#include <gtest/gtest.h>

#include "net/http_client.h"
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

}  // namespace
