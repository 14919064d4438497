// Linked only into InstallPageTest, the installer as the GUI tests run it: its statistics reports
// go to the test server named by QH_TEST_STATS_URL ("https://localhost:PORT/PREFIX"), whose
// certificate is checked against QH_TEST_CA_FILE, and it installs the package QH_TEST_PACKAGE_URL
// names, from a server checked against the same file. With QH_TEST_PAUSE_AT naming a phase of the
// installation ("downloaded", "unpacking", "swapping", "records"), it stops there for good after
// writing the file QH_TEST_PAUSE_FILE, so that a test can kill it at a known point. With
// QH_TEST_NO_FLUSH set it forces nothing to disk (sys/disk_flush.h), to show what the power-cut
// test finds without the flush. The shipped program has none of this.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/install_phase_hook.h"
#include "sys/disk_flush.h"
#include "wizard/installer_settings.h"
#include "wizard/statistics_server.h"

namespace {

void PauseAtPhase(const char* phase) {
  const char* wanted = std::getenv("QH_TEST_PAUSE_AT");
  if (!wanted || std::strcmp(wanted, phase) != 0) return;
  if (const char* marker = std::getenv("QH_TEST_PAUSE_FILE")) {
    if (std::FILE* file = std::fopen(marker, "w")) {
      std::fputs(phase, file);
      std::fclose(file);
    }
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

struct TestHooks {
  TestHooks() {
    const char* url = std::getenv("QH_TEST_STATS_URL");
    const char* ca = std::getenv("QH_TEST_CA_FILE");
    if (url && *url) SetStatisticsServer(url, ca ? ca : "");
    const char* package = std::getenv("QH_TEST_PACKAGE_URL");
    if (package && *package) SetInstallPackageUrl(package);
    if (std::getenv("QH_TEST_PAUSE_AT")) SetInstallPhaseHook(&PauseAtPhase);
    if (std::getenv("QH_TEST_NO_FLUSH")) SetDiskFlushing(false);
  }
} hooks;

}  // namespace
