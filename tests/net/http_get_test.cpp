/*
 * Pins the two results of HttpClient::Get, the returned number and the string it fills, by running
 * it against the test server. The number is the HTTP status once a server has answered, and 0 when
 * the URL is empty or the server fails verification. The fixture gives each test a fresh client
 * that has already passed InitLibCurl, which Get needs first; one test stays outside the fixture
 * to show the result without that call.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"
#include "test_server.h"

namespace {

using test_server::HostAndPort;
using test_server::Listener;
using test_server::Url;

class HttpGetTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on an uninitialised
  // client.
  void SetUp() override { ASSERT_TRUE(client.InitLibCurl()); }
  HttpClient client;
  // Shared by successive Gets in a test, so an exact match also proves the previous answer was
  // replaced, not appended to.
  std::string text;
};

TEST_F(HttpGetTest, EmptyUrlSendsNothingAndLeavesTheOutput) {
  text = "untouched";
  EXPECT_EQ(client.Get("", text, WString()), 0);
  EXPECT_EQ(text, "untouched");
}

TEST(HttpGetWithoutInit, ReportsTheMissingInitialisation) {
  HttpClient client;
  std::string text;
  EXPECT_EQ(client.Get(Url("/file/10"), text, WString()), 48);
  EXPECT_EQ(text, "InitLibCurl is not invoked");
}

TEST_F(HttpGetTest, SendsTheFixedHeaderList) {
  ASSERT_EQ(client.Get(Url("/headers"), text, WString()), 200);
  // The closing newline pins the end of the value: a longer Accept list would not match.
  EXPECT_NE(text.find("Accept: */*\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Accept-Language: zh-CN\n"), std::string::npos) << text;
  EXPECT_NE(text.find("User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 "
                      "(KHTML, like Gecko) Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 "
                      "QQBrowser/10.8.4518.400\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Host: " + HostAndPort(Listener::kHttps) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Connection: Keep-Alive\n"), std::string::npos) << text;
}

// A URL without "http://" or "https://" goes out as http; one that has either anywhere, even only
// in its query, goes out unchanged (libcurl then takes http for a bare host too). Either way the
// server hears the real host.
TEST_F(HttpGetTest, UrlWithoutSchemeIsRequestedOverHttp) {
  const std::string hostPort = HostAndPort(Listener::kHttp);
  for (const std::string& url : {hostPort + "/headers", hostPort + "/headers?next=https://x/y"}) {
    SCOPED_TRACE(url);
    ASSERT_EQ(client.Get(url, text, WString()), 200) << text;
    EXPECT_NE(text.find("Host: " + hostPort + "\n"), std::string::npos) << text;
  }
}

TEST_F(HttpGetTest, ErrorStatusIsAnAnswerWithItsPage) {
  for (int status : {404, 500}) {
    EXPECT_EQ(client.Get(Url("/status/" + std::to_string(status)), text, WString()), status);
    EXPECT_EQ(text, "error " + std::to_string(status));
  }
}

TEST_F(HttpGetTest, BodyComesBackAsWellFormedUtf8) {
  // The server's /body/nul is "abc", a NUL and "def", so the text ends at the NUL. EF BF BD is
  // U+FFFD, put where bytes are not valid UTF-8.
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/body/nul", "abc"},
      {"/body/badutf8", "ok\xEF\xBF\xBDok\xEF\xBF\xBD"},
      // Arrives in two blocks split inside a character.
      {"/body/split", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.Get(Url(c.path), text, WString()), 200);
    EXPECT_EQ(text, c.expected) << c.path;
  }
}

TEST_F(HttpGetTest, MirrorFileGetsTheRawBodyInNewFolders) {
  WString mirror = test_server::ScratchFolder() + u"a\\b/mirror.bin";
  ASSERT_EQ(client.Get(Url("/body/nul"), text, mirror), 200);
  // The explicit length 7 keeps the bytes after the NUL, where a plain literal would compare only
  // "abc".
  EXPECT_EQ(test_server::ReadFile(mirror), std::string("abc\0def", 7));
  // The next GET starts the mirror over.
  ASSERT_EQ(client.Get(Url("/file/3"), text, mirror), 200);
  // Three bytes after seven: leftovers or appending would show.
  EXPECT_EQ(test_server::ReadFile(mirror), test_server::Pattern(3));
}

TEST_F(HttpGetTest, FollowsRedirectsUpToTheLimit) {
  EXPECT_EQ(client.Get(Url("/redirect/302?to=/body/nul"), text, WString()), 200);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(client.Get(Url("/loop"), text, WString()), 302);
  EXPECT_FALSE(text.empty());
}

TEST_F(HttpGetTest, RefusesServersThatFailVerification) {
  for (Listener listener : {Listener::kWrongHost, Listener::kUntrusted}) {
    // Otherwise the first listener's message would satisfy the check for the second.
    text.clear();
    EXPECT_EQ(client.Get(Url("/file/10", listener), text, WString()), 0);
    EXPECT_FALSE(text.empty());
  }
}

}  // namespace
