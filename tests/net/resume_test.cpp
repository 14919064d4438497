#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "test_server.h"

namespace {

using test_server::Url;

constexpr int64_t kSize = 300000;
constexpr int64_t kDrop = kSize / 2;

struct Progress {
  int64_t lastTotal = -1;
  int64_t lastReceived = -1;
};

bool Receive(void* context, int64_t total, int64_t received, double) {
  auto* progress = static_cast<Progress*>(context);
  progress->lastTotal = total;
  progress->lastReceived = received;
  return true;
}

class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override { target = test_server::ScratchFolder() + u"package.zip"; }

  bool Download(HttpClient& client, const std::string& path) {
    return client.DownloadFile(&progress, &Receive, Url(path).c_str(), std::string(), target);
  }
  bool Exists(const WString& path) {
    bool exists = false;
    test_server::ReadFile(path, &exists);
    return exists;
  }

  Progress progress;
  WString target;
};

// A transfer the server drops at half the body, then a second attempt with the same client: what
// the second attempt asks for and what the server sends in all depend on what the server offers.
TEST_F(ResumeTest, SecondAttemptAfterADrop) {
  struct Case {
    const char* name;
    const char* options;  // server options beside the drop
    bool resumed;         // the second attempt fetched only the rest
    const char* ifRange;  // the If-Range the second request carried ("-" for none)
  } cases[] = {
      {"etag and date", "", true, "\"file-300000\""},
      {"date only", "&validator=modified", true, "Tue, 01 Dec 2026 08:00:00 GMT"},
      {"chunked", "&nolength", true, "\"file-300000\""},
      {"ranges ignored", "&ranges=ignore", false, "\"file-300000\""},
      {"file changed", "&validator=changing", false, "\"file-300000-1\""},
      {"no validator", "&validator=none", false, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/file/300000?drop=150000" + std::string(c.options) +
                             "&run=" + test_server::UniqueTag();
    HttpClient client;
    EXPECT_FALSE(Download(client, path));
    EXPECT_FALSE(Exists(target));  // the first attempt leaves nothing at the target
    EXPECT_EQ(client.LastDownload().bytesReceived, kDrop);

    ASSERT_TRUE(Download(client, path));
    EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(kSize));
    EXPECT_FALSE(Exists(target + u".partial"));
    EXPECT_EQ(client.LastDownload().resumedFrom, c.resumed ? kDrop : 0);
    EXPECT_EQ(test_server::Sent(path), c.resumed ? kSize : kDrop + kSize);
    // Progress describes the whole file, the kept part included.
    EXPECT_EQ(progress.lastTotal, c.options == std::string("&nolength") ? 0 : kSize);
    EXPECT_EQ(progress.lastReceived, kSize);

    const std::vector<std::string> ranges = test_server::RangeHeaders(path);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "- -");
    const bool asked = std::string(c.ifRange) != "-";
    EXPECT_EQ(ranges[1], asked ? "bytes=150000- " + std::string(c.ifRange) : "- -");
  }
}

// Answers that must never put two versions, or a part, together as the file: each attempt ends
// with the right whole file or with nothing stored, and with the kept part intact or gone; an
// attempt after the faulty ones gets the whole file.
TEST_F(ResumeTest, FaultyAnswersNeverSpliceOrTruncate) {
  constexpr int64_t kNone = -1;
  struct Attempt {
    bool stored;
    int64_t target;  // bytes of the file at the target (its start), kNone: no file
    int64_t kept;    // bytes of the kept part, kNone: nothing kept
  };
  const Attempt kCut = {false, kNone, kDrop};      // a transfer broken at half the file
  const Attempt kRefused = {false, kNone, kNone};  // an answer that continues nothing
  struct Case {
    const char* name;
    const char* answers;  // the server's answer to each attempt (scripted, see the test server)
    std::vector<Attempt> attempts;
  } cases[] = {
      // The whole file, empty: stored as it is; the size rules of the caller judge it.
      {"empty 200 to a ranged request", "drop,empty200", {kCut, {true, 0, kNone}}},
      {"206 of another version", "drop,etag206", {kCut, kRefused}},
      {"206 from the wrong byte", "drop,start206", {kCut, kRefused}},
      {"206 of another total size", "drop,total206", {kCut, kRefused}},
      {"206 to a request without Range", "unsolicited206", {kRefused}},
      {"503 keeps the part for the next 206", "drop,503", {kCut, {false, kNone, kDrop}}},
      {"206 shorter than its Content-Range", "drop,short206", {kCut, kRefused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/file/300000?answers=" + std::string(c.answers) +
                             "&run=" + test_server::UniqueTag();
    HttpClient client;
    for (size_t i = 0; i < c.attempts.size(); ++i) {
      SCOPED_TRACE("attempt " + std::to_string(i + 1));
      const Attempt& a = c.attempts[i];
      EXPECT_EQ(Download(client, path), a.stored);
      bool exists = false;
      const std::string stored = test_server::ReadFile(target, &exists);
      EXPECT_EQ(exists, a.target != kNone);
      if (a.target != kNone) {
        EXPECT_EQ(stored, test_server::Pattern(a.target));
      }
      const std::string kept = test_server::ReadFile(target + u".partial", &exists);
      EXPECT_EQ(exists, a.kept != kNone);
      if (a.kept != kNone) {
        EXPECT_EQ(kept, test_server::Pattern(a.kept));
      }
    }
    // Past the script the server answers rightly: the rest of a kept part, else the whole file.
    const bool resumes = c.attempts.back().kept != kNone;
    ASSERT_TRUE(Download(client, path));
    EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(kSize));
    EXPECT_EQ(client.LastDownload().resumedFrom, resumes ? kDrop : 0);
    const std::vector<std::string> ranges = test_server::RangeHeaders(path);
    ASSERT_EQ(ranges.size(), c.attempts.size() + 1);
    EXPECT_EQ(ranges.back(), resumes ? "bytes=150000- \"file-300000\"" : "- -");
  }
}

// The kept part belongs to one address and one target: another download starts from nothing
// and removes it; so does the end of the client.
TEST_F(ResumeTest, KeptPartOnlyForTheSameDownload) {
  const std::string dropped = "/file/300000?drop=150000&run=" + test_server::UniqueTag();
  {
    HttpClient client;
    EXPECT_FALSE(Download(client, dropped));
    EXPECT_TRUE(Exists(target + u".partial"));
    const std::string other = "/file/2000?run=" + test_server::UniqueTag();
    ASSERT_TRUE(Download(client, other));
    EXPECT_EQ(client.LastDownload().resumedFrom, 0);
    EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(2000));
    EXPECT_FALSE(Exists(target + u".partial"));
    EXPECT_EQ(test_server::RangeHeaders(other), std::vector<std::string>{"- -"});
  }
  {
    HttpClient client;
    EXPECT_FALSE(Download(client, "/file/300000?drop=150000&run=" + test_server::UniqueTag()));
    EXPECT_TRUE(Exists(target + u".partial"));
  }
  EXPECT_FALSE(Exists(target + u".partial"));
}

}  // namespace
