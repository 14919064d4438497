// Unattended installs end to end: the same worker, real downloads from the test HTTPS server, the
// real registry store; each case checks the exit code, the install folder, the log's lines and
// the events the statistics server recorded.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <random>

#include "app/silent_install.h"
#include "product/product_profile.h"
#include "engine/install_transaction.h"
#include "engine/shortcuts.h"
#include "sys/file_system.h"
#include "sys/registry.h"
#include "sys/sha256.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"
#include "tests/net/test_server.h"
#include "wizard/installer_settings.h"

namespace fs = std::filesystem;

namespace {

// Handed to the run as its device id; ExpectLogHolds fails if it turns up in the log.
constexpr char kDeviceId[] = "0123456789abcdef0123456789abcdef";

// The number goes into package names, folder names and server paths, so that reports, hits and
// byte counts looked up by path belong to one test alone.
std::string RandomTag() {
  std::random_device random;
  return std::to_string(random());
}

// What Serve() puts on the server: a working zip, 100 bytes, 4096 bytes that are no zip, or a zip
// with one byte changed after packing.
enum class Package { kGood, kSmall, kNotZip, kCrcDamaged };
// How the download goes. Runs turns each value into a path, a listener or a setting; kPinMismatch
// changes only the hash the installer expects, the server itself answers normally.
enum class Server { kGood, kNotFound, kRefused, kDropThenGood, kStall, kPinMismatch };

struct Case {
  // Also becomes the test's name, where GoogleTest accepts only letters, digits and underscores
  // and wants no duplicates.
  const char* name;
  Package package;
  Server server;
  // 0 installed, 1 download failed, 2 package damaged; the separate tests further down expect 3
  // (cannot write) and 6 (installed with warnings).
  int exitCode;
  // Lines the log must hold in this order (each the start of a line after its time stamp);
  // other lines may come between them.
  std::vector<std::string> logLines;
};
// GoogleTest finds this by argument lookup and prints the name; without it a failing case would be
// shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The whole log line for one value under the product's uninstall key, the key SetUp deletes
// beforehand.
std::string UninstallLine(const char* value) {
  return "registry HKCU\\" + std::string(kUninstallKeyRoot) + WideToAnsi(kProductKey) + " " + value +
         ": written";
}

// Must stand above kCases, which copies it: objects in one source file are initialised in the
// order they are defined.
const std::vector<std::string> kSucceededLines = {
    "start: installer 1.25.6.91, arguments: /S /LOG=", "install folder ", "event inst: delivered, status 200",
    "event install (after inst): delivered, status 200", "download attempt 1: status 200, ",
    "package: ", "extraction: complete", UninstallLine("DisplayName"), UninstallLine("Publisher"),
    "file ", "shortcut ", "shortcut ", "shortcut ",
    "registry HKLM\\SOFTWARE\\BCL Technologies\\easyConverter SDK 5 RtfPath: written",
    "not started: ", "event succeed (after install): delivered, status 200",
    "end: installed, exit code 0"};

// Failed downloads are retried up to attempt 10. The Small row shows that a complete answer of 100
// bytes counts as a failure too and is fetched again, yet it ends as a damaged package (2) and not
// as a failed download (1). The 4096 bytes of NotZip pass the size check and fail only at
// extraction.
const Case kCases[] = {
    {"Good", Package::kGood, Server::kGood, 0, kSucceededLines},
    {"NotFound", Package::kGood, Server::kNotFound, 1,
     {"event install", "download attempt 1: status 404, 0 bytes", "download attempt 10 (name server 101.226.4.6 not used: localhost: a loopback name; the system's resolver served it): status 404",
      "event error (after install): delivered", "end: download failed, exit code 1"}},
    {"Refused", Package::kGood, Server::kRefused, 1,
     {"download attempt 1: status 0, 0 bytes", "download attempt 10", "event error", "end: download failed, exit code 1"}},
    {"DropThenGood", Package::kGood, Server::kDropThenGood, 0,
     {"download attempt 1: status 200, ", "download attempt 2 (name server 8.8.8.8 not used: localhost: a loopback name; the system's resolver served it): status 206, ",
      "package: ", "extraction: complete", "event succeed", "end: installed, exit code 0"}},
    {"Stall", Package::kGood, Server::kStall, 1,
     {"download attempt 1: status 200, 1000 bytes", "download attempt 10", "event error", "end: download failed, exit code 1"}},
    {"Small", Package::kSmall, Server::kGood, 2,
     {"download attempt 1: status 200, 100 bytes", "download attempt 10", "package too small",
      "event error", "end: package damaged, exit code 2"}},
    {"NotZip", Package::kNotZip, Server::kGood, 2,
     {"package: 4096 bytes", "extraction failed: ", "event error", "end: package damaged, exit code 2"}},
    {"CrcError", Package::kCrcDamaged, Server::kGood, 2,
     {"package: ", "entry damaged.bin: ", "extraction failed: ", "event error",
      "end: package damaged, exit code 2"}},
    {"PinMismatch", Package::kGood, Server::kPinMismatch, 2,
     {"package: ", "event error", "end: package damaged, exit code 2"}},
};

class SilentInstallTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    fs::create_directories(fs::path(GetUserDesktopFolder()));
    tag = RandomTag();
    run.options.silent = true;
    run.options.parentFolder = scratch.path + u"安装 目录 " + Utf8ToUtf16(tag);
    run.options.logPath = scratch.path + u"logs" + sep + u"install.log";
    fs::create_directories(fs::path(scratch.path + u"logs"));
    run.arguments = u"/S /LOG=" + run.options.logPath + u" /D=" + run.options.parentFolder;
    run.context.osBits = 64;
    run.context.setupName = "InstallPage_p1_b2";
    run.context.fileVersion = "1.25.6.91";
    run.context.bdvid = "b2";
    run.context.deviceId = kDeviceId;
    run.context.channelPos = "p1";
    run.context.osVersion = "10.0";
    run.context.appVersion = "1.25.6.91";
    run.context.appId = "pdf";
    run.settings = InstallerSettings();
    run.settings.runNoteFile = scratch.path + u"run-note";
    // Only a server that really stalls meets the bound: one kept from running for a few seconds
    // by a loaded machine costs no attempt, and a trickle is never taken for a stall.
    run.settings.stallSeconds = 10;
    run.sendEvent = [url = test_server::Url("/silent-" + tag)](const StatisticsEvent& event) {
      return SendStatisticsEventTo(url, event);
    };
    installDir = run.options.parentFolder + sep + kProductKey + sep;
    // Windows keeps one registry for all the tests of this program.
    RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(kUninstallKeyRoot + WideToAnsi(kProductKey));
  }

  // Serves the case's package; returns its path on the server side.
  WString Serve(Package package, const std::string& name) {
    const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
    switch (package) {
      case Package::kSmall: EXPECT_TRUE(WriteWholeFile(path, std::string(100, 'x'))); return path;
      case Package::kNotZip: EXPECT_TRUE(WriteWholeFile(path, test_server::Pattern(4096))); return path;
      case Package::kGood:
      case Package::kCrcDamaged: break;
    }
    std::vector<ZipItem> items = {{"文档/说明.txt", "青禾 readme\n"},
                                  {"big.bin", test_server::Pattern(300000), 0, false, true}};
    const std::vector<ZipItem> nested = NestedItems();
    items.insert(items.end(), nested.begin(), nested.end());
    items.push_back({Utf16ToUtf8(kMainExe), ReadWholeFile(RecorderProgram()), 0100755u << 16, true});
    if (package == Package::kCrcDamaged)
      items.push_back({"damaged.bin", "DAMAGE-ME" + std::string(2000, 'd'), 0, false, true});
    EXPECT_TRUE(MakeZip(path, items));
    if (package == Package::kCrcDamaged) {
      std::string bytes = ReadWholeFile(path);
      bytes[bytes.find("DAMAGE-ME")] = 'X';
      EXPECT_TRUE(WriteWholeFile(path, bytes));
    }
    return path;
  }

  // The log's lines without their time stamps ("YYYY-MM-DD hh:mm:ss mmm ").
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(run.options.logPath);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a line break is still taken.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      // The stamp takes 10 + 1 + 8 + 1 + 3 + 1 = 24 characters, so its closing space is at index
      // 23 and the text starts at 24. These are EXPECTs because ASSERT works only in functions
      // that return void.
      EXPECT_GT(line.size(), 24u);
      EXPECT_EQ(line[4], '-');
      EXPECT_EQ(line[23], ' ');
      lines.push_back(line.size() > 24 ? line.substr(24) : line);
      start = end + 1;
    }
    return lines;
  }

  // Searches forward only: at is never set back, so an expected line that occurs only before the
  // previous match counts as missing. A failed ASSERT leaves this function but not the test that
  // called it.
  void ExpectLogHolds(const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = LogLines();
    const std::string text = ReadWholeFile(run.options.logPath);
    size_t at = 0;
    for (const std::string& want : expected) {
      while (at < lines.size() && lines[at].compare(0, want.size(), want) != 0) ++at;
      ASSERT_LT(at, lines.size()) << "missing in order: " << want << "\nlog:\n" << text;
    }
    // These look through the whole text, stamps and unlisted lines included. A new log message
    // containing a word such as "signature" would fail here too.
    EXPECT_EQ(text.find(kDeviceId), std::string::npos);
    EXPECT_EQ(text.find("sign"), std::string::npos);
  }

  // The nodes and father nodes the statistics server received, in order.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    for (const test_server::Pairs& report : test_server::RecordedReports("/silent-" + tag)) {
      std::map<std::string, std::string> r(report.begin(), report.end());
      // operator[] gives an empty string for a missing key, so an event without a father node
      // comes out as "inst/".
      events.push_back(r["node"] + "/" + r["fathernode"]);
    }
    return events;
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  // Declared after scratch because it is built from scratch.path; members are initialised in this
  // order and destroyed in reverse, so the scratch folder goes last.
  IsolatedUserFolders folders{scratch.path};
  WString installDir;
  std::string tag;
  SilentRun run;
};

TEST_P(SilentInstallTest, Runs) {
  const Case& c = GetParam();
  const std::string name = std::string(c.name) + "-" + tag + ".zip";
  const WString served = Serve(c.package, name);
  std::string target = "/package/" + name;
  test_server::Listener listener = test_server::Listener::kHttps;
  switch (c.server) {
    case Server::kGood: break;
    case Server::kNotFound: target = "/status/404?run=" + tag; break;
    case Server::kRefused: listener = test_server::Listener::kRefused; break;
    case Server::kDropThenGood: target += "?drop=150000"; break;
    case Server::kStall:
      target = "/stall?run=" + tag;
      run.settings.stallSeconds = 1;  // ten attempts
      break;
    case Server::kPinMismatch: run.settings.packageSha256 = std::string(64, '0'); break;
  }
  run.settings.packageUrl = test_server::Url(target, listener);

  EXPECT_EQ(RunSilentInstall(run), c.exitCode);
  ExpectLogHolds(c.logLines);
  const std::string last = c.exitCode == 0 ? "succeed/install" : "error/install";
  EXPECT_EQ(Events(), (std::vector<std::string>{"inst/", "install/inst", last}));

  if (c.exitCode == 0) {
    EXPECT_EQ(ReadWholeFile(installDir + u"文档" + sep + u"说明.txt"), "青禾 readme\n");
    EXPECT_TRUE(ReadWholeFile(installDir + u"big.bin") == test_server::Pattern(300000));
    for (const ZipItem& item : NestedItems()) {
      if (item.name.back() == '/') continue;
      EXPECT_EQ(ReadWholeFile(EntryDestination(installDir, item.name)), item.data) << item.name;
    }
    EXPECT_FALSE(ReadWholeFile(installDir + u"main.ini").empty());
    // The product is not started by an unattended install.
    for (const std::string& line : LogLines()) EXPECT_NE(line.compare(0, 8, "started "), 0);
    EXPECT_NE(ReadWholeFile(run.options.logPath).find("main.ini: 9 keys written, 0 failed"),
              std::string::npos);
  } else {
    // A first install that failed leaves no install folder, and no records.
    EXPECT_FALSE(PathExists(installDir));
    EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser,
                                 kUninstallKeyRoot + WideToAnsi(kProductKey), "DisplayName"), "");
  }
  if (c.server == Server::kDropThenGood) {
    // The second attempt fetched only the rest.
    EXPECT_EQ(test_server::Sent(target), static_cast<long long>(GetFileSize64(served)));
  }
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  DeleteFilePath(served);
}

INSTANTIATE_TEST_SUITE_P(Table, SilentInstallTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The start found a run killed in its swap whose journal is damaged: its backup's file goes back
// where its place is free, the rest stays in the run folder the log names, and a run that then
// does not install ends with 9, not with the code that would claim the previous version whole.
// One that installs ends with 0.
TEST_F(SilentInstallTest, EarlierRunLeftThePreviousVersionIncomplete) {
  const std::string name = "previous-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  ASSERT_EQ(RunSilentInstall(run), 0);
  const WString readme = installDir + u"文档" + sep + u"说明.txt";
  WString runFolder;
  {
    InstallTransaction cut(installDir, run.settings.runNoteFile);
    std::string reason;
    ASSERT_TRUE(cut.Begin(reason)) << reason;
    runFolder = cut.RunFolder();
    ASSERT_TRUE(WriteWholeFile(cut.StagingFolder() + u"文档" + sep + u"说明.txt", "B readme"));
    ASSERT_TRUE(WriteWholeFile(cut.StagingFolder() + u"big.bin", "B big"));
    ASSERT_TRUE(cut.Swap(reason)) << reason;
    // Killed between moving A's 文档 aside (it moves whole: B has all it holds) and moving B's
    // in, with a journal cut short.
    ASSERT_TRUE(RenamePath(installDir + u"文档", cut.StagingFolder() + u"文档"));
    const std::string journal = ReadWholeFile(runFolder + u"journal");
    ASSERT_TRUE(WriteWholeFile(runFolder + u"journal", journal.substr(0, journal.size() / 3)));
    cut.Abandon();
  }
  run.recovery = RecoverInterruptedRuns(run.settings.runNoteFile);
  ASSERT_TRUE(run.recovery.previousIncomplete);
  run.settings.packageUrl = test_server::Url("/status/404?run=" + tag);
  EXPECT_EQ(RunSilentInstall(run), 9);
  ExpectLogHolds({"interrupted run: the journal of " + Utf16ToUtf8(runFolder) + " cannot be read; 1 item(s)",
                  "undo: did not put back the previous " + Utf16ToUtf8(installDir) + "big.bin: its place is taken",
                  "undo: what could not be put back is kept in " + Utf16ToUtf8(runFolder),
                  "an earlier run left the previous version incomplete, and this run did not install",
                  "end: download failed, exit code 9"});
  EXPECT_EQ(ReadWholeFile(readme), "青禾 readme\n");  // its place was free
  EXPECT_EQ(ReadWholeFile(installDir + u"big.bin"), "B big");
  EXPECT_TRUE(ReadWholeFile(runFolder + u"backup" + sep + u"big.bin") == test_server::Pattern(300000));

  run.settings.packageUrl = test_server::Url("/package/" + name);
  EXPECT_EQ(RunSilentInstall(run), 0);
  EXPECT_TRUE(ReadWholeFile(installDir + u"big.bin") == test_server::Pattern(300000));
  DeleteFilePath(served);
}

// A parent that cannot hold a folder (a file is in the way): exit code 3, nothing downloaded.
TEST_F(SilentInstallTest, InstallFolderCannotBeMade) {
  // The file takes the very path of the parent folder, so no folder can be created there or below
  // it.
  ASSERT_TRUE(WriteWholeFile(run.options.parentFolder, "in the way"));
  // A request to this address would be counted, and the zero hits checked below show that the run
  // ended before downloading.
  run.settings.packageUrl = test_server::Url("/status/404?run=" + tag);
  EXPECT_EQ(RunSilentInstall(run), 3);
  ExpectLogHolds({"the install folder could not be made", "event error", "end: cannot write, exit code 3"});
  EXPECT_EQ(test_server::Hits("/status/404?run=" + tag), 0);
}

// A shortcut that cannot be made (the desktop is a regular file) is not worth undoing the
// installation: it is logged as failed, "succeed" is sent, and the exit code says "with warnings".
TEST_F(SilentInstallTest, ShortcutThatCannotBeMadeIsAWarning) {
  constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  RegistryRoot user(RegistryHive::kCurrentUser);
  // Read before the value is replaced, to be put back after the run.
  const std::string previous = ReadRegistryString(RegistryHive::kCurrentUser, kShellFolders, "Desktop");
  const WString desktop = scratch.path + u"desktop-file";
  ASSERT_TRUE(WriteWholeFile(desktop, "not a folder"));
  ASSERT_TRUE(user.WriteString(kShellFolders, "Desktop", WideToAnsi(desktop)));
  const std::string name = "warning-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  EXPECT_EQ(RunSilentInstall(run), 6);
  // Put back before the checks, because the other tests of this program may share the registry.
  user.WriteString(kShellFolders, "Desktop", previous);
  DeleteFilePath(served);
  // "committed" comes before the shortcuts: the files are final by then, and a shortcut that fails
  // no longer undoes them.
  ExpectLogHolds({"extraction: complete", "committed", "shortcut ", "event succeed",
                  "end: installed with warnings, exit code 6"});
  const std::string log = ReadWholeFile(run.options.logPath);
  EXPECT_NE(log.find("desktop-file"), std::string::npos);
  EXPECT_NE(log.find(": failed"), std::string::npos);
  EXPECT_EQ(Events(), (std::vector<std::string>{"inst/", "install/inst", "succeed/install"}));
  EXPECT_EQ(ReadWholeFile(installDir + u"文档" + sep + u"说明.txt"), "青禾 readme\n");
  // The installer must leave the file in the desktop's place untouched.
  EXPECT_EQ(ReadWholeFile(desktop), "not a folder");
}

// The install folder's files by relative name, with their bytes.
std::map<std::string, std::string> FilesUnder(const WString& folder) {
  std::map<std::string, std::string> files;
  const fs::path root(folder);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory())
      files[fs::relative(it->path(), root).generic_u8string()] =
          ReadWholeFile(Utf8ToUtf16(it->path().u8string()));
  return files;
}

// A reinstall whose download trickles (a byte every 200 ms, never a stall) fails once the
// transfer has stayed under 1 KB/s for the bound: the log says why, the exit code is 1, and the
// installed version is there as it was.
TEST_F(SilentInstallTest, TricklingDownloadFailsAndKeepsThePreviousInstall) {
  const std::string name = "trickle-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  ASSERT_EQ(RunSilentInstall(run), 0);
  const std::map<std::string, std::string> before = FilesUnder(installDir);
  const std::string displayName =
      ReadRegistryString(RegistryHive::kCurrentUser, kUninstallKeyRoot + WideToAnsi(kProductKey), "DisplayName");
  ASSERT_FALSE(displayName.empty());

  run.settings.packageUrl = test_server::Url("/package/" + name + "?drip=200&run=" + tag);
  run.settings.lowSpeedSeconds = 2;
  run.settings.fallbackNameServers.clear();  // one attempt
  EXPECT_EQ(RunSilentInstall(run), 1);
  ExpectLogHolds({"download attempt 1: status 200, ", "event error", "end: download failed, exit code 1"});
  std::string attempt;
  for (const std::string& line : LogLines())
    if (line.compare(0, 18, "download attempt 1") == 0) attempt = line;  // the reinstall's
  EXPECT_NE(attempt.find("failed: Operation too slow. Less than 1024 bytes/sec transferred the last 2 "
                         "seconds (CURLE_OPERATION_TIMEDOUT)"),
            std::string::npos)
      << attempt;
  EXPECT_EQ(FilesUnder(installDir), before);
  EXPECT_EQ(ReadRegistryString(RegistryHive::kCurrentUser, kUninstallKeyRoot + WideToAnsi(kProductKey),
                               "DisplayName"),
            displayName);
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  DeleteFilePath(served);
}

// A server whose certificate names another host: each attempt's line names the TLS failure.
TEST_F(SilentInstallTest, RefusedCertificateIsNamedInTheLog) {
  run.settings.packageUrl = test_server::Url("/file/2000", test_server::Listener::kWrongHost);
  run.settings.fallbackNameServers.clear();
  EXPECT_EQ(RunSilentInstall(run), 1);
  ExpectLogHolds({"download attempt 1: status 0, 0 bytes", "end: download failed, exit code 1"});
  const std::string log = ReadWholeFile(run.options.logPath);
  EXPECT_NE(log.find("localhost"), std::string::npos);
  EXPECT_NE(log.find(" (CURLE_PEER_FAILED_VERIFICATION)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("failed: Error"), std::string::npos) << log;
}

// A parent folder named with "/" only (which Windows's shell refuses in a folder path), two levels
// of it still missing: the install folder, the run folder and the package's folders are made.
TEST_F(SilentInstallTest, ParentNamedWithSlashes) {
  WString parent = scratch.path + u"以斜线/命名的 " + Utf8ToUtf16(tag);
  std::replace(parent.begin(), parent.end(), u'\\', u'/');
  run.arguments = u"/S /LOG=" + run.options.logPath + u" /D=" + parent;
  run.options.parentFolder = parent;
  const WString installed = parent + u"/" + kProductKey + u"/";
  const std::string name = "slashes-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  EXPECT_EQ(RunSilentInstall(run), 0) << ReadWholeFile(run.options.logPath);
  DeleteFilePath(served);
  for (const ZipItem& item : NestedItems()) {
    if (item.name.back() == '/') continue;
    EXPECT_EQ(ReadWholeFile(EntryDestination(installed, item.name)), item.data) << item.name;
  }
  EXPECT_EQ(ReadWholeFile(installed + u"文档/说明.txt"), "青禾 readme\n");
  EXPECT_EQ(FolderNames(scratch.path + u"以斜线"), std::vector<WString>{u"命名的 " + Utf8ToUtf16(tag)});
}

// A log that cannot be written does not stop the installation.
TEST_F(SilentInstallTest, UnwritableLogDoesNotStopTheInstall) {
  const std::string name = "nolog-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  run.options.logPath = scratch.path + u"logs";  // a folder
  // The exit code is 0 and not 6, so a lost log does not count as a warning. With no log to read,
  // only the installed file is checked.
  EXPECT_EQ(RunSilentInstall(run), 0);
  EXPECT_TRUE(ReadWholeFile(installDir + u"big.bin") == test_server::Pattern(300000));
  DeleteFilePath(served);
}

// A statistics server that does not answer changes nothing of the installation: each report is
// logged as not delivered, none is sent again, and the product is installed.
TEST_F(SilentInstallTest, ReportsWithoutAnswerDoNotStopTheInstall) {
  const std::string name = "noreports-" + tag + ".zip";
  const WString served = Serve(Package::kGood, name);
  run.settings.packageUrl = test_server::Url("/package/" + name);
  int sent = 0;
  run.sendEvent = [&sent, url = test_server::Url("/silent-" + tag, test_server::Listener::kRefused)](
                      const StatisticsEvent& event) {
    ++sent;
    return SendStatisticsEventTo(url, event);
  };
  EXPECT_EQ(RunSilentInstall(run), 0);
  DeleteFilePath(served);
  ExpectLogHolds({"event inst: not delivered, status 0", "event install (after inst): not delivered, status 0",
                  "extraction: complete", "event succeed (after install): not delivered, status 0",
                  "end: installed, exit code 0"});
  EXPECT_EQ(sent, 3);
  EXPECT_TRUE(ReadWholeFile(installDir + u"big.bin") == test_server::Pattern(300000));
}

}  // namespace
