// The installation as the wizard runs it: the job on this thread, what it hands the window posted
// to a UI thread of the test's own, the package from the test HTTPS server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "base/framework_thread.h"
#include "base/thread_manager.h"
#include "engine/shortcuts.h"
#include "sys/file_system.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/raw_zip.h"
#include "tests/engine/test_platform.h"
#include "tests/net/test_server.h"
#include "wizard/install_job.h"
#include "wizard/installer_settings.h"
#include "wizard/statistics_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The UI thread: registered under its identifier, as the program's is.
class UiThread : public nbase::FrameworkThread {
 public:
  UiThread() : FrameworkThread("test ui") { Start(); }
  ~UiThread() override { Stop(); }

 protected:
  void Init() override { nbase::ThreadManager::RegisterThread(nbase::kThreadUi, loop()); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(nbase::kThreadUi); }
};

// What reaches the window, in order.
class RecordingView : public InstallView {
 public:
  void ShowProgress(double percent) override {
    std::lock_guard<std::mutex> guard(lock);
    bar.push_back(percent);
  }
  void ShowInstallFinished() override { End("finished"); }
  void ShowInstallFailure(InstallResult result) override {
    End("failed " + std::to_string(static_cast<int>(result)));
  }
  // The run's end as shown, once it is; "" when none came in time.
  std::string WaitForEnd() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, 30s, [this] { return !end.empty(); });
    return end;
  }
  std::vector<double> Bar() {
    std::lock_guard<std::mutex> guard(lock);
    return bar;
  }

 private:
  void End(const std::string& how) {
    std::lock_guard<std::mutex> guard(lock);
    end = how;
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<double> bar;
  std::string end;
};

std::string Bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A server that drops the transfer halfway and then ignores the range sends the package again
// from its first byte. The bar stays where the first attempt left it until the second passes it:
// it never goes back, and it ends at 97 with the finish page.
TEST(InstallJobTest, BarNeverGoesBackWhenTheTransferStartsAgain) {
  ScratchFolder scratch;
  IsolatedUserFolders folders{scratch.path};
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  fs::create_directories(fs::path(GetUserDesktopFolder()));
  InstallContext context;
  context.installDir = scratch.path + u"安装 dir" + sep;
  context.osBits = 64;
  context.appId = "pdf";
  context.deviceId = "0123456789abcdef0123456789abcdef";

  // Paced, so that the first attempt reports well into the download band before it drops.
  const std::string package = RawZip({{"文档/说明.txt", "青禾 readme\n", true},
                                      {"data.bin", Bytes(300000, 7)},
                                      {"tail.txt", std::string(20000, 't'), true}});
  const std::string name = "job-restart-" + test_server::UniqueTag() + ".zip";
  const WString served = test_server::PackagesFolder() + Utf8ToUtf16(name);
  ASSERT_TRUE(WriteWholeFile(served, package));
  const std::string target = "/package/" + name + "?rate=300000&drop=" +
                             std::to_string(package.size() * 2 / 3) + "&ranges=ignore";
  InstallSettings settings = InstallerSettings();
  settings.packageUrl = test_server::Url(target);
  settings.runNoteFile = scratch.path + u"run-note";
  settings.launchProduct = false;
  SetStatisticsServer(test_server::Url("/job-" + test_server::UniqueTag()), test_server::CaFile());

  UiThread ui;
  RecordingView view;
  auto viewAlive = std::make_shared<const bool>(true);
  InstallJob job(view, viewAlive, context, std::make_shared<WizardRunState>(), nullptr, settings);
  job.Run();
  EXPECT_EQ(view.WaitForEnd(), "finished");
  DeleteFilePath(served);
  // The transfer did start again: the server sent more than the package.
  ASSERT_GT(test_server::Sent(target), static_cast<long long>(package.size()) * 5 / 4);

  const std::vector<double> bar = view.Bar();
  ASSERT_FALSE(bar.empty());
  for (size_t i = 1; i < bar.size(); ++i)
    ASSERT_GE(bar[i], bar[i - 1]) << "the bar went back from " << bar[i - 1] << " at " << i;
  // The first attempt took the bar well into the download's band before the drop.
  EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](double v) { return v >= 25 && v < 50; }));
  EXPECT_EQ(bar.back(), 97);
  EXPECT_EQ(ReadWholeFile(context.installDir + u"tail.txt"), std::string(20000, 't'));
}

}  // namespace
