// libcurl is loaded for transfers only: it goes with the last handle and comes back for the next.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "tests/net/test_server.h"

namespace {

using test_server::Listener;
using test_server::Url;

bool LibCurlLoaded() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

TEST(CurlRelease, LibraryLeavesWithTheLastHandleAndComesBackForTheNext) {
  ASSERT_FALSE(LibCurlLoaded());
  const WString target = test_server::ScratchFolder() + u"file.bin";
  std::string reason;
  {
    HttpClient downloader;
    {
      HttpClient client;
      ASSERT_TRUE(client.InitLibCurl());
      std::string text;
      EXPECT_EQ(client.Get(Url("/headers"), text, WString()), 200);
      EXPECT_NE(text.find("Host: " + test_server::HostAndPort(Listener::kHttps) + "\n"), std::string::npos) << text;
      // A download beside a GET handle: the library stays for both.
      ASSERT_TRUE(downloader.DownloadFile(nullptr, nullptr, Url("/file/5000").c_str(), "", target));
      EXPECT_TRUE(LibCurlLoaded());
    }
    // The downloader keeps its handle, and its connection, for its next download.
    EXPECT_TRUE(LibCurlLoaded());
    EXPECT_FALSE(downloader.DownloadFile(nullptr, nullptr, Url("/file/10", Listener::kRefused).c_str(),
                                         "", target));
    reason = downloader.LastDownload().errorText;
  }
  EXPECT_FALSE(LibCurlLoaded());
  // libcurl's reason for a failure is taken before the library goes.
  EXPECT_EQ(reason.rfind("Failed to connect to ", 0), 0u) << reason;
  EXPECT_NE(reason.find("(CURLE_COULDNT_CONNECT)"), std::string::npos) << reason;

  // Loaded again for the next client, and gone with it.
  {
    HttpClient downloader;
    ASSERT_TRUE(downloader.DownloadFile(nullptr, nullptr, Url("/file/7000").c_str(), "", target));
    EXPECT_EQ(test_server::ReadFile(target), test_server::Pattern(7000));
    EXPECT_TRUE(LibCurlLoaded());
  }
  EXPECT_FALSE(LibCurlLoaded());
}

TEST(CurlRelease, ErrorTextOutlivesTheLibrary) {
  ASSERT_FALSE(LibCurlLoaded());
  const char* text = curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST);
  EXPECT_FALSE(LibCurlLoaded());
  EXPECT_STREQ(text, "Couldn't resolve host name");
}

// Reports on several threads at once, each with a client of its own as the statistics client
// makes them: the library is loaded and unloaded under them many times, and every one succeeds.
TEST(CurlRelease, ThreadsLoadingAndUnloadingTogetherAllSucceed) {
  constexpr int kThreads = 4;
  constexpr int kRequests = 8;
  std::vector<int> succeeded(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &succeeded] {
      for (int i = 0; i < kRequests; ++i) {
        HttpClient client;
        std::string text;
        if (client.InitLibCurl() && client.Get(Url("/headers"), text, WString()) == 200 &&
            text.find("Connection: Keep-Alive\n") != std::string::npos)
          ++succeeded[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(succeeded[t], kRequests) << "thread " << t;
  EXPECT_FALSE(LibCurlLoaded());
}

}  // namespace
