// The install session end to end, without a window: real downloads from the test HTTPS server,
// real archives, the real registry store, shortcuts, registration and launch. One table of server
// modes and packages, one driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "engine/install_display.h"
#include "engine/progress_plan.h"
#include "engine/install_session.h"
#include "engine/install_transaction.h"
#include "engine/installed_files.h"
#include "engine/records_backup.h"
#include "engine/signed_release.h"
#include "engine/shortcuts.h"
#include "net/http_client.h"
#include "net/statistics.h"
#include "net/statistics_settings.h"
#include "sys/file_system.h"
#include "sys/md5.h"
#include "sys/registry.h"
#include "sys/sha256.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/minisign_signer.h"
#include "tests/engine/raw_zip.h"
#include "tests/engine/test_platform.h"
#include "tests/engine/zstd_frame.h"
#include "product/product_profile.h"
#include "tests/net/test_server.h"
#include "wizard/installer_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUnixExecutable = 0100755u << 16;
// What stays beside the install folder once a run has ended: the folder and its lock file.
const std::vector<WString> kBesideInstallFolder = {u".安装 dir.qhinstall-lock", u"安装 dir"};
constexpr uint32_t kUnixSymlink = 0120777u << 16;

// The classic reference tree: the whole package unpacked into `folder` after it arrived.
bool ExtractWhole(const WString& archive, const WString& folder) {
  ExtractOptions options;
  options.staging = folder;
  return ExtractPackage(archive, options).Ok();
}

std::string RandomTag() {
  std::random_device random;
  return std::to_string(random());
}

std::string Md5Hex(const std::string& text) {
  Md5 md5;
  md5.Update(text);
  return md5.HexDigest();
}

// Records what the session hands its window, in order, and sends its statistics events to the test
// server under a prefix of this run's own.
class RecordingSink : public InstallSink {
 public:
  explicit RecordingSink(std::string prefix) : prefix(std::move(prefix)) {}

  void Progress(int percent) override { Log("progress " + std::to_string(percent)); }
  void DownloadProgress(int64_t total, int64_t received, double) override {
    std::lock_guard<std::mutex> guard(lock);
    ++downloadCalls;
    lastReceived = received;
    double percent;
    if (ProgressPlan::Download(total, received, percent)) barValues.push_back(percent);
  }
  long ReportEvent(const std::string& node, const std::string& fatherNode) override {
    Log("event " + node + "/" + fatherNode);
    return SendStatisticsEventTo(test_server::Url(prefix),
                          StatisticsEvent{"pdf", "0123456789abcdef0123456789abcdef", "1.25.6.91",
                                          fatherNode, node, "p1", "b2"});
  }
  void Finished(const InstallOutcome& outcome) override {
    if (Installed(outcome.result))
      Log("finish");
    else if (outcome.result == InstallResult::kCancelled)
      Log("cancelled");
    else
      Log("failure " + std::to_string(static_cast<int>(outcome.result)));
  }
  void DownloadAttempt(int attempt, const std::string& nameServers) override {
    std::lock_guard<std::mutex> guard(lock);
    attempts.push_back(std::to_string(attempt) + ":" + nameServers);
  }
  void StepDone(const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock);
    notes.push_back(text);
  }
  void PackageReceived(uint64_t, const std::string& digest) override {
    std::lock_guard<std::mutex> guard(lock);
    packageDigest = digest;
  }
  // The log line that starts with `prefix`, or empty text.
  std::string Note(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& note : notes)
      if (note.rfind(prefix, 0) == 0) return note;
    return std::string();
  }

  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> guard(lock);
    return notes;
  }

  std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> guard(lock);
    return steps;
  }
  int DownloadCalls() {
    std::lock_guard<std::mutex> guard(lock);
    return downloadCalls;
  }
  int64_t LastReceived() {
    std::lock_guard<std::mutex> guard(lock);
    return lastReceived;
  }

  const std::string prefix;
  std::vector<std::string> attempts;
  std::vector<double> barValues;
  std::string packageDigest;  // what names the package in the log

 private:
  void Log(const std::string& step) {
    std::lock_guard<std::mutex> guard(lock);
    steps.push_back(step);
  }

  std::mutex lock;
  std::vector<std::string> steps;
  std::vector<std::string> notes;
  int downloadCalls = 0;
  int64_t lastReceived = 0;
};

enum class Package { kGood, kTiny, kNotZip, kCrcDamaged, kEscaping };
// How the package is served; "pinned" also sets the run's pin to the served package's digest.
enum class Server { kWithLength, kWithLengthPinned, kNoLength, kNotFound, kRefused };

struct Case {
  const char* name;
  Package package;
  Server server;
  InstallResult result;
  int attempts;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"GoodPackage", Package::kGood, Server::kWithLength, InstallResult::kSucceeded, 1},
    {"GoodPackageMatchingItsPin", Package::kGood, Server::kWithLengthPinned, InstallResult::kSucceeded, 1},
    {"ServerSendsNoLength", Package::kGood, Server::kNoLength, InstallResult::kSucceeded, 1},
    {"EscapingNamesStayInside", Package::kEscaping, Server::kWithLength, InstallResult::kSucceeded, 1},
    {"NotFound", Package::kGood, Server::kNotFound, InstallResult::kDownloadFailed, 10},
    {"ConnectionRefused", Package::kGood, Server::kRefused, InstallResult::kDownloadFailed, 10},
    // Every attempt stored a file, too small to be the package.
    {"UnderMinimumSize", Package::kTiny, Server::kWithLength, InstallResult::kPackageDamaged, 10},
    {"NotAZipArchive", Package::kNotZip, Server::kWithLength, InstallResult::kPackageDamaged, 1},
    {"CrcDamaged", Package::kCrcDamaged, Server::kWithLength, InstallResult::kPackageDamaged, 1},
};

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nested, so that an escaping name would land in a folder the test watches.
    context.installDir = scratch.path + u"outer" + sep + u"安装 dir" + sep;
    // Any user may write there: the product may be started as the desktop user.
    fs::create_directories(fs::path(context.installDir));
    fs::permissions(fs::path(context.installDir), fs::perms::all);
    context.osBits = 64;
    context.setupName = "InstallPage_p1_b2";
    context.fileVersion = "1.25.6.91";
    context.bdvid = "b2";
    context.deviceId = "0123456789abcdef0123456789abcdef";
    context.channelPos = "p1";
    context.osVersion = "win10";
    context.appVersion = "1.25.6.91";
    context.appId = "pdf";
    settings = InstallerSettings();
    settings.runNoteFile = scratch.path + u"run-note";
    // A transfer that hangs fails within the test's bound (ten attempts at most), while a local
    // server kept from running for a few seconds by a loaded machine costs no attempt: the
    // tests count them.
    settings.stallSeconds = 10;
    RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(UninstallKey());
    // A desktop as a logged-in user has one (the isolated home starts without).
    fs::create_directories(fs::path(GetUserDesktopFolder()));
    ASSERT_TRUE(ProvideDesktopShell());
  }

  static std::string UninstallKey() { return kUninstallKeyRoot + WideToAnsi(kProductKey); }
  static std::string UninstallValue(const std::string& name) {
    return ReadRegistryString(RegistryHive::kCurrentUser, UninstallKey(), name);
  }

  // The good package: the recorder as the product, folders three levels deep and files with
  // Chinese names, and the registration probe as the DLL the profile registers (where DLLs are
  // registered).
  std::vector<ZipItem> GoodItems() {
    std::vector<ZipItem> items = {
        {"Common/", ""},
        {"Rtf/", ""},
        {"文档/说明.txt", "青禾 readme\n"},
        {"Common/settings.ini", "[a]\nb=c\n"},
        {"empty.dat", ""},
    };
    const std::vector<ZipItem> nested = NestedItems();
    items.insert(items.end(), nested.begin(), nested.end());
    items.push_back({Utf16ToUtf8(kMainExe), ReadWholeFile(RecorderProgram()), kUnixExecutable, true});
    if (!RegisterProbeDll().empty())
      items.push_back({"Rtf/beconv.dll", ReadWholeFile(RegisterProbeDll())});
    return items;
  }

  // Writes the case's package for the server; returns its entries (empty for a non-archive).
  std::vector<ZipItem> PreparePackage(Package package, const WString& path) {
    std::vector<ZipItem> items;
    switch (package) {
      case Package::kGood:
        items = GoodItems();
        break;
      case Package::kTiny:
        EXPECT_TRUE(WriteWholeFile(path, std::string(100, 'x')));
        return items;
      case Package::kNotZip:
        EXPECT_TRUE(WriteWholeFile(path, test_server::Pattern(4096)));
        return items;
      case Package::kCrcDamaged:
        items = GoodItems();
        items.push_back({"damaged.bin", "DAMAGE-ME" + std::string(2000, 'd'), 0, false, true});
        break;
      case Package::kEscaping:
        items = {{"../x1", "1"},
                 {"/x2", "2"},
                 {"C:x3", "3"},
                 {"a\\..\\..\\x4", "4"},
                 {"link", "../../x5", kUnixSymlink, true, true},
                 {"padding.bin", std::string(1000, 'p'), 0, false, true}};  // over the minimum size
        break;
    }
    EXPECT_TRUE(MakeZip(path, items));
    if (package == Package::kCrcDamaged) {
      std::string bytes = ReadWholeFile(path);
      size_t at = bytes.find("DAMAGE-ME");
      EXPECT_NE(at, std::string::npos);
      bytes[at] = 'X';
      EXPECT_TRUE(WriteWholeFile(path, bytes));
    }
    return items;
  }

  // What an earlier good installation left: these must survive a failed run.
  void WritePreviousRecords() {
    ASSERT_TRUE(WriteWholeFile(context.installDir + u"main.ini", "[info]\nInstDt=previous\n"));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(UninstallKey(), "DisplayVersion", "previous"));
  }

  void ExpectEvents(const std::string& prefix, const std::vector<std::string>& nodes) {
    std::vector<test_server::Pairs> reports = test_server::RecordedReports(prefix);
    ASSERT_EQ(reports.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      std::map<std::string, std::string> r(reports[i].begin(), reports[i].end());
      EXPECT_EQ(r["node"], nodes[i]);
      EXPECT_EQ(r["fathernode"], "install");
      EXPECT_EQ(r["sign"], Md5Hex(r["appid"] + r["mac"] + r["node"] + r["time"] + kStatisticsSignKey));
    }
  }

  std::map<std::string, std::string> IniValues() {
    std::map<std::string, std::string> values;
    std::string text = ReadWholeFile(context.installDir + u"main.ini");
    size_t line = 0;
    while (line < text.size()) {
      size_t end = text.find('\n', line);
      if (end == std::string::npos) end = text.size();
      std::string item = text.substr(line, end - line);
      if (!item.empty() && item.back() == '\r') item.pop_back();
      size_t eq = item.find('=');
      if (eq != std::string::npos) values[item.substr(0, eq)] = item.substr(eq + 1);
      line = end + 1;
    }
    return values;
  }

  void ExpectInstalled(const std::vector<ZipItem>& items) {
    const std::string dir = Utf16ToUtf8(context.installDir);
    for (const ZipItem& item : items) {
      if (item.name.back() == '/') continue;
      EXPECT_EQ(ReadWholeFile(EntryDestination(context.installDir, item.name)), item.data) << item.name;
    }

    std::map<std::string, std::string> ini = IniValues();
    EXPECT_FALSE(ini["InstDt"].empty());
    EXPECT_EQ(ini["setup"], context.setupName);
    EXPECT_EQ(ini["packdt"], context.fileVersion);
    EXPECT_EQ(ini["bdvid"], context.bdvid);
    EXPECT_EQ(ini["mid"], context.deviceId);
    EXPECT_EQ(ini["pos"], context.channelPos);
    EXPECT_EQ(ini["os"], context.osVersion);
    EXPECT_EQ(ini["ver"], context.appVersion);
    EXPECT_EQ(ini["app"], context.appId);

    EXPECT_EQ(UninstallValue("DisplayName"), kDisplayNameAnsi);
    EXPECT_EQ(UninstallValue("UninstallString"), "\"" + WideToAnsi(context.installDir) + "uninst.exe\"");
    EXPECT_EQ(UninstallValue("DisplayIcon"), WideToAnsi(context.installDir) + MainExeAnsiFor(64));
    EXPECT_EQ(UninstallValue("DisplayVersion"), kProductVersion);

    const WString program = context.installDir + MainExeFor(64);
    LoadedLink desktop = LoadShortcut(FormatString(u"%s\\%s.lnk", GetUserDesktopFolder().c_str(), kDisplayName));
    ASSERT_TRUE(desktop.found);
    EXPECT_EQ(desktop.target, program);
    LoadedLink menu = LoadShortcut(
        FormatString(u"%s\\%s\\%s.lnk", GetUserProgramsFolder().c_str(), kDisplayName, kDisplayName));
    ASSERT_TRUE(menu.found);
    EXPECT_EQ(menu.target, program);

    if (!RegisterProbeDll().empty()) {
      std::vector<Record> runs = WaitForRecords(context.installDir + u"Rtf" + sep + u"records", 1);
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].find("cmd")->second, "regsvr32.exe /s \"" + dir + "Rtf\\beconv.dll\"");
    }

    std::vector<Record> started = WaitForRecords(context.installDir + u"records", 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].find("cwd")->second, dir.substr(0, dir.size() - 1));
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  IsolatedUserFolders folders{scratch.path};
  InstallContext context;
  InstallSettings settings;
};

class InstallSessionTest : public InstallFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(InstallSessionTest, Runs) {
  const Case& c = GetParam();
  const std::string tag = RandomTag();
  const std::string packageName = std::string(c.name) + "-" + tag + ".zip";
  const WString packagePath = test_server::PackagesFolder() + Utf8ToUtf16(packageName);
  const std::vector<ZipItem> items = PreparePackage(c.package, packagePath);
  std::string target = "/package/" + packageName;
  switch (c.server) {
    case Server::kWithLength: break;
    case Server::kWithLengthPinned: settings.packageSha256 = Sha256OfFile(packagePath); break;
    case Server::kNoLength: target += "?nolength"; break;
    case Server::kNotFound: target = "/status/404?run=" + tag; break;
    case Server::kRefused: break;
  }
  settings.packageUrl = test_server::Url(
      target, c.server == Server::kRefused ? test_server::Listener::kRefused : test_server::Listener::kHttps);
  const bool succeeds = c.result == InstallResult::kSucceeded;
  if (!succeeds) WritePreviousRecords();

  RecordingSink sink("/worker-" + tag);
  InstallSession worker(context, settings);
  EXPECT_EQ(worker.Run(sink), c.result);
  DeleteFilePath(packagePath);

  // Every attempt in order: the system's resolver first, then the fallback list.
  ASSERT_EQ(sink.attempts.size(), static_cast<size_t>(c.attempts));
  EXPECT_EQ(sink.attempts[0], "0:");
  for (int i = 1; i < c.attempts; ++i) {
    EXPECT_EQ(sink.attempts[i], std::to_string(i) + ":" + settings.fallbackNameServers[i - 1]);
  }
  if (c.server == Server::kNotFound) {
    EXPECT_EQ(test_server::Hits(target), 10);
  }

  // The archive and its private folder are gone on every path, and so are the run folder beside
  // the install folder and the note that named it.
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  if (c.package != Package::kEscaping) {
    EXPECT_EQ(FolderNames(scratch.path + u"outer"), kBesideInstallFolder);
  }
  EXPECT_FALSE(PathExists(settings.runNoteFile));

  std::vector<std::string> expected;
  if (succeeds) {
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i) expected.push_back("progress " + std::to_string(static_cast<int>(static_cast<double>(i) / n * 45 + 50)));
    expected.insert(expected.end(), {"progress 96", "progress 97", "finish", "event succeed/install"});
    EXPECT_EQ(sink.Steps(), expected);
    ExpectEvents(sink.prefix, {"succeed"});
    if (c.server == Server::kNoLength) {
      EXPECT_TRUE(sink.barValues.empty());  // the bar stays until extraction posts 50
    } else {
      ASSERT_FALSE(sink.barValues.empty());
      EXPECT_GE(sink.barValues.front(), 2);
      EXPECT_EQ(sink.barValues.back(), 50);
    }
  } else {
    // Failed extraction progress may have been posted; nothing after it.
    std::vector<std::string> steps = sink.Steps();
    while (!steps.empty() && steps.front().rfind("progress ", 0) == 0) steps.erase(steps.begin());
    EXPECT_EQ(steps, (std::vector<std::string>{"failure " + std::to_string(static_cast<int>(c.result)),
                                               "event error/install"}));
    ExpectEvents(sink.prefix, {"error"});
  }

  if (c.package == Package::kEscaping) {
    // Every entry under its cleaned name inside the install folder, the link as a plain file,
    // nothing beside the install folder.
    for (const char16_t* name : {u"x1", u"x2", u"x3", u"x4"})
      EXPECT_TRUE(fs::is_regular_file(fs::path(context.installDir + name))) << Utf16ToUtf8(name);
    EXPECT_FALSE(fs::is_symlink(fs::path(context.installDir + u"link")));
    EXPECT_EQ(FolderNames(scratch.path + u"outer"), kBesideInstallFolder);
    EXPECT_FALSE(fs::exists(fs::path(scratch.path + u"x5")));
  } else if (succeeds) {
    ExpectInstalled(items);
  } else {
    // Nothing started or registered, earlier records as they were.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(FolderNames(context.installDir + u"records").empty());
    EXPECT_TRUE(FolderNames(context.installDir + u"Rtf" + sep + u"records").empty());
    EXPECT_EQ(IniValues()["InstDt"], "previous");
    EXPECT_EQ(UninstallValue("DisplayVersion"), "previous");
    EXPECT_EQ(UninstallValue("DisplayName"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InstallSessionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A pinned package with another digest is damaged: nothing of it is unpacked.
TEST_F(InstallSessionTest, PinMismatchUnpacksNothing) {
  const std::string name = "pinned-" + RandomTag() + ".zip";
  const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
  PreparePackage(Package::kGood, path);
  settings.packageUrl = test_server::Url("/package/" + name);
  settings.packageSha256 = std::string(64, '0');
  RecordingSink sink("/worker-pin-" + RandomTag());
  InstallSession worker(context, settings);
  EXPECT_EQ(worker.Run(sink), InstallResult::kPackageDamaged);
  DeleteFilePath(path);
  EXPECT_EQ(sink.Steps(), (std::vector<std::string>{"failure 3", "event error/install"}));
  EXPECT_TRUE(FolderNames(context.installDir).empty());
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
}

// A package host only the fallback name servers can resolve: the first attempt cannot, a name
// server that never answers leaves its attempt to the system (which cannot either), and the
// attempt through the test server's name server installs the package.
TEST_F(InstallSessionTest, FallbackNameServerFindsThePackageHost) {
  struct OutcomeSink : RecordingSink {
    using RecordingSink::RecordingSink;
    void DownloadFinished(int, const std::string&, const DownloadOutcome& outcome) override {
      notes.push_back(outcome.nameServerNote);
    }
    std::vector<std::string> notes;
  };
  const std::string name = "fallback-" + RandomTag() + ".zip";
  const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
  PreparePackage(Package::kGood, path);
  settings.packageUrl = test_server::TestHostUrl("/package/" + name);
  settings.fallbackNameServers = {test_server::NameServer(true), test_server::NameServer()};
  OutcomeSink sink("/worker-fallback-" + RandomTag());
  InstallSession worker(context, settings);
  EXPECT_EQ(worker.Run(sink), InstallResult::kSucceeded);
  DeleteFilePath(path);
  EXPECT_EQ(sink.attempts, (std::vector<std::string>{"0:", "1:" + test_server::NameServer(true),
                                                     "2:" + test_server::NameServer()}));
  EXPECT_EQ(sink.notes, (std::vector<std::string>{
                            "", "pkg.qh.test: no answer; the system's resolver served it",
                            "pkg.qh.test -> 127.0.0.1, ::1"}));
  EXPECT_EQ(test_server::Hits("/package/" + name), 1);
  EXPECT_EQ(UninstallValue("DisplayVersion"), kProductVersion);
}

// Leaving during a stalled download: the transfer stops at its next progress call (the stall
// bound is half a minute, so only the cancellation can end it this soon), no further attempt or
// step runs, nothing is reported, registered or started.
TEST_F(InstallSessionTest, CancelDuringAStalledDownloadStopsEverything) {
  settings.packageUrl = test_server::Url("/stall?run=" + RandomTag());
  settings.stallSeconds = 30;
  RecordingSink sink("/worker-cancel-" + RandomTag());
  InstallSession worker(context, settings);
  std::future<InstallResult> run = std::async(std::launch::async, [&] { return worker.Run(sink); });
  // The server sends 1,000 bytes, then nothing.
  for (int i = 0; i < 200 && sink.LastReceived() < 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(sink.LastReceived(), 1000);
  const int callsBefore = sink.DownloadCalls();
  worker.Cancel();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(run.get(), InstallResult::kCancelled);
  EXPECT_EQ(sink.DownloadCalls(), callsBefore);  // the next progress call ended the transfer
  EXPECT_EQ(sink.attempts, std::vector<std::string>{"0:"});
  EXPECT_EQ(sink.Steps(), std::vector<std::string>{"cancelled"});
  EXPECT_TRUE(FolderNames(context.installDir).empty());
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  EXPECT_EQ(UninstallValue("DisplayName"), "");
}

// Everything an installation leaves that a failed reinstall must not change: every file under the
// install folder with its bytes, every folder, and the Uninstall entry's values.
struct InstalledState {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  std::map<std::string, std::string> uninstallValues;

  bool operator==(const InstalledState& other) const {
    return files == other.files && folders == other.folders &&
           uninstallValues == other.uninstallValues;
  }
};

void PrintTo(const InstalledState& state, std::ostream* out) {
  for (const auto& [name, bytes] : state.files) *out << "\n  " << name << " (" << bytes.size() << ")";
  for (const auto& folder : state.folders) *out << "\n  " << folder << "/";
  for (const auto& [name, value] : state.uninstallValues) *out << "\n  " << name << " = " << value;
}

// How a reinstall over version A is made to fail.
enum class Breakage {
  kDamagedEntry,      // one data byte of one entry changed
  kNotZip,
  kPinMismatch,
  kFileCannotBeReplaced,  // a file of A held so that it cannot be moved aside (one at the top,
                          // which moves by itself: a folder holding it may move whole)
  kRecordCannotBeWritten,  // main.ini is a folder
  kDiskFull,          // the package does not fit the volume
  kCancelDuringUnpack,
  kAnotherRunHoldsTheFolder,  // a run of another account or profile is installing there
  kNameTooLong,       // an entry one character longer than the platform allows below the folder
};

struct ReinstallCase {
  const char* name;
  Breakage breakage;
  InstallResult result;
  const char* note;  // a line of the run's log holds it
};
void PrintTo(const ReinstallCase& c, std::ostream* out) { *out << c.name; }

const ReinstallCase kReinstallCases[] = {
    {"DamagedEntry", Breakage::kDamagedEntry, InstallResult::kPackageDamaged, "extraction failed"},
    {"NotAZipArchive", Breakage::kNotZip, InstallResult::kPackageDamaged, ""},
    {"PinMismatch", Breakage::kPinMismatch, InstallResult::kPackageDamaged, "the package is not the pinned one"},
    // The system's reason: a mount point is busy on Linux, a file open without sharing in use on
    // Windows.
    {"FileCannotBeReplaced", Breakage::kFileCannotBeReplaced, InstallResult::kCannotWrite,
     "in use ("},
    {"RecordCannotBeWritten", Breakage::kRecordCannotBeWritten, InstallResult::kCannotWrite,
     "main.ini could not be written; the previous version is restored"},
    {"DiskFull", Breakage::kDiskFull, InstallResult::kCannotWrite, "not enough free space"},
    {"CancelDuringUnpack", Breakage::kCancelDuringUnpack, InstallResult::kCancelled, ""},
    {"AnotherRunHoldsTheFolder", Breakage::kAnotherRunHoldsTheFolder, InstallResult::kFolderInUse,
     "another installer is installing into"},
    {"NameTooLong", Breakage::kNameTooLong, InstallResult::kCannotWrite, "name too long"},
};

// Leaves the run at its first extraction progress, as a confirmed exit would.
class CancellingSink : public RecordingSink {
 public:
  using RecordingSink::RecordingSink;
  void Progress(int percent) override {
    if (session) session->Cancel();
    RecordingSink::Progress(percent);
  }
  InstallSession* session = nullptr;
};

// Two versions of the product served one after the other, and what the install folder holds.
class ReinstallFixture : public InstallFixture {
 protected:
  // A file three folders deep that each version holds with other bytes.
  static constexpr char kDeepFile[] = "translations\\语言\\繁體中文\\介面.qm";

  // Version A, or B with other bytes in the shared files (those deep in folders among them), a
  // file of its own, and one file less. Without the registration probe: what it and the started
  // product write would race with the comparison of the folder.
  std::vector<ZipItem> Version(char which) {
    std::vector<ZipItem> items = GoodItems();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const ZipItem& item) { return item.name == "Rtf/beconv.dll"; }),
                items.end());
    for (ZipItem& item : items)
      if (item.name == "文档/说明.txt" || item.name == "Common/settings.ini" ||
          item.name == kDeepFile || item.name == "plugins\\platforms\\qwindows.dll")
        item.data += std::string("version ") + which + "\n";
    items.push_back({std::string("only-") + which + ".txt", std::string(300, which)});
    return items;
  }

  // Serves `items` (or `bytes` when not empty) under a name of this run; returns the address.
  std::string Serve(const std::vector<ZipItem>& items, const std::string& tag) {
    const std::string name = "reinstall-" + tag + "-" + RandomTag() + ".zip";
    const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
    EXPECT_TRUE(MakeZip(path, items));
    served.push_back(path);
    return test_server::Url("/package/" + name);
  }

  // Installs version A with the product not started: the installation a reinstall replaces.
  InstallResult InstallVersionA(const std::string& sinkPrefix) {
    settings.launchProduct = false;
    settings.packageUrl = Serve(Version('A'), "A");
    RecordingSink sink(sinkPrefix + RandomTag());
    return InstallSession(context, settings).Run(sink);
  }

  void TearDown() override {
    for (const WString& path : served) DeleteFilePath(path);
  }

  InstalledState State() {
    InstalledState state;
    const fs::path root(context.installDir);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = fs::relative(it->path(), root).generic_u8string();
      if (it->is_directory())
        state.folders.push_back(name);
      else
        state.files[name] = ReadWholeFile(Utf8ToUtf16(it->path().u8string()));
    }
    std::sort(state.folders.begin(), state.folders.end());
    // Each value of the entry as stored: its type and bytes, or that it is missing.
    const RegistryRoot user(RegistryHive::kCurrentUser);
    for (const char* name : kUninstallValueNames) {
      uint32_t type = 0;
      std::string bytes;
      state.uninstallValues[name] = user.ReadRaw(UninstallKey(), name, type, bytes)
                                        ? std::to_string(type) + ":" + bytes
                                        : std::string("missing");
    }
    return state;
  }

  // The name of a file in a folder of its own whose path in the install folder is as long as the
  // platform allows (`extra` characters more: too long), found by asking the platform.
  std::string LongestName(size_t extra) {
    const std::string folder = "长名/";
    size_t length = 1;
    while (!PathTooLong(context.installDir + Utf8ToUtf16(folder + std::string(length + 1, 'n'))))
      ++length;
    return folder + std::string(length + extra, 'n');
  }

  std::vector<WString> served;
};

class ReinstallTest : public ReinstallFixture,
                      public ::testing::WithParamInterface<ReinstallCase> {};

// Each case starts from a good install of A; afterwards A is there byte for byte with its
// records, nothing of the run is left beside it, and the outcome says what happened.
TEST_P(ReinstallTest, LeavesThePreviousVersionWhole) {
  const ReinstallCase& c = GetParam();
  SmallVolume volume;
  if (c.breakage == Breakage::kDiskFull) {
    const WString mountPoint = scratch.path + u"small";
    fs::create_directories(fs::path(mountPoint));
    uint64_t sizeOfA = 0;
    for (const ZipItem& item : Version('A')) sizeOfA += item.data.size() + 4096;
    if (!volume.Mount(mountPoint, static_cast<int>(sizeOfA >> 20) + 4))
      GTEST_SKIP() << "no small volume can be mounted here (Linux as root mounts a tmpfs)";
    context.installDir = mountPoint + sep + u"安装 dir" + sep;
  }

  ASSERT_EQ(InstallVersionA("/reinstall-a-"), InstallResult::kSucceeded);
  // A value of A's own, so that a restored entry can be told from a rewritten one.
  ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(UninstallKey(), "DisplayVersion", "A"));

  if (c.breakage == Breakage::kRecordCannotBeWritten) {
    ASSERT_TRUE(DeleteFilePath(context.installDir + u"main.ini"));
    fs::create_directories(fs::path(context.installDir + u"main.ini" + sep + u"inside"));
  }
  // Read before a file is pinned: on Windows a pinned file cannot be read either.
  const InstalledState before = State();

  std::vector<ZipItem> itemsOfB = Version('B');
  PinnedFile pinned;
  std::unique_ptr<InstallTransaction> other;
  switch (c.breakage) {
    case Breakage::kDamagedEntry:
      itemsOfB.push_back({"damaged.bin", "DAMAGE-ME" + std::string(2000, 'd'), 0, false, true});
      break;
    case Breakage::kFileCannotBeReplaced:
      if (!pinned.Hold(context.installDir + u"empty.dat"))
        GTEST_SKIP() << "a file cannot be pinned here (Linux needs root for a bind mount)";
      break;
    case Breakage::kNameTooLong:
      itemsOfB.push_back({LongestName(1), "too long"});
      break;
    case Breakage::kDiskFull: {
      std::string big(8 << 20, '\0');
      std::mt19937 random(7);
      for (char& b : big) b = static_cast<char>(random());
      itemsOfB.push_back({"big.bin", big, 0, false, true});
      break;
    }
    case Breakage::kAnotherRunHoldsTheFolder: {
      other = std::make_unique<InstallTransaction>(context.installDir, scratch.path + u"other-note");
      std::string reason;
      ASSERT_TRUE(other->Begin(reason)) << reason;
      ASSERT_TRUE(WriteWholeFile(other->StagingFolder() + u"only-other.txt", "other"));
      break;
    }
    default:
      break;
  }
  settings.packageUrl = Serve(itemsOfB, "B");
  if (c.breakage == Breakage::kPinMismatch) settings.packageSha256 = std::string(64, '0');
  if (c.breakage == Breakage::kNotZip) {
    const std::string name = "notzip-" + RandomTag() + ".zip";
    served.push_back(test_server::PackagesFolder() + Utf8ToUtf16(name));
    ASSERT_TRUE(WriteWholeFile(served.back(), test_server::Pattern(4096)));
    settings.packageUrl = test_server::Url("/package/" + name);
  }
  if (c.breakage == Breakage::kDamagedEntry) {
    const WString path = served.back();
    std::string bytes = ReadWholeFile(path);
    bytes[bytes.find("DAMAGE-ME")] = 'X';
    ASSERT_TRUE(WriteWholeFile(path, bytes));
  }

  CancellingSink sink("/reinstall-b-" + RandomTag());
  InstallSession session(context, settings);
  if (c.breakage == Breakage::kCancelDuringUnpack) sink.session = &session;
  EXPECT_EQ(session.Run(sink), c.result);
  pinned.Release();
  if (*c.note) {
    bool found = false;
    for (const std::string& line : sink.Notes()) found = found || line.find(c.note) != std::string::npos;
    EXPECT_TRUE(found) << c.note;
  }
  if (other) {
    // The other run was never touched: its staged file is where it put it.
    EXPECT_EQ(ReadWholeFile(other->StagingFolder() + u"only-other.txt"), "other");
    other.reset();
  }

  EXPECT_EQ(State(), before);
  WString parent = context.installDir.substr(0, context.installDir.size() - 1);
  parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
  EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
  EXPECT_FALSE(PathExists(settings.runNoteFile));
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  if (c.result == InstallResult::kCancelled)
    ExpectEvents(sink.prefix, {});
  else
    ExpectEvents(sink.prefix, {"error"});
}

INSTANTIATE_TEST_SUITE_P(Table, ReinstallTest, ::testing::ValuesIn(kReinstallCases),
                         [](const ::testing::TestParamInfo<ReinstallCase>& info) { return info.param.name; });

// Upgrades that succeed: A, then what the product or the person does, then B. Names in the
// expectations are exact spellings as the install folder lists them, with "/".
struct UpgradeCase {
  const char* name;
  std::vector<ZipItem> a, b;  // beyond Version('A') and Version('B')
  // Between the two installs, in the install folder and in a folder outside it; false: the system
  // cannot make what the case needs.
  bool (*between)(const fs::path& installDir, const fs::path& outside);
  std::map<std::string, std::string> after;  // bytes, "<folder>" or "<missing>"
  std::map<std::string, std::string> afterIgnoringCase;  // instead, where names ignore case
  std::map<std::string, std::string> outsideAfter;
  std::string readOnlyAfter;  // a file that B makes read-only
  // B holds a file whose path in the install folder is as long as the platform allows (the
  // staging folder's path is longer).
  bool longestName = false;
};
void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.name; }

bool Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  return WriteWholeFile(Utf8ToUtf16(path.u8string()), bytes);
}

constexpr uint32_t kUnixReadOnlyProgram = (0100555u << 16) | kFileReadOnly;
constexpr uint32_t kUnixPlainFile = 0100644u << 16;

const UpgradeCase kUpgradeCases[] = {
    {"LeftoversOfAnUpgradeGo",
     {{"plugins/old.dll", "A plugin"}, {"plugins/深/x.dll", "x"}, {"manual/", ""}, {"manual/手册.txt", "A manual"}},
     {{"plugins/new.dll", "B plugin"}},
     nullptr,
     {{"only-A.txt", "<missing>"},
      {"only-B.txt", std::string(300, 'B')},
      {"plugins/old.dll", "<missing>"},
      {"plugins/深", "<missing>"},
      {"plugins/new.dll", "B plugin"},
      {"manual", "<missing>"}},
     {},
     {},
     ""},
    {"PersonsOwnFilesStay",
     {{"data/a.dat", "A data"}, {"data/sub/b.dat", "A data"}},
     {},
     [](const fs::path& dir, const fs::path&) {
       return Write(dir / "data" / "mine.txt", "mine") && Write(dir / "notes.txt", "notes") &&
              Write(dir / "data" / "sub" / "product.log", "log");
     },
     {{"data/a.dat", "<missing>"},
      {"data/mine.txt", "mine"},
      {"data/sub/b.dat", "<missing>"},
      {"data/sub/product.log", "log"},
      {"notes.txt", "notes"}},
     {},
     {},
     ""},
    // B spells A's folder "Lib" as "lib". Where names ignore case it is the same folder, which
    // stays with the product's own file in it and keeps its spelling; elsewhere they are two.
    {"CaseChangedFolder",
     {{"Lib/a.dll", "A a"}, {"Lib/same.dll", "same"}},
     {{"lib/a.dll", "B a"}, {"lib/same.dll", "same"}},
     [](const fs::path& dir, const fs::path&) { return Write(dir / "Lib" / "product.dat", "product"); },
     {{"lib/a.dll", "B a"},
      {"lib/same.dll", "same"},
      {"Lib/a.dll", "<missing>"},
      {"Lib/same.dll", "<missing>"},
      {"Lib/product.dat", "product"}},
     {{"Lib/a.dll", "B a"}, {"Lib/same.dll", "same"}, {"Lib/product.dat", "product"}, {"lib", "<missing>"}},
     {},
     ""},
    // Every name of A's folder is B's in another letter case. Where names ignore case the folder
    // is entered rather than replaced whole, so that it and its files keep their spelling.
    {"CaseChangedNames",
     {{"Bin/X.dll", "A x"}},
     {{"bin/x.dll", "B x"}},
     nullptr,
     {{"bin/x.dll", "B x"}, {"Bin", "<missing>"}},
     {{"Bin/X.dll", "B x"}, {"bin", "<missing>"}},
     {},
     ""},
    // The product's folder made a link to a folder elsewhere: it is replaced by B's folder, and
    // nothing is written, moved or removed through it.
    {"LinkedSubfolder",
     {{"plugins/p.dll", "plugin"}, {"plugins/old.dll", "old"}},
     {{"plugins/p.dll", "plugin"}},
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(outside);
       fs::rename(dir / "plugins", outside / "plugins");
       return Write(outside / "plugins" / "theirs.txt", "theirs") &&
              MakeSymbolicLink(Utf8ToUtf16((outside / "plugins").u8string()),
                               Utf8ToUtf16((dir / "plugins").u8string()), true);
     },
     {{"plugins", "<folder>"},
      {"plugins/p.dll", "plugin"},
      {"plugins/old.dll", "<missing>"},
      {"plugins/theirs.txt", "<missing>"}},
     {},
     {{"plugins/p.dll", "plugin"}, {"plugins/old.dll", "old"}, {"plugins/theirs.txt", "theirs"}},
     ""},
    // The same bytes with another mode: B's file is read-only (and executable on Unix).
    {"UnchangedFileGetsTheNewMode",
     {{"bin/tool", "tool bytes", kUnixPlainFile, true}},
     {{"bin/tool", "tool bytes", kUnixReadOnlyProgram, true}},
     nullptr,
     {{"bin/tool", "tool bytes"}},
     {},
     {},
     "bin/tool"},
    {"LongestNameTheFolderAllows", {}, {}, nullptr, {}, {}, {}, "", true},
};

class ReinstallUpgradeTest : public ReinstallFixture,
                             public ::testing::WithParamInterface<UpgradeCase> {};

// Each case ends as B byte for byte, with what the product and the person made, without what only
// A placed, with B's record of its files, and with nothing of the run left.
TEST_P(ReinstallUpgradeTest, EndsAsTheNewVersion) {
  const UpgradeCase& c = GetParam();
  settings.launchProduct = false;
  std::vector<ZipItem> a = Version('A'), b = Version('B');
  a.insert(a.end(), c.a.begin(), c.a.end());
  b.insert(b.end(), c.b.begin(), c.b.end());
  if (c.longestName) b.push_back({LongestName(0), "long"});
  settings.packageUrl = Serve(a, "A");
  RecordingSink first("/upgrade-table-a-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(first), InstallResult::kSucceeded);
  const fs::path outside = fs::path(scratch.path) / "outside";
  if (c.between && !c.between(fs::path(context.installDir), outside))
    GTEST_SKIP() << "this system cannot make what the case needs (a folder link under Wine)";

  settings.packageUrl = Serve(b, "B");
  RecordingSink second("/upgrade-table-b-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(second), InstallResult::kSucceeded);

  const InstalledState state = State();
  // Archives hold both separators; the record and the checks here use "/".
  auto slashed = [](std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return Utf8ToUtf16(name);
  };
  for (const ZipItem& item : b) {
    if (item.name.back() == '/') continue;
    EXPECT_TRUE(ReadWholeFile(context.installDir + slashed(item.name)) == item.data) << item.name;
  }
  const bool namesIgnoreCase = FileNameKey(u"a") == FileNameKey(u"A");
  for (const auto& [name, expected] : namesIgnoreCase && !c.afterIgnoringCase.empty()
                                          ? c.afterIgnoringCase
                                          : c.after) {
    const bool folder = std::count(state.folders.begin(), state.folders.end(), name) > 0;
    const auto file = state.files.find(name);
    if (expected == "<missing>")
      EXPECT_TRUE(!folder && file == state.files.end()) << name;
    else if (expected == "<folder>")
      EXPECT_TRUE(folder) << name;
    else
      EXPECT_TRUE(file != state.files.end() && file->second == expected) << name;
  }
  for (const auto& [name, expected] : c.outsideAfter)
    EXPECT_EQ(ReadWholeFile(Utf8ToUtf16((outside / fs::u8path(name)).u8string())), expected) << name;
  if (!c.readOnlyAfter.empty()) {
    const fs::perms perms = fs::status(fs::path(context.installDir) / fs::u8path(c.readOnlyAfter)).permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
  }

  // The record lists what B placed: its entries and the folders on their way.
  std::set<WString> expected, recorded;
  for (const ZipItem& item : b) {
    const WString name = slashed(item.name);
    for (size_t cut = name.find(u'/'); cut != WString::npos && cut + 1 < name.size(); cut = name.find(u'/', cut + 1))
      expected.insert(name.substr(0, cut + 1));
    expected.insert(name);
  }
  std::vector<WString> names;
  ASSERT_TRUE(ParseInstalledFiles(ReadWholeFile(context.installDir + kInstalledFilesName), names));
  recorded.insert(names.begin(), names.end());
  EXPECT_EQ(recorded, expected);

  WString parent = context.installDir.substr(0, context.installDir.size() - 1);
  parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
  EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
  EXPECT_FALSE(PathExists(settings.runNoteFile));
  ExpectEvents(second.prefix, {"succeed"});
}

INSTANTIATE_TEST_SUITE_P(Table, ReinstallUpgradeTest, ::testing::ValuesIn(kUpgradeCases),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) { return info.param.name; });

// A file system mounted on a subfolder of a folder that B replaces whole (a tmpfs here; a bind
// mount of someone's data alike) moves with that folder into the backup. The upgrade succeeds;
// the clean-up leaves everything on the mount as it was, keeps the run and says why, and the next
// start removes the run once nothing is mounted there.
TEST_F(ReinstallTest, MountInAReplacedFolderIsKeptWithTheRun) {
  settings.launchProduct = false;
  std::vector<ZipItem> itemsOfA = Version('A'), itemsOfB = Version('B');
  itemsOfA.push_back({"cache/store/index.dat", "A index"});
  itemsOfB.push_back({"cache/store/index.dat", "B index"});
  settings.packageUrl = Serve(itemsOfA, "A");
  RecordingSink first("/mounted-a-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(first), InstallResult::kSucceeded);
  // Only names B has too: cache is covered by B's and moves whole, its mount with it.
  const WString store = context.installDir + u"cache" + sep + u"store";
  const std::string theirs = "someone's own index\n" + std::string(3000, 'i');
  SmallVolume volume;
  if (!volume.Mount(store, 1))
    GTEST_SKIP() << "no volume can be mounted here (Linux as root mounts a tmpfs)";
  ASSERT_TRUE(WriteWholeFile(store + sep + u"index.dat", theirs));

  settings.packageUrl = Serve(itemsOfB, "B");
  RecordingSink second("/mounted-b-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(second), InstallResult::kSucceeded)
      << ::testing::PrintToString(second.Notes());
  EXPECT_EQ(ReadWholeFile(store + sep + u"index.dat"), "B index");

  WString parent = context.installDir.substr(0, context.installDir.size() - 1);
  parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
  std::vector<WString> beside = FolderNames(parent);
  ASSERT_EQ(beside.size(), kBesideInstallFolder.size() + 1);
  WString run;
  for (const WString& name : beside)
    if (std::find(kBesideInstallFolder.begin(), kBesideInstallFolder.end(), name) == kBesideInstallFolder.end())
      run = parent + name + sep;
  EXPECT_EQ(ReadWholeFile(run + u"backup" + sep + u"cache" + sep + u"store" + sep + u"index.dat"), theirs);
  const std::string kept = "clean-up: the backups in " + Utf16ToUtf8(run) +
                           " could not be removed: on another volume";
  bool said = false;
  for (const std::string& line : second.Notes()) said = said || line.find(kept) != std::string::npos;
  EXPECT_TRUE(said) << kept;
  EXPECT_TRUE(PathExists(settings.runNoteFile));

  volume.Unmount();
  const RecoveryReport recovery = RecoverInterruptedRuns(settings.runNoteFile);
  ASSERT_EQ(recovery.lines.size(), 1u);
  EXPECT_NE(recovery.lines[0].find("clean-up finished"), std::string::npos) << recovery.lines[0];
  EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
  EXPECT_FALSE(PathExists(settings.runNoteFile));
  ExpectEvents(second.prefix, {"succeed"});
}

// Entries unpacked while the package arrives. The server paces the package (rate=...) so that
// its first entries are whole long before its last byte, and a big stored entry at its end keeps
// the transfer going while they are unpacked.
std::string RandomBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

constexpr int kPacedBytesPerSecond = 200000;
const char kStreamedNote[] = "unpacked while downloading: ";

// The counts of the "unpacked while downloading" line: entries unpacked, entries left in place;
// -1 each when there is no such line.
std::pair<int, int> StreamedCounts(const std::string& note) {
  int unpacked = -1, left = -1;
  if (std::sscanf(note.c_str(), "unpacked while downloading: %d entries, %d left in place", &unpacked,
                  &left) != 2)
    return {-1, -1};
  return {unpacked, left};
}

// Holds the transfer once `at` bytes of the package have arrived, until the stream has unpacked
// the file `name` into staging (half a minute at most). The stream runs at the lowest priority:
// on a busy machine it may reach nothing while the rest of a paced package arrives.
class HoldingSink : public RecordingSink {
 public:
  HoldingSink(std::string prefix, int64_t at, WString name)
      : RecordingSink(std::move(prefix)), at_(at), name_(std::move(name)) {}

  void DownloadProgress(int64_t total, int64_t received, double speed) override {
    if (!held && received >= at_) {
      held = true;
      staged = WaitUntilStaged();
    }
    RecordingSink::DownloadProgress(total, received, speed);
  }

  bool held = false;    // the transfer reached `at`
  bool staged = false;  // and `name` was unpacked meanwhile

 private:
  bool WaitUntilStaged() {
    const std::string line = "staging folder ";
    const std::string folder = Note(line);
    if (folder.empty()) return false;
    const WString path = Utf8ToUtf16(folder.substr(line.size())) + u"staging" +
                         static_cast<char16_t>(fs::path::preferred_separator) + name_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!PathExists(path) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return PathExists(path);
  }

  const int64_t at_;
  const WString name_;
};

std::string ServePaced(const std::string& bytes, std::vector<WString>& served, const std::string& query) {
  const std::string name = "stream-" + RandomTag() + ".zip";
  served.push_back(test_server::PackagesFolder() + Utf8ToUtf16(name));
  EXPECT_TRUE(WriteWholeFile(served.back(), bytes));
  return "/package/" + name + "?rate=" + std::to_string(kPacedBytesPerSecond) + query;
}

// Every file and folder below `root` with its permission bits and its bytes' digest, the records
// (main.ini, the installed files) left out.
std::map<std::string, std::string> Tree(const WString& root) {
  std::map<std::string, std::string> tree;
  for (auto& e : fs::recursive_directory_iterator(fs::path(root))) {
    const std::string name = fs::relative(e.path(), fs::path(root)).generic_u8string();
    if (name == "main.ini" || name == "installed-files.txt") continue;
    const auto perms = static_cast<int>(e.symlink_status().permissions());
    tree[name] = e.is_directory() ? "folder " + std::to_string(perms)
                                  : std::to_string(perms) + " md5 " +
                                        Md5Hex(ReadWholeFile(Utf8ToUtf16(e.path().u8string())));
  }
  return tree;
}

std::vector<RawZipEntry> StreamedItems() {
  std::vector<RawZipEntry> items = {
      {"plugins/imageformats/qjpeg.dll", RandomBytes(3000, 5), true},
      {"translations\\语言\\简体中文\\界面.qm", "简体中文界面\n"},
      {"资源\\图标/大\\应用.png", "\x89PNG", true},
      {"bin/", ""},
      {"bin/app", "program", true, false, false, 0100755},
      {"文档/说明.txt", "青禾 readme\n", true},
      {"stored.bin", RandomBytes(5000, 1)},
      {"empty.dat", ""},
      {"zip64.txt", std::string(3000, 'z'), true, false, true},
      {"数据/", ""},
      {"数据/deflated.txt", std::string(20000, 'd'), true, false, false, 0100644},
  };
  // Entries whose sizes follow their data end the headers the stream can follow.
  items.push_back({"later/descriptor.txt", std::string(4000, 'l'), true, true});
  items.push_back({"later/descriptor64.bin", RandomBytes(3000, 2), false, true, true});
  items.push_back({"later/after.txt", "after", true});
  return items;
}

TEST_F(InstallSessionTest, StreamingGivesTheClassicTree) {
  settings.launchProduct = false;
  std::vector<RawZipEntry> items = StreamedItems();
  // The followed entries first, the padding that keeps the transfer going before the descriptor
  // entries.
  items.insert(std::find_if(items.begin(), items.end(),
                            [](const RawZipEntry& item) { return item.descriptor; }),
               {"padding.bin", RandomBytes(kPacedBytesPerSecond, 3)});
  const std::string bytes = RawZip(items);
  std::vector<WString> served;
  settings.packageUrl = test_server::Url(ServePaced(bytes, served, ""));
  // A quarter in, the entries in front of the padding have arrived: they are unpacked first.
  HoldingSink sink("/stream-tree-" + RandomTag(), static_cast<int64_t>(bytes.size() / 4), u"stored.bin");
  EXPECT_TRUE(Installed(InstallSession(context, settings).Run(sink)));
  EXPECT_GT(StreamedCounts(sink.Note(kStreamedNote)).first, 0)
      << "nothing was unpacked while the package arrived";

  const WString classic = scratch.path + u"classic" + sep;
  const WString archive = scratch.path + u"classic.zip";
  ASSERT_TRUE(WriteWholeFile(archive, bytes));
  fs::create_directories(fs::path(classic));
  ASSERT_TRUE(ExtractWhole(archive, classic));
  EXPECT_EQ(Tree(context.installDir), Tree(classic));
  EXPECT_TRUE(ReadWholeFile(context.installDir + u"later" + sep + u"descriptor.txt") == std::string(4000, 'l'));
  for (const WString& path : served) DeleteFilePath(path);
}

// A directory that disagrees with the local headers refuses the package whole, whether the
// stream followed them as the package arrived or the package is unpacked once it is whole: the
// verdict is the package's, not the download's. The previous version stays as it was.
TEST_F(ReinstallTest, DisagreeingDirectoryIsRefusedWhole) {
  ASSERT_EQ(InstallVersionA("/disagree-a-"), InstallResult::kSucceeded);
  const InstalledState before = State();

  for (bool streamed : {true, false})
  for (DirectoryLie lie : {DirectoryLie::kOmitsEntry, DirectoryLie::kChangesSize, DirectoryLie::kChangesStoredSize,
                           DirectoryLie::kChangesName}) {
    settings.unpackWhileDownloading = streamed;
    SCOPED_TRACE(streamed ? "streamed" : "unpacked afterwards");
    // The first entry's sizes are in its header's ZIP64 field, which the reader does not hold
    // against the directory's.
    const std::vector<RawZipEntry> items = {
        {"only-B.txt", "B's own file", false, false, true},
        {"文档/说明.txt", "青禾 readme\nversion B\n"},
        {"padding.bin", RandomBytes(kPacedBytesPerSecond, 4)},
    };
    settings.packageUrl = test_server::Url(ServePaced(RawZip(items, lie, 0), served, ""));
    RecordingSink sink("/disagree-b-" + RandomTag());
    EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged)
        << static_cast<int>(lie);
    EXPECT_NE(sink.Note("the package's directory disagrees"), "") << static_cast<int>(lie);
    EXPECT_EQ(State(), before) << static_cast<int>(lie);
    EXPECT_TRUE(FolderNames(folders.temporary).empty());
  }
}

// A file entry where another entry needs a folder would, unpacked, remove the other and leave the
// record listing names that are not there: the package is refused whole, in either order and
// whether it was unpacked as it arrived or afterwards. The previous version stays as it was.
TEST_F(ReinstallTest, FileWhereAFolderGoesIsRefusedWhole) {
  ASSERT_EQ(InstallVersionA("/clash-a-"), InstallResult::kSucceeded);
  const InstalledState before = State();
  const bool namesIgnoreCase = FileNameKey(u"a") == FileNameKey(u"A");

  struct Case {
    const char* label;
    std::vector<RawZipEntry> clashing;
    const char* note;  // the two entries, as the log names them
    bool onlyIgnoringCase;
  } const cases[] = {
      {"file, then folder", {{"文档", "a file"}, {"文档/", ""}, {"文档/说明.txt", "readme"}},
       "the entries 文档 and 文档/ reach", false},
      {"folder, then file", {{"文档/说明.txt", "readme"}, {"文档", "a file"}},
       "the entries 文档/说明.txt and 文档 reach", false},
      {"file, then a deeper entry", {{"bin/tool", "a file"}, {"bin/tool/lib/x.dll", "x"}},
       "the entries bin/tool and bin/tool/lib/x.dll reach", false},
      {"names differing in case", {{"Docs/a.txt", "a"}, {"docs", "a file"}},
       "the entries Docs/a.txt and docs reach", true},
  };
  for (const Case& c : cases) {
    if (c.onlyIgnoringCase && !namesIgnoreCase) continue;
    for (bool streamed : {true, false}) {
      settings.unpackWhileDownloading = streamed;
      SCOPED_TRACE(std::string(c.label) + (streamed ? ", streamed" : ", unpacked afterwards"));
      std::vector<RawZipEntry> items = {{"only-B.txt", "B's own file"}};
      items.insert(items.end(), c.clashing.begin(), c.clashing.end());
      items.push_back({"padding.bin", RandomBytes(kPacedBytesPerSecond, 5)});
      settings.packageUrl = test_server::Url(ServePaced(RawZip(items), served, ""));
      RecordingSink sink("/clash-b-" + RandomTag());
      EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged);
      EXPECT_NE(sink.Note(std::string("the package was refused: ") + c.note), "");
      EXPECT_EQ(State(), before);
      EXPECT_TRUE(FolderNames(folders.temporary).empty());
    }
  }
}

// An upgrade shows the new version whole the moment its outcome is told; what it replaced and
// the downloaded package go only after that, and nothing of them stays.
TEST_F(ReinstallTest, UpgradeIsWholeWhenToldAndCleanAfterwards) {
  ASSERT_EQ(InstallVersionA("/upgrade-a-"), InstallResult::kSucceeded);
  settings.packageUrl = Serve(Version('B'), "B");
  RecordingSink second("/upgrade-b-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(second), InstallResult::kSucceeded);
  const InstalledState b = State();
  ASSERT_EQ(b.files.count("only-B.txt"), 1u);

  // Once more from A: the sink looks at the folder when the outcome reaches it.
  class LookingSink : public RecordingSink {
   public:
    using RecordingSink::RecordingSink;
    void Finished(const InstallOutcome& outcome) override {
      told = look();
      RecordingSink::Finished(outcome);
    }
    std::function<InstalledState()> look;
    InstalledState told;
  };
  settings.packageUrl = Serve(Version('A'), "A");
  LookingSink third("/upgrade-c-" + RandomTag());
  third.look = [this] { return State(); };
  ASSERT_EQ(InstallSession(context, settings).Run(third), InstallResult::kSucceeded);
  EXPECT_EQ(third.told, State());
  EXPECT_NE(third.told.files["文档/说明.txt"].find("version A"), std::string::npos);
  WString parent = context.installDir.substr(0, context.installDir.size() - 1);
  parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
  EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
  EXPECT_FALSE(PathExists(settings.runNoteFile));
  EXPECT_TRUE(FolderNames(folders.temporary).empty());
  ExpectEvents(third.prefix, {"succeed"});
}

// A transfer dropped halfway continues where it stopped, and so does the stream (and a framed
// package's decoder); one that must start again from zero (the server ignores ranges) unpacks the
// package afterwards instead (a framed one decoded again from its start). The pin is the digest
// of the bytes downloaded.
TEST_F(InstallSessionTest, DroppedTransferEndsWhole) {
  settings.launchProduct = false;
  std::vector<RawZipEntry> items = StreamedItems();
  items.resize(8);
  std::vector<RawZipEntry> framedItems = items;
  items.push_back({"padding.bin", RandomBytes(kPacedBytesPerSecond / 2, 5)});
  items.push_back({"tail.txt", std::string(30000, 't'), true});
  // The first blocks of the frame (each 128 KB of the ZIP) are small and arrive well before the
  // half: the entries in them are unpacked before the drop.
  framedItems.push_back({"译文/长文.txt", std::string(300000, 'w')});  // stored: the frame compresses it
  framedItems.push_back({"padding.bin", RandomBytes(kPacedBytesPerSecond, 5)});
  framedItems.push_back(items.back());
  const struct {
    const char* kind;
    std::string bytes;
  } packages[] = {{"plain", RawZip(items)}, {"framed", ZstdFrame(RawZip(framedItems))}};
  struct Case {
    const char* query;
    const char* streamNote;
  } cases[] = {{"", kStreamedNote}, {"&ranges=ignore", "unpacking while downloading discarded"}};
  int run = 0;
  for (const auto& package : packages) {
    const std::string drop = "&drop=" + std::to_string(package.bytes.size() / 2);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(package.kind) + c.query);
      context.installDir = scratch.path + u"run" + Utf8ToUtf16(std::to_string(run++)) + sep;
      std::vector<WString> served;
      const std::string target = ServePaced(package.bytes, served, drop + c.query);
      settings.packageUrl = test_server::Url(target);
      // The digest taken while the package arrived (or, started again, of the whole file) is
      // the pinned one.
      settings.packageSha256 = Sha256OfFile(served.back());
      // Signed too: the BLAKE2b taken alike verifies. The signature's address keeps the query.
      std::string reason;
      ASSERT_TRUE(ParseSigningKeys(minisign_signer::PublicKey("a"), settings.packageKeys, reason));
      const std::string version = "1." + std::to_string(run);
      served.push_back(served.back() + u".minisig");
      ASSERT_TRUE(WriteWholeFile(served.back(), minisign_signer::Sign("a", package.bytes,
          "product:" + Utf16ToUtf8(kProductKey) + " version:" + version)));
      // A quarter of the package in, before the drop, the entries in front of the padding are
      // unpacked: the second attempt continues them or discards them.
      HoldingSink sink("/stream-drop-" + RandomTag(), static_cast<int64_t>(package.bytes.size() / 4),
                       u"stored.bin");
      EXPECT_TRUE(Installed(InstallSession(context, settings).Run(sink)));
      EXPECT_TRUE(sink.staged) << "nothing the first attempt brought was unpacked";
      EXPECT_EQ(sink.Note("signature: valid"), "signature: valid, " + Utf16ToUtf8(kProductKey) + " version " + version);
      EXPECT_EQ(sink.attempts.size(), 2u);
      EXPECT_NE(sink.Note(c.streamNote), "");
      const long long sent = test_server::Sent(target);
      // Resumed: about the package once; started again: half of it more.
      const long long size = static_cast<long long>(package.bytes.size());
      if (*c.query == '\0') {
        EXPECT_LT(sent, size + size / 4) << sent;
      } else {
        EXPECT_GT(sent, size + size / 4) << sent;
      }
      EXPECT_TRUE(ReadWholeFile(context.installDir + u"tail.txt") == std::string(30000, 't'));
      EXPECT_TRUE(ReadWholeFile(context.installDir + u"stored.bin") == RandomBytes(5000, 1));
      EXPECT_EQ(ReadWholeFile(context.installDir + u"bin" + sep + u"app"), "program");
      EXPECT_EQ(ReadWholeFile(EntryDestination(context.installDir, "translations/语言/简体中文/界面.qm")),
                "简体中文界面\n");
      for (const WString& path : served) DeleteFilePath(path);
    }
  }
}

// A first attempt that brings a plain ZIP, dropped, and a second from zero that brings the package
// framed: both forms are unpacked into the one staging folder as they arrive, and what the first
// attempt's entries left there is not of the package that installs.
TEST_F(InstallSessionTest, EntriesOfAnEarlierAttemptInTheOtherFormDoNotInstall) {
  settings.launchProduct = false;
  const std::string plain =
      RawZip({{"earlier.txt", "from the first attempt"},
              {"padding.bin", RandomBytes(kPacedBytesPerSecond, 7)}});
  const std::string framed = ZstdFrame(RawZip(
      {{"fresh.txt", "from the second attempt"}, {"more.bin", RandomBytes(kPacedBytesPerSecond / 2, 8)}}));
  ASSERT_FALSE(framed.empty());
  std::vector<WString> served;
  const std::string target =
      ServePaced(plain, served, "&validator=etag&drop=" + std::to_string(plain.size() / 2));
  settings.packageUrl = test_server::Url(target);
  const WString framedCopy = scratch.path + u"framed.zst";
  ASSERT_TRUE(WriteWholeFile(framedCopy, framed));
  settings.packageSha256 = Sha256OfFile(framedCopy);
  // Between the attempts the server's file becomes the framed package, once the first
  // attempt's entry is in staging.
  struct SwappingSink : HoldingSink {
    using HoldingSink::HoldingSink;
    void DownloadFinished(int attempt, const std::string&, const DownloadOutcome&) override {
      if (attempt == 0) swapped = WriteWholeFile(file, replacement);
    }
    WString file;
    std::string replacement;
    bool swapped = false;
  };
  SwappingSink sink("/stream-other-form-" + RandomTag(), static_cast<int64_t>(plain.size() / 4),
                    u"earlier.txt");
  sink.file = served.back();
  sink.replacement = framed;
  EXPECT_TRUE(Installed(InstallSession(context, settings).Run(sink)));
  ASSERT_TRUE(sink.staged) << "the first attempt's entry never reached staging";
  ASSERT_TRUE(sink.swapped);
  EXPECT_EQ(sink.attempts.size(), 2u);
  EXPECT_NE(sink.Note("unpacking while downloading discarded"), "");
  EXPECT_EQ(ReadWholeFile(context.installDir + u"fresh.txt"), "from the second attempt");
  EXPECT_FALSE(PathExists(context.installDir + u"earlier.txt"));
  EXPECT_FALSE(PathExists(context.installDir + u"padding.bin"));
  for (const WString& path : served) DeleteFilePath(path);
}

// The streamed line counts what happened on disk: a reinstall leaves the files the install folder
// already holds byte for byte where they are (the same files, not copies), and the line counts
// those apart from the ones it really unpacked.
TEST_F(InstallSessionTest, StreamedLineCountsWhatWasUnpacked) {
  settings.launchProduct = false;
  // The stream follows entries in the archive's order and stops at the descriptor entry, which
  // keeps the transfer going meanwhile.
  auto version = [](char v) {
    return std::vector<RawZipEntry>{
        {"same-1.txt", "unchanged one\n", true},
        {"文档/same-2.txt", "unchanged two\n"},
        {"changed.txt", std::string("version ") + v + "\n", true},
        {"文档/changed.bin", RandomBytes(3000, static_cast<unsigned>(v))},
        {"padding.bin", RandomBytes(kPacedBytesPerSecond / 2, static_cast<unsigned>(v) + 100), false, true}};
  };
  std::vector<WString> served;
  settings.packageUrl = test_server::Url(ServePaced(RawZip(version('A')), served, ""));
  RecordingSink first("/stream-count-a-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(first), InstallResult::kSucceeded);
  EXPECT_EQ(StreamedCounts(first.Note(kStreamedNote)).second, 0) << first.Note(kStreamedNote);

  // A second name for each installed file tells afterwards whether it is still the same file.
  const std::vector<RawZipEntry> b = version('B');
  const WString links = scratch.path + u"links" + sep;
  fs::create_directories(fs::path(links));
  for (size_t i = 0; i < b.size(); ++i)
    fs::create_hard_link(fs::path(context.installDir + Utf8ToUtf16(b[i].name)),
                         fs::path(links + Utf8ToUtf16(std::to_string(i))));

  const std::string zipOfB = RawZip(b);
  settings.packageUrl = test_server::Url(ServePaced(zipOfB, served, ""));
  // A quarter in, the first three entries have arrived: the two unchanged are left in place, the
  // changed one is unpacked into staging.
  HoldingSink second("/stream-count-b-" + RandomTag(), static_cast<int64_t>(zipOfB.size() / 4),
                     u"changed.txt");
  ASSERT_EQ(InstallSession(context, settings).Run(second), InstallResult::kSucceeded);
  const auto [unpacked, left] = StreamedCounts(second.Note(kStreamedNote));
  SCOPED_TRACE(second.Note(kStreamedNote));
  ASSERT_GT(unpacked + left, 0) << "nothing was followed while the package arrived";
  ASSERT_LT(static_cast<size_t>(unpacked + left), b.size()) << "the descriptor entry waits";
  // The first unpacked + left entries were followed: those still the same file were left.
  int same = 0, renewed = 0;
  for (int i = 0; i < unpacked + left; ++i) {
    const WString installed = context.installDir + Utf8ToUtf16(b[i].name);
    EXPECT_TRUE(ReadWholeFile(installed) == b[i].data) << b[i].name;
    (fs::equivalent(fs::path(installed), fs::path(links + Utf8ToUtf16(std::to_string(i)))) ? same
                                                                                           : renewed)++;
  }
  EXPECT_EQ(left, same);
  EXPECT_EQ(unpacked, renewed);
  for (const WString& path : served) DeleteFilePath(path);
}

// What was unpacked while the package arrived already holds its space: the check before the rest
// is unpacked counts only the rest, so a package that fits the volume once is installed.
TEST_F(InstallSessionTest, StreamedEntriesAreNotCountedTwiceForSpace) {
  SmallVolume volume;
  const WString mountPoint = scratch.path + u"small";
  fs::create_directories(fs::path(mountPoint));
  if (!volume.Mount(mountPoint, 3))
    GTEST_SKIP() << "no small volume can be mounted here (Linux as root mounts a tmpfs)";
  context.installDir = mountPoint + sep + u"安装 dir" + sep;
  settings.launchProduct = false;
  // 2 MB arrive within a second and are unpacked while the last 400 KB follow; the whole package
  // fits the 3 MB volume once, not twice.
  const std::string big = RandomBytes(2 << 20, 8), rest = RandomBytes(400 << 10, 9);
  const std::string name = "fits-once-" + RandomTag() + ".zip";
  std::vector<WString> served{test_server::PackagesFolder() + Utf8ToUtf16(name)};
  ASSERT_TRUE(WriteWholeFile(served.back(), RawZip({{"big.bin", big}, {"rest.bin", rest}})));
  settings.packageUrl = test_server::Url("/package/" + name + "?rate=" + std::to_string(2 << 20));
  HoldingSink sink("/fits-once-" + RandomTag(), (2 << 20) + (100 << 10), u"big.bin");
  EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kSucceeded)
      << sink.Note("not enough free space");
  EXPECT_GT(StreamedCounts(sink.Note(kStreamedNote)).first, 0)
      << "nothing was unpacked while the package arrived, so this run shows nothing";
  EXPECT_TRUE(ReadWholeFile(context.installDir + u"big.bin") == big);
  EXPECT_TRUE(ReadWholeFile(context.installDir + u"rest.bin") == rest);
  for (const WString& path : served) DeleteFilePath(path);
}

// A fresh install that fails leaves no install folder behind.
TEST_F(InstallSessionTest, FailedFreshInstallLeavesNoFolder) {
  fs::remove(fs::path(context.installDir));
  const std::string name = "fresh-damaged-" + RandomTag() + ".zip";
  const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
  ASSERT_TRUE(WriteWholeFile(path, test_server::Pattern(4096)));
  settings.packageUrl = test_server::Url("/package/" + name);
  RecordingSink sink("/fresh-" + RandomTag());
  EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged);
  DeleteFilePath(path);
  EXPECT_EQ(FolderNames(scratch.path + u"outer"), std::vector<WString>{kBesideInstallFolder[0]});
}

// The texts a failed run shows, and the download's place on the bar.
TEST(InstallDisplayTest, TextsAndBarValues) {
  EXPECT_EQ(FailureText(InstallResult::kCannotWrite, u"D:\\Apps\\QH\\"), u"无法写入安装文件夹：D:\\Apps\\QH\\");
  EXPECT_FALSE(FailureText(InstallResult::kDownloadFailed, u"x").empty());
  EXPECT_FALSE(FailureText(InstallResult::kPackageDamaged, u"x").empty());
  EXPECT_TRUE(FailureText(InstallResult::kSucceeded, u"x").empty());
  EXPECT_TRUE(FailureText(InstallResult::kCancelled, u"x").empty());
  EXPECT_EQ(ProgressText(1), u"正在安装，请不要关闭：1%");
  EXPECT_EQ(ProgressText(49.6), u"正在安装，请不要关闭：50%");
  EXPECT_EQ(ProgressText(100), u"正在安装，请不要关闭：");
  double percent = -1;
  EXPECT_FALSE(ProgressPlan::Download(0, 10, percent));
  EXPECT_FALSE(ProgressPlan::Download(1000, 0, percent));
  EXPECT_TRUE(ProgressPlan::Download(1000, 1, percent));
  EXPECT_EQ(percent, 2);
  EXPECT_TRUE(ProgressPlan::Download(1000, 1000, percent));
  EXPECT_EQ(percent, 50);
}

}  // namespace

// Packages framed whole in one zstd frame: the ZIP inside is what installs, the same tree as the
// plain ZIP gives, whether it is unpacked as it arrives or after the download.
TEST_F(InstallSessionTest, FramedPackageGivesThePlainTree) {
  settings.launchProduct = false;
  std::vector<RawZipEntry> forms = StreamedItems();
  // Incompressible, so that the transfer goes on while the first entries are unpacked.
  forms.insert(std::find_if(forms.begin(), forms.end(),
                            [](const RawZipEntry& item) { return item.descriptor; }),
               {"padding.bin", RandomBytes(kPacedBytesPerSecond, 3)});
  const WString nestedZip = scratch.path + u"nested.zip";
  std::vector<ZipItem> nested = NestedItems();
  nested.push_back({"big-deflated.txt", std::string(300000, 'n')});
  nested.push_back({"padding.bin", RandomBytes(kPacedBytesPerSecond, 4), 0, false, true});
  ASSERT_TRUE(MakeZip(nestedZip, nested));
  // Each with a file in its first block of the frame (128 KB of the ZIP; whole once three
  // quarters of the frame are in) that the stream unpacks before the rest arrives.
  const struct {
    const char* name;
    std::string zip;
    const char16_t* early;
  } inners[] = {{"forms", RawZip(forms), u"stored.bin"},
                {"nested", ReadWholeFile(nestedZip), u"big-deflated.txt"}};
  std::vector<WString> served;
  int run = 0;
  for (const auto& inner : inners) {
    const WString plain = scratch.path + u"plain-" + Utf8ToUtf16(inner.name) + sep;
    const WString archive = scratch.path + u"plain.zip";
    ASSERT_TRUE(WriteWholeFile(archive, inner.zip));
    fs::create_directories(fs::path(plain));
    ASSERT_TRUE(ExtractWhole(archive, plain));
    const std::string frame = ZstdFrame(inner.zip);
    ASSERT_FALSE(frame.empty());
    for (bool streaming : {true, false}) {
      SCOPED_TRACE(std::string(inner.name) + (streaming ? " streaming" : " classic"));
      // A fresh folder each time: nothing already in place is left out.
      context.installDir = scratch.path + u"run" + Utf8ToUtf16(std::to_string(run++)) + sep;
      settings.unpackWhileDownloading = streaming;
      settings.packageUrl = test_server::Url(ServePaced(frame, served, ""));
      HoldingSink sink("/framed-tree-" + RandomTag(),
                       streaming ? static_cast<int64_t>(frame.size() * 3 / 4) : INT64_MAX, inner.early);
      EXPECT_TRUE(Installed(InstallSession(context, settings).Run(sink)));
      EXPECT_NE(sink.Note("package decoded: "), "");
      const std::string streamed = sink.Note(kStreamedNote);
      if (streaming) {
        EXPECT_TRUE(streamed != "" && streamed != std::string(kStreamedNote) + "0 entries")
            << "nothing was unpacked while the package arrived";
      }
      EXPECT_EQ(Tree(context.installDir), Tree(plain));
      EXPECT_TRUE(FolderNames(folders.temporary).empty());
    }
  }
  for (const WString& path : served) DeleteFilePath(path);
}

// Each damaged frame is refused whole over a good install of A: A stays byte for byte with its
// records, and nothing of the package (download, decoded ZIP, staging) is left.
TEST_F(ReinstallTest, DamagedFrameLeavesThePreviousVersionWhole) {
  ASSERT_EQ(InstallVersionA("/frame-damage-a-"), InstallResult::kSucceeded);
  const InstalledState before = State();

  std::vector<ZipItem> itemsOfB = Version('B');
  // Several blocks of frame, the first ones unpacked before the damage arrives.
  itemsOfB.push_back({"padding.bin", RandomBytes(3 * kPacedBytesPerSecond / 2, 6), 0, false, true});
  const WString zipOfB = scratch.path + u"b.zip";
  ASSERT_TRUE(MakeZip(zipOfB, itemsOfB));
  const std::string frame = ZstdFrame(ReadWholeFile(zipOfB));
  ASSERT_GT(frame.size(), 300000u);

  itemsOfB.push_back({"damaged.bin", "DAMAGE-ME" + std::string(2000, 'd'), 0, false, true});
  ASSERT_TRUE(MakeZip(zipOfB, itemsOfB));
  std::string crcDamaged = ReadWholeFile(zipOfB);
  crcDamaged[crcDamaged.find("DAMAGE-ME")] = 'X';

  std::string flipped = frame, badChecksum = frame, declaresMore = frame;
  flipped[frame.size() / 2] ^= 0x40;
  badChecksum.back() ^= 0x01;
  size_t sizeField = 0, sizeBytes = 0;
  FrameContentSizeField(frame, sizeField, sizeBytes);
  ASSERT_GT(sizeBytes, 0u);
  ASSERT_NE(static_cast<unsigned char>(declaresMore[sizeField]), 0xFF);
  ++declaresMore[sizeField];

  const struct {
    const char* name;
    std::string package;
    const char* note;  // the log line that says why, or null where extraction says it
  } cases[] = {
      {"cut at a third", frame.substr(0, frame.size() / 3), "the package's frame was refused"},
      {"cut at two thirds", frame.substr(0, 2 * frame.size() / 3), "the package's frame was refused"},
      {"cut in its checksum", frame.substr(0, frame.size() - 1), "the package's frame was refused"},
      {"flipped byte in a block", flipped, "the package's frame was refused"},
      {"bad checksum", badChecksum, "the package's frame was refused"},
      {"window over 128 MB", ZstdFrame(ReadWholeFile(zipOfB), 3, 28),
       "the package's frame was refused: the package's frame needs a window over 128 MB"},
      {"garbage after the frame", frame + test_server::Pattern(100), "the package's frame was refused"},
      {"declares one byte more", declaresMore, "the package's frame was refused"},
      {"inner CRC error", ZstdFrame(crcDamaged), "extraction failed"},
      {"not a ZIP inside", ZstdFrame(test_server::Pattern(4096)), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "frame-damage-" + RandomTag() + ".zip";
    served.push_back(test_server::PackagesFolder() + Utf8ToUtf16(name));
    ASSERT_TRUE(WriteWholeFile(served.back(), c.package));
    settings.packageUrl =
        test_server::Url("/package/" + name + "?rate=" + std::to_string(2 * kPacedBytesPerSecond));
    RecordingSink sink("/frame-damage-b-" + RandomTag());
    EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged);
    if (c.note) {
      EXPECT_NE(sink.Note(c.note), "");
    }
    EXPECT_EQ(State(), before);
    WString parent = context.installDir.substr(0, context.installDir.size() - 1);
    parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
    EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
    EXPECT_TRUE(FolderNames(folders.temporary).empty());
    ExpectEvents(sink.prefix, {"error"});
  }
}

// The packaging tool's package (tests/tools/made_package_fixture.py) installs the folder it was
// made from: every file, folder, mode and Chinese name.
TEST_F(InstallSessionTest, ToolsPackageInstallsItsFolder) {
  const char* made = std::getenv("QH_TEST_MADE_PACKAGE");
  ASSERT_NE(made, nullptr);
  const WString folder = Utf8ToUtf16(made) + sep;
  const std::string package = ReadWholeFile(folder + u"package.zst");
  ASSERT_EQ(package.substr(0, 4), "\x28\xB5\x2F\xFD");
  std::vector<WString> served;
  settings.launchProduct = false;
  settings.packageUrl = test_server::Url(ServePaced(package, served, ""));
  settings.packageSha256 = Sha256OfFile(served.back());
  RecordingSink sink("/made-package-" + RandomTag());
  EXPECT_TRUE(Installed(InstallSession(context, settings).Run(sink)));
  const std::map<std::string, std::string> tree = Tree(context.installDir);
  EXPECT_EQ(tree, Tree(folder + u"product" + sep));
  EXPECT_EQ(tree.count("翻译/语言/简体中文/界面.qm"), 1u);
  for (const WString& path : served) DeleteFilePath(path);
}

// Packages signed by the vendor. A signed install of version 2.0 comes first; each refused
// package leaves it byte for byte with its records (the signed version among them) and nothing
// of the run beside it. Then the same version repairs and a newer one upgrades; an older one is
// refused over it.
TEST_F(ReinstallTest, SignedPackagesInstallOnlyWithAValidSignature) {
  namespace signer = minisign_signer;
  const std::string product = "product:" + Utf16ToUtf8(kProductKey);
  std::string reason;
  ASSERT_TRUE(ParseSigningKeys(signer::PublicKey("a"), settings.packageKeys, reason)) << reason;
  settings.launchProduct = false;
  // Serves `package`, with `signature` beside it unless that is null; returns the target.
  auto serve = [&](const std::string& package, const std::string* signature) {
    const std::string name = "signed-" + RandomTag() + ".zip";
    const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
    EXPECT_TRUE(WriteWholeFile(path, package));
    served.push_back(path);
    if (signature) {
      EXPECT_TRUE(WriteWholeFile(path + u".minisig", *signature));
      served.push_back(path + u".minisig");
    }
    return "/package/" + name;
  };
  auto zipOf = [&](char which) {
    const WString path = scratch.path + u"made.zip";
    EXPECT_TRUE(MakeZip(path, Version(which)));
    return ReadWholeFile(path);
  };

  const std::string packageA = zipOf('A');
  std::string signatureA = signer::Sign("a", packageA, product + " version:2.0");
  const std::string targetA = serve(packageA, &signatureA);
  settings.packageUrl = test_server::Url(targetA);
  RecordingSink first("/signed-a-" + RandomTag());
  ASSERT_EQ(InstallSession(context, settings).Run(first), InstallResult::kSucceeded);
  EXPECT_NE(first.Note("signature: valid"), "");
  // A signed package is named by the digest its signature covers, as b2sum prints it.
  PackagePrehash hashA;
  hashA.Update(packageA.data(), packageA.size());
  const std::array<unsigned char, 64> prehashA = hashA.Finish();
  EXPECT_EQ(first.packageDigest, "BLAKE2b-512 " + LowerHex(prehashA.data(), prehashA.size()));
  // The package came over the connection that brought its signature: one handshake.
  const std::vector<std::string> carried = test_server::Connections(targetA);
  EXPECT_EQ(carried.size(), 1u);
  EXPECT_EQ(test_server::Connections(targetA + ".minisig"), carried);
  EXPECT_EQ(UninstallValue("DisplayVersion"), "2.0");
  EXPECT_EQ(UninstallValue("SignedVersion"), "2.0");
  const InstalledState before = State();

  const std::string packageB = zipOf('B');
  std::string flipped = packageB;
  flipped[flipped.size() / 2] ^= 0x01;
  std::string signatureB = signer::Sign("a", packageB, product + " version:2.1");
  std::string crlf;
  for (char c : signatureB) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string edited = signatureB;
  edited.replace(edited.find("version:2.1"), 11, "version:9.1");
  const std::string empty;
  const std::string huge(64 * 1024, 'A');
  // Only the package's own bytes need the package: every other refusal comes before it is asked
  // for.
  struct Case {
    const char* name;
    const std::string& package;
    std::string signature;
    bool needsPackage;
    const char* note;  // the log's reason
  } refused[] = {
      {"one flipped byte of the package", flipped, signatureB, true, "does not match the package"},
      {"another key", packageB, signer::Sign("b", packageB, product + " version:2.1"), false,
       "unknown key"},
      {"the comment edited", packageB, edited, false, "trusted comment was changed"},
      {"another product", packageB, signer::Sign("a", packageB, "product:other version:2.1"), false,
       "another product (other)"},
      {"an older version", packageB, signer::Sign("a", packageB, product + " version:1.9.9"), false,
       "older than the installed 2.0"},
      {"no version", packageB, signer::Sign("a", packageB, product), false, "no valid version"},
      {"legacy unhashed form", packageB, signer::Sign("a", packageB, product + " version:2.1", true),
       false, "legacy"},
      {"empty .minisig", packageB, empty, false, "is empty"},
      {"huge .minisig", packageB, huge, false, "missing or too large"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const std::string target = serve(c.package, &c.signature);
    settings.packageUrl = test_server::Url(target);
    RecordingSink sink("/signed-refused-" + RandomTag());
    EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged);
    EXPECT_NE(sink.Note("signature refused").find(c.note), std::string::npos) << sink.Note("signature refused");
    EXPECT_EQ(test_server::Hits(target) > 0, c.needsPackage) << test_server::Hits(target);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(UninstallValue("SignedVersion"), "2.0");
    WString parent = context.installDir.substr(0, context.installDir.size() - 1);
    parent = parent.substr(0, parent.find_last_of(u"\\/") + 1);
    EXPECT_EQ(FolderNames(parent), kBesideInstallFolder);
    EXPECT_TRUE(FolderNames(folders.temporary).empty());
    ExpectEvents(sink.prefix, {"error"});
  }

  // No signature at all: refused before the package is asked for.
  {
    const std::string target = serve(packageB, nullptr);
    settings.packageUrl = test_server::Url(target);
    RecordingSink sink("/signed-missing-" + RandomTag());
    EXPECT_EQ(InstallSession(context, settings).Run(sink), InstallResult::kPackageDamaged);
    EXPECT_NE(sink.Note("signature refused").find("HTTP 404"), std::string::npos) << sink.Note("signature refused");
    EXPECT_EQ(test_server::Hits(target + ".minisig"), 1);
    EXPECT_EQ(test_server::Hits(target), 0);
    EXPECT_EQ(State(), before);
  }

  // The same version again repairs; CRLF line ends and a second key, the one that signed, do not
  // matter; an older version is then refused over the newer one.
  settings.packageUrl = test_server::Url(serve(packageA, &signatureA));
  RecordingSink repair("/signed-repair-" + RandomTag());
  EXPECT_EQ(InstallSession(context, settings).Run(repair), InstallResult::kSucceeded);
  EXPECT_EQ(UninstallValue("SignedVersion"), "2.0");

  std::vector<SigningKey> second;
  ASSERT_TRUE(ParseSigningKeys(signer::PublicKey("b") + "," + signer::PublicKey("a"), second, reason));
  settings.packageKeys = second;
  settings.packageUrl = test_server::Url(serve(packageB, &crlf));
  RecordingSink upgrade("/signed-b-" + RandomTag());
  EXPECT_EQ(InstallSession(context, settings).Run(upgrade), InstallResult::kSucceeded);
  EXPECT_EQ(UninstallValue("DisplayVersion"), "2.1");
  EXPECT_EQ(UninstallValue("SignedVersion"), "2.1");
  EXPECT_EQ(ReadWholeFile(context.installDir + u"only-B.txt"), std::string(300, 'B'));

  settings.packageUrl = test_server::Url(serve(packageA, &signatureA));
  RecordingSink rollback("/signed-rollback-" + RandomTag());
  EXPECT_EQ(InstallSession(context, settings).Run(rollback), InstallResult::kPackageDamaged);
  EXPECT_NE(rollback.Note("signature refused").find("older than the installed 2.1"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(context.installDir + u"only-B.txt"), std::string(300, 'B'));
}

// An install without a signature (an installer built without keys) over a signed one: the entry
// no longer claims the signed version, so "DisplayVersion" is the profile's and "SignedVersion"
// goes, and the next signed package has no floor. An undo puts the entry back byte for byte,
// whichever way the run changed "SignedVersion". The runs follow each other; a failing one finds
// main.ini a folder, so that the entry is written and then undone.
TEST_F(ReinstallTest, UnsignedInstallOverASignedOneDropsTheSignedVersion) {
  const std::string product = "product:" + Utf16ToUtf8(kProductKey);
  std::vector<SigningKey> keys;
  std::string reason;
  ASSERT_TRUE(ParseSigningKeys(minisign_signer::PublicKey("a"), keys, reason)) << reason;
  settings.launchProduct = false;
  struct Run {
    const char* name;
    char package;
    const char* signedAs;  // the signature's version; null: an installer without keys
    bool recordFails;
    InstallResult result;
    const char* displayVersion;  // after the run; null: the profile's
    const char* signedVersion;   // after the run; null: no value
    const char* note;  // a line of the run's log holds it
  } runs[] = {
      {"signed 2.0", 'A', "2.0", false, InstallResult::kSucceeded, "2.0", "2.0", "signature: valid"},
      {"unsigned, undone", 'B', nullptr, true, InstallResult::kCannotWrite, "2.0", "2.0",
       "SignedVersion: removed"},
      {"unsigned", 'B', nullptr, false, InstallResult::kSucceeded, nullptr, nullptr,
       "SignedVersion: removed"},
      {"unsigned again", 'A', nullptr, false, InstallResult::kSucceeded, nullptr, nullptr,
       "DisplayVersion: written"},
      {"signed 1.5 with no floor, undone", 'B', "1.5", true, InstallResult::kCannotWrite, nullptr,
       nullptr, "SignedVersion: written"},
      {"signed 1.5 with no floor", 'B', "1.5", false, InstallResult::kSucceeded, "1.5", "1.5",
       "SignedVersion: written"},
      {"signed 1.4 under the new floor", 'A', "1.4", false, InstallResult::kPackageDamaged, "1.5",
       "1.5", "older than the installed 1.5"},
  };
  auto stored = [](const char* text) { return std::to_string(kRegSz) + ":" + text + '\0'; };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string name = "unsigned-over-" + RandomTag() + ".zip";
    const WString path = test_server::PackagesFolder() + Utf8ToUtf16(name);
    ASSERT_TRUE(MakeZip(path, Version(run.package)));
    served.push_back(path);
    settings.packageKeys.clear();
    if (run.signedAs) {
      settings.packageKeys = keys;
      served.push_back(path + u".minisig");
      ASSERT_TRUE(WriteWholeFile(served.back(), minisign_signer::Sign("a", ReadWholeFile(path),
          product + " version:" + run.signedAs)));
    }
    settings.packageUrl = test_server::Url("/package/" + name);
    const WString record = context.installDir + u"main.ini";
    const std::string recordBytes = ReadWholeFile(record);
    if (run.recordFails) {
      ASSERT_TRUE(DeleteFilePath(record));
      fs::create_directories(fs::path(record + sep + u"inside"));
    }
    const InstalledState before = State();
    RecordingSink sink("/unsigned-over-" + RandomTag());
    EXPECT_EQ(InstallSession(context, settings).Run(sink), run.result);
    const std::vector<std::string> notes = sink.Notes();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
      return note.find(run.note) != std::string::npos;
    })) << run.note;
    const InstalledState after = State();
    if (run.result != InstallResult::kSucceeded) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(ReadWholeFile(context.installDir + u"only-" + Utf8ToUtf16(std::string(1, run.package)) + u".txt"),
                std::string(300, run.package));
    }
    EXPECT_EQ(after.uninstallValues.at("DisplayVersion"),
              stored(run.displayVersion ? run.displayVersion : kProductVersion));
    EXPECT_EQ(after.uninstallValues.at(kSignedVersionValue),
              run.signedVersion ? stored(run.signedVersion) : std::string("missing"));
    EXPECT_EQ(after.uninstallValues.at("DisplayName"), stored(kDisplayNameAnsi));
    if (run.recordFails) {
      fs::remove_all(fs::path(record));
      ASSERT_TRUE(WriteWholeFile(record, recordBytes));
    }
  }
}
