#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "sys/open_file.h"
#include "test_server.h"

namespace {

using test_server::Listener;
using test_server::Url;

// The -1 values tell a receiver that was never called from one that was told zero.
struct Progress {
  int calls = 0;
  int64_t lastTotal = -1;
  int64_t lastReceived = -1;
  bool keepGoing = true;
};

// `context` must point to a Progress, as the cast is unchecked. Returning false asks the client to
// abort.
bool Receive(void* context, int64_t total, int64_t received, double) {
  auto* progress = static_cast<Progress*>(context);
  ++progress->calls;
  progress->lastTotal = total;
  progress->lastReceived = received;
  return progress->keepGoing;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { target = test_server::ScratchFolder() + u"package.zip"; }

  bool Download(const std::string& url, const std::string& nameServers = std::string()) {
    return client.DownloadFile(&progress, &Receive, url.c_str(), nameServers, target);
  }
  bool TargetExists() {
    bool exists = false;
    // Only the flag matters here, so an empty file counts as existing.
    test_server::ReadFile(target, &exists);
    return exists;
  }

  HttpClient client;
  Progress progress;
  WString target;
};

TEST_F(DownloadTest, StoresTheFileAndReportsProgress) {
  ASSERT_TRUE(Download(Url("/file/300000")));
  EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(300000));
  EXPECT_GT(progress.calls, 0);
  EXPECT_EQ(progress.lastTotal, 300000);
  EXPECT_EQ(progress.lastReceived, 300000);
}

TEST_F(DownloadTest, OutcomeByServerAnswer) {
  const std::string httpFile = Url("/file/2000", Listener::kHttp);
  struct Case {
    std::string url;
    bool stored;
  } cases[] = {
      {Url("/file/2000?nolength"), true},
      {Url("/redirect/301?to=/file/2000"), true},
      {Url("/redirect/302?to=" + Url("/file/2000")), true},
      {Url("/status/404"), false},
      {Url("/status/500"), false},
      {Url("/loop"), false},
      {Url("/drop"), false},
      {Url("/redirect/302?to=" + httpFile), false},  // downloads stay on HTTPS
      {Url("/file/2000", Listener::kWrongHost), false},
      {Url("/file/2000", Listener::kUntrusted), false},
  };
  // The cases share one target and run in order. The last success leaves 2000 bytes behind, so the
  // 404 case that follows must also remove an old file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Download(c.url), c.stored);
    if (c.stored)
      EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(2000));
    else
      EXPECT_FALSE(TargetExists());
  }
}

// One client's downloads from one server go over one connection while it stays open (the package
// after its signature, an attempt after another). An attempt through a fallback name server
// connects on its own and leaves nothing to the next; a connection that broke is made again; a
// redirect to another host connects there.
TEST_F(DownloadTest, DownloadsFromOneServerShareItsConnection) {
  const std::string tag = "?run=" + test_server::UniqueTag();
  const std::string byAddress =
      "https://127.0.0.1:" + test_server::HostAndPort(Listener::kHttps).substr(10) + "/file/9000" + tag;
  struct Step {
    std::string url;         // empty: only the request below is looked at (a redirect's)
    std::string nameServer;
    bool stored;
    std::string request;     // the request whose connection is looked at
    int connection;          // the connection it came over, by order of appearance; -1: a new one
  } steps[] = {
      {Url("/file/3000" + tag), "", true, "/file/3000" + tag, -1},
      {Url("/file/4000" + tag), "", true, "/file/4000" + tag, 0},
      {Url("/file/5000" + tag), test_server::NameServer(), true, "/file/5000" + tag, -1},
      {Url("/file/6000" + tag), "", true, "/file/6000" + tag, 0},
      {Url("/drop" + tag), "", false, "/drop" + tag, 0},
      {Url("/file/7000" + tag), "", true, "/file/7000" + tag, -1},
      {Url("/redirect/302?to=" + byAddress), "", true, "/redirect/302?to=" + byAddress, 2},
      {"", "", true, "/file/9000" + tag, -1},
  };
  std::vector<std::string> seen;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.request + " " + step.nameServer);
    if (!step.url.empty()) {
      EXPECT_EQ(Download(step.url, step.nameServer), step.stored) << client.LastDownload().errorText;
    }
    const std::vector<std::string> carried = test_server::Connections(step.request);
    ASSERT_EQ(carried.size(), 1u);
    const auto known = std::find(seen.begin(), seen.end(), carried[0]);
    if (step.connection < 0) {
      EXPECT_EQ(known, seen.end());
      seen.push_back(carried[0]);
    } else {
      EXPECT_EQ(known - seen.begin(), step.connection);
    }
  }
}

// An address given as an IP literal is checked against the certificate's IP entries, like a name
// against its DNS entries: the test server's certificate names 127.0.0.1, the wrong-host one
// does not, and the untrusted one is refused by its authority.
TEST_F(DownloadTest, IpAddressIsCheckedAgainstTheCertificate) {
  auto byAddress = [](Listener listener, const std::string& path) {
    return "https://127.0.0.1:" + test_server::HostAndPort(listener).substr(10) + path;
  };
  struct Case {
    std::string url;
    bool stored;
  } cases[] = {
      {byAddress(Listener::kHttps, "/file/2000"), true},
      {byAddress(Listener::kHttps, "/redirect/302?to=/file/2000"), true},
      {byAddress(Listener::kWrongHost, "/file/2000"), false},
      {byAddress(Listener::kUntrusted, "/file/2000"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Download(c.url), c.stored) << client.LastDownload().errorText;
    EXPECT_EQ(TargetExists(), c.stored);
    if (!c.stored) {
      EXPECT_NE(client.LastDownload().errorText.find("(CURLE_PEER_FAILED_VERIFICATION)"),
                std::string::npos) << client.LastDownload().errorText;
    }
  }
}

// A TLS failure is named in the outcome: libcurl's code and the TLS library's own reason, which
// for a certificate of another host names the host that was asked for, and for a handshake the
// server ends names the status (Schannel's SEC_E_... under Wine), never a bare "Error".
TEST_F(DownloadTest, TlsFailureIsNamed) {
  struct Case {
    Listener listener;
    const char* code;
    const char* detail;  // in the reason, besides the code
  } cases[] = {
      {Listener::kWrongHost, "CURLE_PEER_FAILED_VERIFICATION", "localhost"},
      {Listener::kUntrusted, "CURLE_PEER_FAILED_VERIFICATION", ""},
      {Listener::kNoCipher, "CURLE_SSL_CONNECT_ERROR", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Download(Url("/file/2000", c.listener)));
    const std::string& reason = client.LastDownload().errorText;
    SCOPED_TRACE(reason);
    const std::string code = " (" + std::string(c.code) + ")";
    ASSERT_GT(reason.size(), code.size() + 10);
    EXPECT_EQ(reason.substr(reason.size() - code.size()), code);
    EXPECT_NE(reason.find(c.detail), std::string::npos);
    EXPECT_EQ(reason.find(": Error"), std::string::npos);
    EXPECT_EQ(reason.find("Error ("), std::string::npos);
  }
}

TEST_F(DownloadTest, MissingUrlFailsAndClearsAnOldFile) {
  // The cast gives both list elements one type, without which the loop's list could not be
  // deduced.
  for (const char* url : {static_cast<const char*>(nullptr), ""}) {
    // Made anew for each URL, so its absence afterwards shows that the failing call removed it.
    std::FILE* old = OpenFile(target, "wb");
    ASSERT_NE(old, nullptr);
    std::fclose(old);
    EXPECT_FALSE(client.DownloadFile(&progress, &Receive, url, std::string(), target));
    EXPECT_FALSE(TargetExists());
  }
}

TEST_F(DownloadTest, CreatesTheTargetFolders) {
  // Mixes backslashes and slashes, so the folders must be found with either separator.
  target = test_server::ScratchFolder() + u"one\\two/three\\package.zip";
  ASSERT_TRUE(Download(Url("/file/1000")));
  EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(1000));
}

// A host only the test server's name server knows: the system cannot resolve it, the attempt
// with that name server reaches the server by its address and still checks the certificate
// against the name.
TEST_F(DownloadTest, FallbackNameServerResolvesTheHost) {
  const std::string url = test_server::TestHostUrl("/file/1000?run=" + test_server::UniqueTag());
  // Without a name server the same URL must fail; otherwise the success below would not show that
  // the fallback did the work.
  EXPECT_FALSE(Download(url));
  EXPECT_FALSE(TargetExists());

  ASSERT_TRUE(Download(url, test_server::NameServer()));
  EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(1000));
  const DownloadOutcome& outcome = client.LastDownload();
  EXPECT_TRUE(outcome.nameServersUsed);
  EXPECT_EQ(outcome.nameServer, test_server::NameServer());
  EXPECT_EQ(outcome.nameServerNote, "pkg.qh.test -> 127.0.0.1, ::1");
  // Both address families must have been asked for, in whichever order the queries arrived.
  const std::vector<std::string> queries = test_server::NameServerQueries();
  for (const char* query : {"pkg.qh.test A", "pkg.qh.test AAAA"})
    EXPECT_NE(std::find(queries.begin(), queries.end(), query), queries.end()) << query;

  // The name resolves, but the server's certificate does not name it.
  const std::string wrongHost = "https://pkg.qh.test:" +
                                test_server::HostAndPort(Listener::kWrongHost).substr(10) + "/file/1000";
  // The name server was used and yet nothing is stored, which puts the failure after name
  // resolution. Both outcome checks read the latest attempt, so they must follow this call
  // directly.
  EXPECT_FALSE(Download(wrongHost, test_server::NameServer()));
  EXPECT_TRUE(client.LastDownload().nameServersUsed);
  EXPECT_FALSE(TargetExists());
}

// A name server that never answers, one that cannot be reached, and a name no name server is
// asked about: the system's resolver serves the attempt, after the query's time limit at most.
TEST_F(DownloadTest, NameServerWithoutAnswerLeavesTheSystemResolver) {
  // An empty `note` means the exact wording is not compared. In the second case, substr(10) leaves
  // the port by cutting a host part of ten characters, the length of "localhost:".
  struct Case {
    std::string url;
    std::string server;
    bool stored;
    std::string note;
  } cases[] = {
      {test_server::TestHostUrl("/file/1000"), test_server::NameServer(true), false,
       "pkg.qh.test: no answer; the system's resolver served it"},
      {test_server::TestHostUrl("/file/1000"), "127.0.0.1:" + test_server::HostAndPort(Listener::kRefused).substr(10),
       false, ""},
      {Url("/file/1000"), test_server::NameServer(), true,
       "localhost: a loopback name; the system's resolver served it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " through " + c.server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(c.url, c.server), c.stored);
    // Bounds the whole attempt, both the wait for the name server and the system resolver's turn
    // after it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    // Stays false although a server was passed in: it tells whether the name server's answer was
    // used, not whether one was given.
    EXPECT_FALSE(client.LastDownload().nameServersUsed);
    if (!c.note.empty()) {
      EXPECT_EQ(client.LastDownload().nameServerNote, c.note);
    }
    // Holds for each case, including the one whose exact note is left open.
    EXPECT_NE(client.LastDownload().nameServerNote.find("the system's resolver"), std::string::npos);
    EXPECT_EQ(TargetExists(), c.stored);
  }
}

TEST_F(DownloadTest, ReceiverCanAbort) {
  // Receive then answers false on its first call, so the transfer is refused at the first report.
  progress.keepGoing = false;
  EXPECT_FALSE(Download(Url("/file/300000")));
  EXPECT_FALSE(TargetExists());
}

TEST_F(DownloadTest, StalledTransferFailsAfterTheBound) {
  client.SetStallSeconds(2);
  EXPECT_FALSE(Download(Url("/stall")));
  EXPECT_FALSE(TargetExists());
  EXPECT_EQ(progress.lastReceived, 1000);
  EXPECT_EQ(client.LastDownload().errorText, "stalled: no byte for 2 s");
}

// A trickle (a byte every 200 ms: never a stall) fails once it has stayed under 1 KB/s for the
// bound, and says so; a slow transfer above the limit that lasts longer than the bound completes.
TEST_F(DownloadTest, TrickleFailsAfterTheLowSpeedBound) {
  client.SetLowSpeedSeconds(2);
  struct Case {
    std::string path;
    size_t size;
    bool stored;
  } cases[] = {
      {"/file/100000?drip=200&run=" + test_server::UniqueTag(), 100000, false},
      {"/file/120000?rate=40000&run=" + test_server::UniqueTag(), 120000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Download(Url(c.path)), c.stored);
    const DownloadOutcome& outcome = client.LastDownload();
    EXPECT_EQ(TargetExists(), c.stored);
    if (c.stored) {
      EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(c.size));
      EXPECT_GT(outcome.seconds, 2.0);
      continue;
    }
    EXPECT_EQ(outcome.status, 200);
    EXPECT_GT(outcome.bytesReceived, 0);
    EXPECT_LT(outcome.bytesReceived, 100);  // the drip would take 20000 s
    EXPECT_NE(outcome.errorText.find("Less than 1024 bytes/sec"), std::string::npos) << outcome.errorText;
    EXPECT_NE(outcome.errorText.find("(CURLE_OPERATION_TIMEDOUT)"), std::string::npos) << outcome.errorText;
  }
}

// Authorities handed over as PEM text (how a build with QH_CA_FILE trusts its own servers) work
// like a CA file: the test CA lets the download through, another authority does not, and no
// setting turns verification off.
TEST_F(DownloadTest, AuthoritiesFromMemory) {
  // Drops the six characters of "ca.pem" and keeps the folder with its separator, so the CA file's
  // name must have that length.
  const std::string caFolder = test_server::CaFile().substr(0, test_server::CaFile().size() - 6);
  const std::string testCa = test_server::ReadFile(Utf8ToUtf16(test_server::CaFile()));
  const std::string otherCa = test_server::ReadFile(Utf8ToUtf16(caFolder + "other-ca.pem"));
  // Guards the refusals below: if the other authority's file could not be read, a failed download
  // would prove nothing about trust.
  ASSERT_NE(testCa.find("BEGIN CERTIFICATE"), std::string::npos);
  ASSERT_NE(otherCa.find("BEGIN CERTIFICATE"), std::string::npos);
  // Cleared so that the PEM text alone decides which servers are accepted.
  HttpClient::SetCaFile(std::string());
  HttpClient::SetCaPem(testCa);
  EXPECT_TRUE(Download(Url("/file/1000")));
  EXPECT_FALSE(Download(Url("/file/1000", Listener::kUntrusted)));
  EXPECT_FALSE(Download(Url("/file/1000", Listener::kWrongHost)));
  HttpClient::SetCaPem(otherCa);
  // The same URL succeeded above, so only the change of authority can explain the refusal.
  EXPECT_FALSE(Download(Url("/file/1000")));
  // These settings are static and outlive this test's client, so later tests depend on the
  // restore. The ASSERT checks all stand before the first change, and the EXPECT checks after it
  // do not leave the test, so a failed check cannot skip these lines.
  HttpClient::SetCaPem(std::string());
  HttpClient::SetCaFile(test_server::CaFile());
}

}  // namespace
