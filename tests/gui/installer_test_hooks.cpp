// Linked only into InstallPageTest, the installer as the GUI tests run it: its statistics reports
// go to the test server named by QH_TEST_STATS_URL ("https://localhost:PORT/PREFIX"), whose
// certificate is checked against QH_TEST_CA_FILE, and it installs the package QH_TEST_PACKAGE_URL
// names, from a server checked against the same file. The shipped program has no such hook.
#include <cstdlib>

#include "wizard/install_job.h"
#include "wizard/statistics_server.h"

namespace {

struct TestHooks {
  TestHooks() {
    const char* url = std::getenv("QH_TEST_STATS_URL");
    const char* ca = std::getenv("QH_TEST_CA_FILE");
    if (url && *url) SetStatisticsServer(url, ca ? ca : "");
    const char* package = std::getenv("QH_TEST_PACKAGE_URL");
    if (package && *package) SetInstallPackageUrl(package);
  }
} hooks;

}  // namespace
