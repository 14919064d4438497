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

// Manual Windows lists and the answers of configuration scripts: a script's answer is a list, and
// its first usable entry counts.
TEST(SystemProxy, ProxyLists) {
  struct Case {
    const char* list;
    const char* scheme;
    bool httpsProxies;  // whether the library can speak TLS to a proxy
    const char* proxy;
  } cases[] = {
      {"proxy.lan:8080", "https", true, "http://proxy.lan:8080"},
      {"http=web.lan:80;https=secure.lan:3128", "https", true, "http://secure.lan:3128"},
      {"http=web.lan:80;https=secure.lan:3128", "http", true, "http://web.lan:80"},
      {"http=web.lan:80", "https", true, ""},
      {"a.lan:1 ; b.lan:2", "https", true, "http://a.lan:1"},
      {"a.lan:1 b.lan:2", "https", true, "http://a.lan:1"},
      {"", "https", true, ""},
      {"PROXY a.lan:1; PROXY b.lan:2; DIRECT", "https", true, "http://a.lan:1"},
      {"proxy a.lan:1", "https", true, "http://a.lan:1"},
      {"HTTP a.lan:1", "https", true, "http://a.lan:1"},
      {"DIRECT", "https", true, ""},
      {"DIRECT; PROXY a.lan:1", "https", true, ""},
      {"SOCKS5 s.lan:1080; PROXY p.lan:3128", "https", true, "socks5h://s.lan:1080"},
      {"SOCKS s.lan:1080", "https", true, "socks5h://s.lan:1080"},
      {"HTTPS h.lan:443; PROXY p.lan:3128", "https", true, "https://h.lan:443"},
      {"HTTPS h.lan:443; PROXY p.lan:3128", "https", false, "http://p.lan:3128"},
      {"HTTPS h.lan:443; DIRECT", "https", false, ""},
      {"QUIC q.lan:443; SOCKS4 s.lan:1080; PROXY p.lan:3128", "https", true, "http://p.lan:3128"},
      {"QUIC q.lan:443", "https", true, ""},
      {" ; ;PROXY  p.lan:3128 ;", "https", true, "http://p.lan:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + (c.httpsProxies ? "" : " (no TLS to proxies)"));
    EXPECT_EQ(ProxyFromList(c.list, c.scheme, c.httpsProxies), c.proxy);
  }
}

// The variables as libcurl reads them: no_proxy names hosts and domains whatever the port, IP
// addresses with or without a CIDR block, and, with a port, that host on that port only.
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
      {"no scheme", "p.lan:1", "", "", ""},
      // Names and domains.
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "example.com", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", ".example.com", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "*.example.com", ""},
      {"https://CDN.Example.com./a.zip", "p.lan:1", "", "cdn.example.com.", ""},
      {"https://badexample.com/a.zip", "p.lan:1", "", "example.com", "http://p.lan:1"},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "other.org, example.com", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "other.org example.com", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "*", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "other.org,*", ""},
      {"https://cdn.example.com/a.zip", "p.lan:1", "", "10.*", "http://p.lan:1"},
      {"https://user:pw@cdn.example.com:8443/a", "p.lan:1", "", "cdn.example.com", ""},
      // Ports: the address's port does not matter; an entry's port does.
      {"https://cdn.example.com:8443/a", "p.lan:1", "", "example.com", ""},
      {"https://cdn.example.com:8443/a", "p.lan:1", "", "cdn.example.com:8443", ""},
      {"https://cdn.example.com/a", "p.lan:1", "", "cdn.example.com:443", ""},
      {"https://cdn.example.com/a", "p.lan:1", "", "cdn.example.com:8443", "http://p.lan:1"},
      {"https://10.1.2.3:8443/a", "p.lan:1", "", "10.1.2.3:8443", ""},
      {"https://10.1.2.3:9000/a", "p.lan:1", "", "10.1.2.3:8443", "http://p.lan:1"},
      {"https://[::1]:8443/a", "p.lan:1", "", "[::1]:8443", ""},
      {"https://[::1]:9000/a", "p.lan:1", "", "[::1]:8443", "http://p.lan:1"},
      // Addresses and CIDR blocks.
      {"https://[::1]:8443/a", "p.lan:1", "", "::1", ""},
      {"https://10.1.2.3/a", "p.lan:1", "", "10.1.2.3", ""},
      {"https://10.1.2.3/a", "p.lan:1", "", "10.0.0.0/8", ""},
      {"https://11.1.2.3/a", "p.lan:1", "", "10.0.0.0/8", "http://p.lan:1"},
      {"https://10.1.2.3./a", "p.lan:1", "", "10.1.2.3.", ""},  // trailing dots change nothing
      {"https://192.168.200.7/a", "p.lan:1", "", "172.16.0.0/12,192.168.0.0/16", ""},
      {"https://192.169.0.7/a", "p.lan:1", "", "192.168.0.0/16", "http://p.lan:1"},
      {"https://10.1.2.3/a", "p.lan:1", "", "10.1.2.0/33", "http://p.lan:1"},
      {"https://[fd00::5]/a", "p.lan:1", "", "fd00::/8", ""},
      {"https://[fe80::5]/a", "p.lan:1", "", "fd00::/8", "http://p.lan:1"},
      {"https://[::ffff:10.1.2.3]/a", "p.lan:1", "", "::ffff:10.0.0.0/104", ""},
      {"https://10.1.2.3/a", "p.lan:1", "", "10.1.2", "http://p.lan:1"},
      {"https://host10.lan/a", "p.lan:1", "", "10.0.0.0/8", "http://p.lan:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " / " + c.noProxy);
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

// Through a proxy the proxy resolves names: a fallback attempt asks no name server and hands the
// name itself to the proxy.
TEST_F(ProxyTest, FallbackAttemptLeavesNamesToTheProxy) {
  const std::string proxy = "127.0.0.1:" + test_server::HostAndPort(Listener::kProxy).substr(10);
  const size_t queries = test_server::NameServerQueries().size();
  SetUserProxy(proxy, std::string());
  HttpClient client;
  // The test proxy tunnels to localhost and 127.0.0.1 only, so the transfer itself fails.
  EXPECT_FALSE(client.DownloadFile(nullptr, nullptr, test_server::TestHostUrl("/file/1000").c_str(),
                                   test_server::NameServer(), target));
  SetUserProxy(std::string(), std::string());
  EXPECT_FALSE(client.LastDownload().nameServersUsed);
  EXPECT_EQ(client.LastDownload().nameServerNote, "not asked: the proxy resolves names");
  EXPECT_EQ(test_server::ProxiedTargets().back(),
            "pkg.qh.test:" + test_server::HostAndPort(Listener::kHttps).substr(10));
  EXPECT_EQ(test_server::NameServerQueries().size(), queries);
}

}  // namespace
