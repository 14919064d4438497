#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"
#include "platform/user_proxy.h"
#include "sys/system_proxy.h"
#include "test_server.h"

namespace {

using test_server::Listener;
using test_server::Url;

TEST(SystemProxy, Exceptions) {
  struct Case {
    const char* host;
    const char* exceptions;
    bool bypassed;
  } cases[] = {
      {"cdn.example.com", "", false},
      {"cdn.example.com", "*", true},
      {"cdn.example.com", "example.com", true},
      {"example.com", "example.com", true},
      {"badexample.com", "example.com", false},
      {"cdn.example.com", ".example.com", true},
      {"cdn.example.com", "*.example.com", true},
      {"CDN.Example.COM", "cdn.example.com", true},
      {"cdn.example.com", "other.org, example.com", true},
      {"cdn.example.com", "other.org;example.org", false},
      {"10.1.2.3", "10.*", true},
      {"110.1.2.3", "10.*", false},
      {"intranet", "<local>", true},
      {"cdn.example.com", "<local>", false},
      {"localhost", "127.0.0.1 localhost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.exceptions);
    EXPECT_EQ(ProxyBypassed(c.host, c.exceptions), c.bypassed);
  }
}

TEST(SystemProxy, WindowsProxyLists) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"proxy.lan:8080", "https", "http://proxy.lan:8080"},
      {"http=web.lan:80;https=secure.lan:3128", "https", "http://secure.lan:3128"},
      {"http=web.lan:80;https=secure.lan:3128", "http", "http://web.lan:80"},
      {"http=web.lan:80", "https", ""},
      {"PROXY a.lan:1; PROXY b.lan:2; DIRECT", "https", "http://a.lan:1"},
      {"DIRECT", "https", ""},
      {"a.lan:1 ; b.lan:2", "https", "http://a.lan:1"},
      {"", "https", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(ProxyFromList(c.list, c.scheme), c.proxy);
  }
}

TEST(SystemProxy, EnvironmentValues) {
  struct Case {
    const char* url;
    const char* schemeProxy;
    const char* allProxy;
    const char* noProxy;
    const char* proxy;
  } cases[] = {
      {"https://cdn.example.com/a.zip", "", "", "", ""},
      {"https://cdn.example.com/a.zip", "proxy.lan:3128", "", "", "http://proxy.lan:3128"},
      {"https://cdn.example.com/a.zip", "https://proxy.lan", "", "", "https://proxy.lan"},
      {"https://cdn.example.com/a.zip", "", "socks5://s.lan:1080", "", "socks5://s.lan:1080"},
      {"https://cdn.example.com/a.zip", "p.lan:1", "s.lan:2", "", "http://p.lan:1"},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "example.com", ""},
      {"https://user:pw@cdn.example.com:8443/a", "p.lan:1", "", "cdn.example.com", ""},
      {"https://[::1]:8443/a", "p.lan:1", "", "::1", ""},
      {"no scheme", "p.lan:1", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ProxyFromEnvironment(c.url, c.schemeProxy, c.allProxy, c.noProxy), c.proxy);
  }
}

// Downloads and GETs go through the proxy the user's settings name, through the test server's
// tunnelling proxy, and straight to the server when the address is an exception.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { target = test_server::ScratchFolder() + u"package.zip"; }
  void TearDown() override { SetUserProxy(std::string(), std::string()); }

  bool Download(HttpClient& client) {
    return client.DownloadFile(nullptr, nullptr, Url("/file/3000").c_str(), std::string(), target);
  }
  // Tunnels the proxy opened since the last call.
  size_t NewTunnels() {
    size_t now = test_server::ProxiedTargets().size();
    size_t added = now - seen;
    seen = now;
    return added;
  }

  WString target;
  size_t seen = 0;
};

TEST_F(ProxyTest, FollowsTheUserSetting) {
  const std::string proxy = "127.0.0.1:" + test_server::HostAndPort(Listener::kProxy).substr(10);
  const std::string server = test_server::HostAndPort(Listener::kHttps);
  HttpClient client;
  ASSERT_TRUE(client.InitLibCurl());
  std::string text;
  // The tunnels are counted with the proxy off, so that asking the server opens none.
  SetUserProxy(std::string(), std::string());
  NewTunnels();

  ASSERT_TRUE(Download(client));
  EXPECT_EQ(client.LastDownload().proxy, "");
  EXPECT_EQ(NewTunnels(), 0u);

  SetUserProxy(proxy, std::string());
  ASSERT_TRUE(Download(client));
  EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(3000));
  EXPECT_EQ(client.LastDownload().proxy, "http://" + proxy);
  EXPECT_EQ(client.Get(Url("/status/204"), text, WString()), 204);
  SetUserProxy(std::string(), std::string());
  EXPECT_EQ(NewTunnels(), 2u);
  EXPECT_EQ(test_server::ProxiedTargets().back(), server);

  SetUserProxy(proxy, "localhost");
  ASSERT_TRUE(Download(client));
  EXPECT_EQ(client.LastDownload().proxy, "");
  EXPECT_EQ(client.Get(Url("/status/204"), text, WString()), 204);
  SetUserProxy(std::string(), std::string());
  EXPECT_EQ(NewTunnels(), 0u);

  // Credentials in the setting reach the proxy but not the figures that go into the log.
  SetUserProxy("user:secret@" + proxy, std::string());
  ASSERT_TRUE(Download(client));
  EXPECT_EQ(client.LastDownload().proxy, "http://" + proxy);

  // A proxy that cannot be reached fails the transfer rather than being passed by.
  SetUserProxy("127.0.0.1:" + test_server::HostAndPort(Listener::kRefused).substr(10),
               std::string());
  EXPECT_FALSE(Download(client));
  EXPECT_NE(client.LastDownload().errorText, "");
}

}  // namespace
