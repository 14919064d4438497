// The transaction behind an installation, cut off at each phase inside this process (the object is
// abandoned, as a killed process abandons it), then recovered as the next start does it: the
// install folder ends as the old version whole, and nothing of the run is left. The same for a
// journal and records that must survive a round trip, and for run folders that are not ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/install_journal.h"
#include "engine/install_phase_hook.h"
#include "engine/install_transaction.h"
#include "engine/records_backup.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/registry.h"
#include "tests/engine/engine_test_util.h"

namespace fs = std::filesystem;

namespace {


struct Killed {};

// A transaction left as a killed process leaves it: never destroyed (its destructor would roll
// back), yet reachable to the end, so that the leak check does not take it for a leak.
InstallTransaction* Abandoned(const WString& installDir, const WString& note) {
  static auto* abandoned = new std::vector<std::unique_ptr<InstallTransaction>>();
  abandoned->push_back(std::make_unique<InstallTransaction>(installDir, note));
  return abandoned->back().get();
}

// Where the run is abandoned.
enum class CutAt { kStaging, kMidSwap, kAfterSwap, kMidRecords };

struct CutCase {
  const char* name;
  CutAt at;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class InstallTransactionTest : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    // Tests run side by side in processes of their own over one registry store.
    key = "Software\\QhTransactionTest\\" + std::to_string(std::random_device()()) + "\\Uninstall";
    installDir = scratch.path + u"parent" + sep + u"产品 dir" + sep;
    note = scratch.path + u"note" + sep + u"run";
    RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(key);
  }
  void TearDown() override {
    SetInstallPhaseHook(nullptr);
    RegistryRoot(RegistryHive::kCurrentUser).DeleteTree(key);
  }

  // Version A: files at the top, in a folder and three folders deep, a main.ini and its
  // Uninstall value.
  void InstallA() {
    ASSERT_TRUE(WriteWholeFile(installDir + u"app.exe", "A program"));
    ASSERT_TRUE(WriteWholeFile(installDir + u"lib" + sep + u"a.dll", "A library"));
    ASSERT_TRUE(WriteWholeFile(Deep(installDir, u"界面.qm"), "A translation"));
    ASSERT_TRUE(WriteWholeFile(Deep(installDir, u"旧.qm"), "A only"));
    ASSERT_TRUE(WriteWholeFile(installDir + u"main.ini", "[info]\nInstDt=A\n"));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "DisplayVersion", "A"));
  }

  // Version B staged: changed files (one three folders deep), a new file in an existing folder,
  // new folders (one holding two more levels).
  void StageB(const WString& staging) {
    ASSERT_TRUE(WriteWholeFile(staging + u"app.exe", "B program"));
    ASSERT_TRUE(WriteWholeFile(staging + u"lib" + sep + u"b.dll", "B library"));
    ASSERT_TRUE(WriteWholeFile(staging + u"新" + sep + u"x.txt", "B only"));
    ASSERT_TRUE(WriteWholeFile(Deep(staging, u"界面.qm"), "B translation"));
    ASSERT_TRUE(WriteWholeFile(staging + u"新" + sep + u"二" + sep + u"三" + sep + u"y.txt", "B deep"));
  }

  // A file three folders below `folder`.
  WString Deep(const WString& folder, const WString& name) const {
    return folder + u"translations" + sep + u"语言" + sep + u"简体中文" + sep + name;
  }

  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    const fs::path root(installDir);
    if (!fs::exists(root)) return files;
    for (auto& item : fs::recursive_directory_iterator(root))
      files[fs::relative(item.path(), root).generic_u8string()] =
          item.is_directory() ? "<folder>" : ReadWholeFile(Utf8ToUtf16(item.path().u8string()));
    return files;
  }

  std::string Value(const char* name) {
    return ReadRegistryString(RegistryHive::kCurrentUser, key, name);
  }

  // Runs a transaction up to the cut and abandons it there.
  void RunAndCut(CutAt at) {
    InstallTransaction* transaction = Abandoned(installDir, note);
    std::string reason;
    ASSERT_TRUE(transaction->Begin(reason)) << reason;
    StageB(transaction->StagingFolder());
    if (at == CutAt::kStaging) return;
    if (at == CutAt::kMidSwap) {
      SetInstallPhaseHook([](const char*) { throw Killed(); });
      EXPECT_THROW(transaction->Swap(reason), Killed);
      return;
    }
    ASSERT_TRUE(transaction->Swap(reason)) << reason;
    if (at == CutAt::kAfterSwap) return;
    ASSERT_TRUE(transaction->SaveRecords(RecordsBackup::Take(key, installDir + u"main.ini")));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "DisplayVersion", "B"));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "Publisher", "B"));
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  WString installDir, note;
  std::string key;
};

const CutCase kCuts[] = {
    {"WhileUnpacking", CutAt::kStaging},
    {"MidSwap", CutAt::kMidSwap},
    {"AfterSwap", CutAt::kAfterSwap},
    {"MidRecords", CutAt::kMidRecords},
};

TEST_P(InstallTransactionTest, UpgradeCutOffIsUndoneByTheNextStart) {
  InstallA();
  const auto before = Files();
  RunAndCut(GetParam().at);
  ASSERT_TRUE(PathExists(note));

  const std::string line = RecoverInterruptedRun(note);
  EXPECT_NE(line.find("undone"), std::string::npos) << line;
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Value("DisplayVersion"), "A");
  EXPECT_EQ(Value("Publisher"), "");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), std::vector<WString>{u"产品 dir"});
  EXPECT_FALSE(PathExists(note));
  EXPECT_EQ(RecoverInterruptedRun(note), "");  // once only
}

TEST_P(InstallTransactionTest, FreshInstallCutOffLeavesNoFolder) {
  RunAndCut(GetParam().at);
  RecoverInterruptedRun(note);
  EXPECT_TRUE(FolderNames(scratch.path + u"parent").empty());
  EXPECT_EQ(Value("DisplayVersion"), "");
  EXPECT_FALSE(PathExists(note));
}

INSTANTIATE_TEST_SUITE_P(Cuts, InstallTransactionTest, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// A run cut off after its commit only had its clean-up left: the new version stays.
TEST_F(InstallTransactionTest, CommittedRunIsFinished) {
  InstallA();
  InstallTransaction* transaction = Abandoned(installDir, note);
  std::string reason;
  ASSERT_TRUE(transaction->Begin(reason));
  StageB(transaction->StagingFolder());
  ASSERT_TRUE(transaction->Swap(reason));
  InstallJournal journal;
  std::string text;
  ASSERT_TRUE(ReadSmallFile(transaction->RunFolder() + u"journal", text, 1 << 20));
  ASSERT_TRUE(InstallJournal::Parse(text, journal));
  journal.phase = InstallPhase::kCommitted;
  ASSERT_TRUE(WriteFileDurably(transaction->RunFolder() + u"journal", journal.Serialise()));

  EXPECT_NE(RecoverInterruptedRun(note).find("complete"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "A library");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), std::vector<WString>{u"产品 dir"});
}

// A completed transaction leaves the new version and nothing else; a rolled-back one the old.
TEST_F(InstallTransactionTest, CommitAndRollBack) {
  InstallA();
  const auto before = Files();
  {
    InstallTransaction transaction(installDir, note);
    std::string reason;
    ASSERT_TRUE(transaction.Begin(reason));
    StageB(transaction.StagingFolder());
    ASSERT_TRUE(transaction.Swap(reason));
    transaction.RollBack();
  }
  EXPECT_EQ(Files(), before);
  {
    InstallTransaction transaction(installDir, note);
    std::string reason;
    ASSERT_TRUE(transaction.Begin(reason));
    StageB(transaction.StagingFolder());
    ASSERT_TRUE(transaction.Swap(reason));
    ASSERT_TRUE(transaction.Commit());
    // Committed, it is final: a roll-back changes nothing, and the clean-up waits for its end.
    transaction.RollBack();
    EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
    EXPECT_TRUE(PathExists(note));
  }
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(installDir + u"新" + sep + u"x.txt"), "B only");
  EXPECT_EQ(ReadWholeFile(installDir + u"新" + sep + u"二" + sep + u"三" + sep + u"y.txt"), "B deep");
  EXPECT_EQ(ReadWholeFile(Deep(installDir, u"界面.qm")), "B translation");
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "A library");  // not in B: stays
  EXPECT_EQ(ReadWholeFile(Deep(installDir, u"旧.qm")), "A only");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), std::vector<WString>{u"产品 dir"});
  EXPECT_FALSE(PathExists(note));
}

// A note planted to point at somebody else's folder, or at a folder of another name, is not acted
// on: the folder and what it names stay as they are.
TEST_F(InstallTransactionTest, ForeignRunFoldersAreLeftAlone) {
  InstallA();
  const auto before = Files();
  const WString parent = scratch.path + u"parent" + sep;
  struct Planted {
    WString run;
    bool othersMayWrite;
  } const planted[] = {
      {parent + u"not-a-run-folder" + sep, false},
      {RunFolderFor(installDir, "0123456789abcdef"), true},
  };
  for (const Planted& p : planted) {
    InstallJournal journal;
    journal.phase = InstallPhase::kSwapping;
    journal.installDir = installDir;
    journal.moves = {u"app.exe"};
    ASSERT_TRUE(WriteWholeFile(p.run + u"journal", journal.Serialise()));
    ASSERT_TRUE(WriteWholeFile(p.run + u"staging" + sep + u"keep.txt", "staged"));
    if (p.othersMayWrite) {
      fs::permissions(fs::path(p.run), fs::perms::all);
      if (FolderIsOurs(p.run)) continue;  // no such permission bits on this system
    }
    ASSERT_TRUE(WriteWholeFile(note, Utf16ToUtf8(p.run)));
    EXPECT_NE(RecoverInterruptedRun(note).find("left alone"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(p.run + u"staging" + sep + u"keep.txt"), "staged");
    EXPECT_EQ(Files(), before);
  }
}

TEST(InstallJournalTest, RoundTripsAndRefusesDamage) {
  InstallJournal journal;
  journal.phase = InstallPhase::kRecords;
  journal.installDir = u"C:\\Apps\\青禾\n\\";
  journal.freshInstall = true;
  journal.moves = {u"a b/c.txt", u"新\r\nname"};
  journal.records = std::string("key\0bytes\n", 10);
  const std::string text = journal.Serialise();
  InstallJournal back;
  ASSERT_TRUE(InstallJournal::Parse(text, back));
  EXPECT_EQ(back.phase, journal.phase);
  EXPECT_EQ(back.installDir, journal.installDir);
  EXPECT_EQ(back.freshInstall, true);
  EXPECT_EQ(back.moves, journal.moves);
  EXPECT_EQ(back.records, journal.records);
  // Cut short anywhere, or with a line it does not know, it is not a journal.
  for (size_t cut : {size_t{0}, text.size() / 2, text.size() - 4})
    EXPECT_FALSE(InstallJournal::Parse(text.substr(0, cut), back)) << cut;
  EXPECT_FALSE(InstallJournal::Parse(text + "extra\n", back));
}

// The text of a backup as records of an older run hold it: it must read back as it was written,
// and a line cut, unknown or with a field too many makes the whole backup unreadable.
TEST(RecordsBackupTest, TextIsStableAndRefusesDamage) {
  RecordsBackup backup;
  backup.uninstallKey = "Software\\X";
  backup.keyExisted = true;
  backup.values = {{"DisplayName", true, 1, "abc"}, {"Publisher", false, 0, ""}};
  backup.iniPath = u"C:\\青\\main.ini";
  backup.iniExisted = true;
  backup.iniBytes = "[a]\r\nb=1\r\n";
  const std::string text =
      "key 536f6674776172655c58 1\n"
      "value 446973706c61794e616d65 1 1 616263\n"
      "value 5075626c6973686572 0 0 \n"
      "ini 433a5ce99d925c6d61696e2e696e69 1 5b615d0d0a623d310d0a\n";
  EXPECT_EQ(backup.Serialise(), text);
  RecordsBackup back;
  ASSERT_TRUE(RecordsBackup::Parse(text, back));
  EXPECT_EQ(back.Serialise(), text);
  EXPECT_EQ(back.iniPath, backup.iniPath);
  ASSERT_EQ(back.values.size(), 2u);
  EXPECT_EQ(back.values[0].type, 1u);
  EXPECT_EQ(back.values[0].bytes, "abc");
  EXPECT_FALSE(back.values[1].present);
  // Fields apart by other blanks, and a last line without its line end, still read.
  RecordsBackup spaced;
  ASSERT_TRUE(RecordsBackup::Parse("key\t536f6674776172655c58  0\nini 61 0", spaced));
  EXPECT_FALSE(spaced.keyExisted);
  EXPECT_EQ(spaced.iniPath, u"a");
  const std::string ini = "ini 61 1 \n";
  const std::string key = "key 61 1\n";
  for (const std::string& damaged : {
           std::string(), key, ini, key + "\n" + ini, key + ini + "\n",
           key + "value 61 1 4294967296 \n" + ini,  // a type over 32 bits
           key + "value 61 1 -1 \n" + ini, key + "value 61 1 12ab \n" + ini,
           key + "value 61 1 \n" + ini,  // no type
           key + "value 61 1 1 6 \n" + ini, key + "value 61 1 1 61 62\n" + ini,
           key + "value 6g 1 1\n" + ini, key + "value 61 2 1\n" + ini, "key 61 1 x\n" + ini,
           key + "ini 61 1 61 62\n", key + "other 61 1\n" + ini, "key  1\n" + ini})
    EXPECT_FALSE(RecordsBackup::Parse(damaged, back)) << damaged;
  ASSERT_TRUE(RecordsBackup::Parse(key + "value 61 1 4294967295 \n" + ini, back));
  EXPECT_EQ(back.values[0].type, 4294967295u);
}

TEST(InstallJournalTest, RunFolderNames) {
  const WString run = RunFolderFor(u"/opt/apps/QHPDFConverter/", "00112233445566ff");
  EXPECT_EQ(run, u"/opt/apps/.QHPDFConverter.qhinstall-00112233445566ff/");
  EXPECT_EQ(InstallFolderOfRun(run), u"/opt/apps/QHPDFConverter/");
  EXPECT_EQ(InstallFolderOfRun(u"C:\\A\\.B.qhinstall-00112233445566ff\\"), u"C:\\A\\B\\");
  for (const char16_t* other : {u"/opt/apps/QHPDFConverter/", u"/opt/.x.qhinstall-0011/",
                                u"/opt/.x.qhinstall-0011223344556677X/", u"/opt/x.qhinstall-00112233445566ff/",
                                u"/opt/..qhinstall-00112233445566ff/"})
    EXPECT_EQ(InstallFolderOfRun(other), u"") << Utf16ToUtf8(other);
}

}  // namespace
