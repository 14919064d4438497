// The transaction behind an installation, cut off at each phase inside this process (the object is
// abandoned, as a killed process abandons it), then recovered as the next start does it: the
// install folder ends as the old version whole, and nothing of the run is left. Then undos that
// cannot put everything back (a damaged journal, a place taken, a file pinned): what they could
// not restore stays, byte for byte, in a folder they name. The same for a journal and records
// that must survive a round trip, for run folders that are not ours, and for a second run on a
// folder another one holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/install_journal.h"
#include "engine/install_phase_hook.h"
#include "engine/install_transaction.h"
#include "engine/records_backup.h"
#include "engine/run_note.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/registry.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/test_platform.h"

namespace fs = std::filesystem;

namespace {


struct Killed {};

// A transaction left as a killed process leaves it: its lock gone, everything on disk as it was.
// Kept until the end, since its destructor would otherwise clean up.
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

class TransactionFixture : public ::testing::Test {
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
    ASSERT_TRUE(WriteWholeFile(installDir + u"old" + sep + u"o.txt", "A only"));
    ASSERT_TRUE(WriteWholeFile(installDir + u"main.ini", "[info]\nInstDt=A\n"));
    // A mode of its own, which a restored main.ini must keep.
    fs::permissions(fs::path(installDir + u"main.ini"), fs::perms::owner_read | fs::perms::owner_write |
                                                            fs::perms::group_read);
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

  // Every file and folder below `root` with its bytes and its permission bits.
  static std::map<std::string, std::string> Tree(const WString& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(fs::path(root))) return files;
    for (auto& item : fs::recursive_directory_iterator(fs::path(root))) {
      const std::string mode =
          " mode " + std::to_string(static_cast<int>(item.symlink_status().permissions()));
      const std::string bytes =
          item.is_directory() ? "<folder>" : ReadWholeFile(Utf8ToUtf16(item.path().u8string()));
      files[fs::relative(item.path(), fs::path(root)).generic_u8string()] = bytes + mode;
    }
    return files;
  }
  std::map<std::string, std::string> Files() { return Tree(installDir); }

  // The next start's recovery, its lines joined.
  std::string Recover() {
    recovery = RecoverInterruptedRuns(note);
    std::string text;
    for (const std::string& line : recovery.lines) text += line + "\n";
    return text;
  }

  // What of A that B does not hold goes: three files, then the folder they leave empty.
  std::vector<WString> LeftoversOfA() const {
    const WString s(1, sep);
    return {u"lib" + s + u"a.dll", Deep(WString(), u"旧.qm"), u"old" + s + u"o.txt", u"old" + s};
  }

  std::string Value(const char* name) {
    return ReadRegistryString(RegistryHive::kCurrentUser, key, name);
  }

  // Runs a transaction up to the cut and abandons it there.
  void RunAndCut(CutAt at) {
    InstallTransaction* transaction = Abandoned(installDir, note);
    struct Cut {
      InstallTransaction* transaction;
      ~Cut() { transaction->Abandon(); }
    } cut{transaction};
    std::string reason;
    ASSERT_TRUE(transaction->Begin(reason)) << reason;
    run = transaction->RunFolder();
    StageB(transaction->StagingFolder());
    if (at == CutAt::kStaging) return;
    if (at == CutAt::kMidSwap) {
      SetInstallPhaseHook([](const char*) { throw Killed(); });
      EXPECT_THROW(transaction->Swap(reason, LeftoversOfA()), Killed);
      SetInstallPhaseHook(nullptr);
      return;
    }
    ASSERT_TRUE(transaction->Swap(reason, LeftoversOfA())) << reason;
    EXPECT_EQ(transaction->RemovedCount(), PathExists(installDir + u"main.ini") ? 4 : 0);  // A there
    if (at == CutAt::kAfterSwap) return;
    ASSERT_TRUE(transaction->SaveRecords(RecordsBackup::Take(key, installDir + u"main.ini")));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "DisplayVersion", "B"));
    ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "Publisher", "B"));
    ASSERT_TRUE(WriteWholeFile(installDir + u"main.ini", "[info]\nInstDt=B\n"));
  }

  // What may be beside the install folder once no run is left: the install folder and its lock.
  std::vector<WString> Beside() const { return {u".产品 dir.qhinstall-lock", u"产品 dir"}; }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  WString installDir, note;
  WString run;  // of the last RunAndCut
  std::string key;
  RecoveryReport recovery;
};

class InstallTransactionTest : public TransactionFixture,
                               public ::testing::WithParamInterface<CutCase> {};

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

  const std::string line = Recover();
  EXPECT_NE(line.find("undone"), std::string::npos) << line;
  EXPECT_FALSE(recovery.previousIncomplete);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Value("DisplayVersion"), "A");
  EXPECT_EQ(Value("Publisher"), "");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
  EXPECT_FALSE(PathExists(note));
  EXPECT_EQ(Recover(), "");  // once only
}

TEST_P(InstallTransactionTest, FreshInstallCutOffLeavesNoFolder) {
  RunAndCut(GetParam().at);
  EXPECT_NE(Recover().find("holds no installation"), std::string::npos);
  EXPECT_FALSE(recovery.previousIncomplete);
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), std::vector<WString>{u".产品 dir.qhinstall-lock"});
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
  transaction->Abandon();

  EXPECT_NE(Recover().find("complete"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "A library");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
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
    ASSERT_TRUE(transaction.Swap(reason, LeftoversOfA()));
    EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "<missing>");
    EXPECT_TRUE(transaction.RollBack().Whole());
  }
  EXPECT_EQ(Files(), before);
  {
    InstallTransaction transaction(installDir, note);
    std::string reason;
    ASSERT_TRUE(transaction.Begin(reason));
    StageB(transaction.StagingFolder());
    // The person's file in the folder A's leftovers leave keeps it.
    ASSERT_TRUE(WriteWholeFile(installDir + u"old" + sep + u"mine.txt", "mine"));
    ASSERT_TRUE(transaction.Swap(reason, LeftoversOfA()));
    EXPECT_EQ(transaction.RemovedCount(), 3);
    ASSERT_TRUE(transaction.Commit());
    // Committed, it is final: a roll-back changes nothing, and the clean-up waits for its end.
    EXPECT_TRUE(transaction.RollBack().restored.empty());
    EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
    EXPECT_TRUE(PathExists(note));
  }
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(installDir + u"新" + sep + u"x.txt"), "B only");
  EXPECT_EQ(ReadWholeFile(installDir + u"新" + sep + u"二" + sep + u"三" + sep + u"y.txt"), "B deep");
  EXPECT_EQ(ReadWholeFile(Deep(installDir, u"界面.qm")), "B translation");
  // A's files that B does not hold went, and the folder they left empty; the person's file and
  // the folder holding it stayed.
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "<missing>");
  EXPECT_EQ(ReadWholeFile(Deep(installDir, u"旧.qm")), "<missing>");
  EXPECT_EQ(ReadWholeFile(installDir + u"old" + sep + u"o.txt"), "<missing>");
  EXPECT_EQ(ReadWholeFile(installDir + u"old" + sep + u"mine.txt"), "mine");
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"b.dll"), "B library");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
  EXPECT_FALSE(PathExists(note));
}

// Undos that cannot put everything back. Each starts from B swapped over A (with B's records
// when the cut is after them), breaks something, and lets the next start recover: what is certain
// goes back, nothing of A is deleted, and what stays is in the run folder the report names.
enum class Breakage {
  kJournalCutShort,         // after the swap: every place of A's backups holds B's file
  kJournalCutShortMidSwap,  // app.exe moved aside, B's not yet in: its place is free
  kJournalMissingMidSwap,
  kPlaceRetaken,            // mid-swap, and the product made app.exe again
  kNewFilePinned,           // B's app.exe cannot be taken out
};

struct UndoCase {
  const char* name;
  Breakage breakage;
  CutAt cut;
  bool appExeOfA;    // A's app.exe is back in the install folder
  const char* line;  // in the recovery's lines
};
void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class IncompleteUndoTest : public TransactionFixture,
                           public ::testing::WithParamInterface<UndoCase> {};

const UndoCase kUndoCases[] = {
    {"JournalCutShort", Breakage::kJournalCutShort, CutAt::kMidRecords, false, "cannot be read"},
    // app.exe, and the three leftovers of A the swap removed (a folder among them).
    {"JournalCutShortMidSwap", Breakage::kJournalCutShortMidSwap, CutAt::kAfterSwap, true,
     "cannot be read; 4 item(s)"},
    {"JournalMissingMidSwap", Breakage::kJournalMissingMidSwap, CutAt::kAfterSwap, true,
     "cannot be read; 4 item(s)"},
    {"PlaceRetaken", Breakage::kPlaceRetaken, CutAt::kMidRecords, false, "exists already"},
    {"NewFilePinned", Breakage::kNewFilePinned, CutAt::kMidRecords, false, "in use"},
};

TEST_P(IncompleteUndoTest, KeepsWhatItCannotPutBack) {
  const UndoCase& c = GetParam();
  InstallA();
  ASSERT_NO_FATAL_FAILURE(RunAndCut(c.cut));
  const WString exe = installDir + u"app.exe";
  // The moment between moving A's app.exe aside and moving B's in.
  auto midSwap = [&] { ASSERT_TRUE(RenamePath(exe, run + u"staging" + sep + u"app.exe")); };
  PinnedFile pinned;
  std::string exeBefore;
  switch (c.breakage) {
    case Breakage::kJournalCutShort:
    case Breakage::kJournalCutShortMidSwap: {
      if (c.breakage == Breakage::kJournalCutShortMidSwap) midSwap();
      const std::string journal = ReadWholeFile(run + u"journal");
      ASSERT_TRUE(WriteWholeFile(run + u"journal", journal.substr(0, journal.size() / 2)));
      break;
    }
    case Breakage::kJournalMissingMidSwap:
      midSwap();
      ASSERT_TRUE(DeleteFilePath(run + u"journal"));
      break;
    case Breakage::kPlaceRetaken:
      midSwap();
      ASSERT_TRUE(WriteWholeFile(exe, "made again by the product"));
      break;
    case Breakage::kNewFilePinned:
      exeBefore = ReadWholeFile(exe);  // Windows reads no pinned file
      if (!pinned.Hold(exe)) GTEST_SKIP() << "a file cannot be pinned here (Linux needs root)";
      break;
  }
  if (exeBefore.empty()) exeBefore = ReadWholeFile(exe);
  const std::string lines = Recover();
  pinned.Release();

  EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
  EXPECT_TRUE(recovery.previousIncomplete);
  // The run folder is kept and named; nothing acts on it again.
  EXPECT_NE(lines.find(Utf16ToUtf8(run)), std::string::npos) << lines;
  EXPECT_FALSE(PathExists(note));
  EXPECT_EQ(Recover(), "");
  // A's app.exe is either back or in the kept backup, byte for byte; A's other files are in place.
  const std::string kept = ReadWholeFile(run + u"backup" + sep + u"app.exe");
  if (c.appExeOfA) {
    EXPECT_EQ(ReadWholeFile(exe), "A program");
    EXPECT_EQ(kept, "<missing>");
  } else {
    EXPECT_EQ(kept, "A program");
    EXPECT_EQ(ReadWholeFile(exe), exeBefore);  // whatever stood there stays
  }
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"a.dll"), "A library");
  const bool journalRead =
      c.breakage == Breakage::kPlaceRetaken || c.breakage == Breakage::kNewFilePinned;
  // Without the journal its records backup is lost too: what the run wrote stays, reported.
  const bool recordsWritten = c.cut == CutAt::kMidRecords;
  EXPECT_EQ(ReadWholeFile(installDir + u"main.ini"),
            recordsWritten && !journalRead ? "[info]\nInstDt=B\n" : "[info]\nInstDt=A\n");
  if (journalRead) {
    // The rest was undone: B's own files are out, A's records back.
    EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"b.dll"), "<missing>");
    EXPECT_FALSE(PathExists(installDir + u"新"));
    EXPECT_EQ(Value("DisplayVersion"), "A");
    EXPECT_EQ(Value("Publisher"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Breakages, IncompleteUndoTest, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCase>& info) { return info.param.name; });

// A folder of A whose every item B has again moves to the backup whole, and B's in its place;
// one holding something B lacks, or one that cannot move (on Windows, the current folder of a
// running program), is replaced item by item. Each ends as B with what B lacks kept, and,
// undone or cut off mid-swap, as A byte for byte, folder modes included.
enum class WholeFolder {
  kAllReplaced,    // lib holds only what B has again, and a folder of its own
  kOwnFileInside,  // the product put a file of its own into lib
  kFolderInUse,    // the product runs with lib as its current folder
};

struct WholeFolderCase {
  const char* name;
  WholeFolder kind;
};
void PrintTo(const WholeFolderCase& c, std::ostream* out) { *out << c.name; }

class WholeFolderTest : public TransactionFixture,
                        public ::testing::WithParamInterface<WholeFolderCase> {
 protected:
  void SetUp() override {
    TransactionFixture::SetUp();
    InstallA();
    lib = installDir + u"lib" + sep;
    ASSERT_TRUE(WriteWholeFile(lib + u"插件" + sep + u"p.dll", "A plugin"));
    if (GetParam().kind == WholeFolder::kOwnFileInside) {
      ASSERT_TRUE(WriteWholeFile(lib + u"own.cfg", "the product's"));
    }
    fs::permissions(fs::path(lib), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    movesWhole = GetParam().kind != WholeFolder::kOwnFileInside;
    if (GetParam().kind == WholeFolder::kFolderInUse) {
      ASSERT_TRUE(product.Start(scratch.path + u"product" + ProgramSuffix(), lib));
      // Whether this system lets a running program's current folder move.
      const WString probe = installDir + u"lib-probe";
      movesWhole = RenamePath(lib, probe);
      if (movesWhole) {
        ASSERT_TRUE(RenamePath(probe, lib));
      }
    }
  }

  // Begins a run with B staged: lib's a.dll and plugin changed, a new file and folder in lib.
  void Stage(InstallTransaction& transaction) {
    std::string reason;
    ASSERT_TRUE(transaction.Begin(reason)) << reason;
    const WString staging = transaction.StagingFolder();
    StageB(staging);
    ASSERT_TRUE(WriteWholeFile(staging + u"lib" + sep + u"a.dll", "B library a"));
    ASSERT_TRUE(WriteWholeFile(staging + u"lib" + sep + u"插件" + sep + u"p.dll", "B plugin"));
    ASSERT_TRUE(WriteWholeFile(staging + u"lib" + sep + u"新" + sep + u"q.dll", "B new"));
  }

  // The journal names lib itself when it moves whole, else its items.
  void ExpectPlanOfLib(const InstallTransaction& transaction) {
    std::string text;
    InstallJournal journal;
    ASSERT_TRUE(ReadSmallFile(transaction.RunFolder() + u"journal", text, 1 << 20));
    ASSERT_TRUE(InstallJournal::Parse(text, journal));
    const auto planned = [&](const WString& name) {
      return std::count(journal.moves.begin(), journal.moves.end(), name) > 0;
    };
    EXPECT_EQ(planned(u"lib"), movesWhole);
    EXPECT_EQ(planned(u"lib" + WString(1, sep) + u"a.dll"), !movesWhole);
  }

  WString lib;
  bool movesWhole = false;
  RunningProgram product;
};

const WholeFolderCase kWholeFolderCases[] = {
    {"AllReplaced", WholeFolder::kAllReplaced},
    {"OwnFileInside", WholeFolder::kOwnFileInside},
    {"FolderInUse", WholeFolder::kFolderInUse},
};

TEST_P(WholeFolderTest, EndsAsTheNewVersionOrTheOldWhole) {
  const auto before = Files();
  {
    InstallTransaction transaction(installDir, note);
    ASSERT_NO_FATAL_FAILURE(Stage(transaction));
    std::string reason;
    ASSERT_TRUE(transaction.Swap(reason)) << reason;
    ExpectPlanOfLib(transaction);
    EXPECT_TRUE(transaction.RollBack().Whole());
  }
  EXPECT_EQ(Files(), before);
  {
    InstallTransaction* transaction = Abandoned(installDir, note);
    struct Cut {
      InstallTransaction* transaction;
      ~Cut() { transaction->Abandon(); }
    } cut{transaction};
    ASSERT_NO_FATAL_FAILURE(Stage(*transaction));
    std::string reason;
    SetInstallPhaseHook([](const char*) { throw Killed(); });
    EXPECT_THROW(transaction->Swap(reason), Killed);
    SetInstallPhaseHook(nullptr);
  }
  const std::string recovered = Recover();
  EXPECT_NE(recovered.find("holds the previous version"), std::string::npos) << recovered;
  EXPECT_EQ(Files(), before);
  {
    InstallTransaction transaction(installDir, note);
    ASSERT_NO_FATAL_FAILURE(Stage(transaction));
    std::string reason;
    ASSERT_TRUE(transaction.Swap(reason)) << reason;
    ASSERT_TRUE(transaction.Commit());
    ASSERT_TRUE(transaction.CleanUp(reason)) << reason;
  }
  std::map<std::string, std::string> expected = {{"a.dll", "B library a"},
                                                 {"b.dll", "B library"},
                                                 {"插件/p.dll", "B plugin"},
                                                 {"新/q.dll", "B new"}};
  if (GetParam().kind == WholeFolder::kOwnFileInside) expected["own.cfg"] = "the product's";
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : Tree(lib))
    if (bytes.rfind("<folder>", 0) != 0) files[name] = bytes.substr(0, bytes.find(" mode "));
  EXPECT_EQ(files, expected);
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(Deep(installDir, u"旧.qm")), "A only");
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
  EXPECT_FALSE(PathExists(note));
}

INSTANTIATE_TEST_SUITE_P(Folders, WholeFolderTest, ::testing::ValuesIn(kWholeFolderCases),
                         [](const ::testing::TestParamInfo<WholeFolderCase>& info) {
                           return info.param.name;
                         });

// A file in a folder that B replaces whole, held so that it cannot move by itself (Windows: open
// without sharing; Linux: a mount point). Where the folder cannot move either (Windows), the
// swap fails on the file and the undo leaves A whole. Where it still moves (Linux, Wine), the held
// file goes to the backup with it untouched: an undo brings it back, and after the commit the
// clean-up keeps it, saying so, until a later start can remove it.
TEST_F(InstallTransactionTest, HeldFileInAFolderReplacedWholeIsNeverLost) {
  InstallA();
  const WString held = installDir + u"lib" + sep + u"a.dll";
  const auto before = Files();  // read before the file is held: Windows reads no held file
  auto stage = [&](InstallTransaction& transaction) {
    std::string reason;
    ASSERT_TRUE(transaction.Begin(reason)) << reason;
    StageB(transaction.StagingFolder());
    ASSERT_TRUE(WriteWholeFile(transaction.StagingFolder() + u"lib" + sep + u"a.dll", "B library a"));
  };
  PinnedFile pinned;
  {
    InstallTransaction transaction(installDir, note);
    ASSERT_NO_FATAL_FAILURE(stage(transaction));
    if (!pinned.Hold(held)) GTEST_SKIP() << "a file cannot be pinned here (Linux needs root)";
    std::string reason;
    const bool swapped = transaction.Swap(reason);
    if (!swapped) {
      EXPECT_NE(reason.find("in use"), std::string::npos) << reason;
    }
    EXPECT_TRUE(transaction.RollBack().Whole());
    pinned.Release();
    EXPECT_EQ(Files(), before);
    if (!swapped) return;
  }
  InstallTransaction transaction(installDir, note);
  ASSERT_NO_FATAL_FAILURE(stage(transaction));
  ASSERT_TRUE(pinned.Hold(held));
  std::string reason;
  ASSERT_TRUE(transaction.Swap(reason)) << reason;
  ASSERT_TRUE(transaction.Commit());
  EXPECT_FALSE(transaction.CleanUp(reason));
  EXPECT_NE(reason.find("could not be removed"), std::string::npos) << reason;
  EXPECT_TRUE(PathExists(note));
  EXPECT_NE(Recover().find("clean-up left"), std::string::npos);
  pinned.Release();
  EXPECT_EQ(ReadWholeFile(transaction.RunFolder() + u"backup" + sep + u"lib" + sep + u"a.dll"),
            "A library");
  EXPECT_NE(Recover().find("clean-up finished"), std::string::npos);
  EXPECT_FALSE(PathExists(note));
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
  EXPECT_EQ(ReadWholeFile(held), "B library a");
  EXPECT_EQ(ReadWholeFile(installDir + u"lib" + sep + u"b.dll"), "B library");
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
}

// A run folder without a journal and without anything of A (cut off before its first journal, or
// after its undo removed the journal) is removed; the install folder is not touched.
TEST_F(InstallTransactionTest, RunWithNothingOfThePreviousVersionIsRemoved) {
  InstallA();
  const auto before = Files();
  InstallTransaction* transaction = Abandoned(installDir, note);
  std::string reason;
  ASSERT_TRUE(transaction->Begin(reason)) << reason;
  StageB(transaction->StagingFolder());
  ASSERT_TRUE(DeleteFilePath(transaction->RunFolder() + u"journal"));
  transaction->Abandon();
  EXPECT_NE(Recover().find("held nothing of the previous version; removed"), std::string::npos);
  EXPECT_FALSE(recovery.previousIncomplete);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
}

// The clean-up after the commit removes the backups before the journal: cut off in between, the
// next start finds the run complete and finishes it. Backups that cannot go (their removal begun
// at once, beside the owner's last steps) keep the run in the note until a later start can
// remove them.
TEST_F(InstallTransactionTest, CommittedCleanUpIsFinishedLater) {
  InstallA();
  {
    InstallTransaction* transaction = Abandoned(installDir, note);
    std::string reason;
    ASSERT_TRUE(transaction->Begin(reason));
    StageB(transaction->StagingFolder());
    ASSERT_TRUE(transaction->Swap(reason));
    ASSERT_TRUE(transaction->Commit());
    SetInstallPhaseHook([](const char* phase) {
      if (std::string(phase) == "clean-up") throw Killed();
    });
    EXPECT_THROW(transaction->CleanUp(reason), Killed);
    SetInstallPhaseHook(nullptr);
    transaction->Abandon();
    EXPECT_NE(Recover().find("was complete; clean-up finished"), std::string::npos);
    EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
    EXPECT_FALSE(PathExists(note));
  }
  InstallTransaction transaction(installDir, note);
  std::string reason;
  ASSERT_TRUE(transaction.Begin(reason));
  ASSERT_TRUE(WriteWholeFile(transaction.StagingFolder() + u"app.exe", "C program"));
  ASSERT_TRUE(transaction.Swap(reason));
  ASSERT_TRUE(transaction.Commit());
  const WString backup = transaction.RunFolder() + u"backup" + sep + u"app.exe";
  ASSERT_EQ(ReadWholeFile(backup), "B program");
  PinnedFile pinned;
  if (!pinned.Hold(backup)) GTEST_SKIP() << "a file cannot be pinned here (Linux needs root)";
  // Begun beside the owner's last steps, the removal's reason reaches the clean-up.
  transaction.StartCleanUp();
  EXPECT_FALSE(transaction.CleanUp(reason));
  EXPECT_NE(reason.find("could not be removed: in use"), std::string::npos) << reason;
  EXPECT_TRUE(PathExists(note));
  EXPECT_NE(Recover().find("clean-up left"), std::string::npos);
  EXPECT_TRUE(PathExists(note));
  pinned.Release();
  EXPECT_NE(Recover().find("clean-up finished"), std::string::npos);
  EXPECT_FALSE(PathExists(note));
  EXPECT_EQ(FolderNames(scratch.path + u"parent"), Beside());
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "C program");
}

// A commit that cannot write its journal (the volume is full) commits nothing: the run is undone
// whole, A with its records as it was.
TEST_F(InstallTransactionTest, CommitThatCannotBeWrittenIsUndone) {
  SmallVolume volume;
  const WString mountPoint = scratch.path + u"small";
  fs::create_directories(fs::path(mountPoint));
  if (!volume.Mount(mountPoint, 2))
    GTEST_SKIP() << "no small volume can be mounted here (Linux as root mounts a tmpfs)";
  installDir = mountPoint + sep + u"产品 dir" + sep;
  InstallA();
  const auto before = Files();
  InstallTransaction transaction(installDir, note);
  std::string reason;
  ASSERT_TRUE(transaction.Begin(reason)) << reason;
  StageB(transaction.StagingFolder());
  ASSERT_TRUE(transaction.Swap(reason)) << reason;
  ASSERT_TRUE(transaction.SaveRecords(RecordsBackup::Take(key, installDir + u"main.ini")));
  ASSERT_TRUE(RegistryRoot(RegistryHive::kCurrentUser).WriteString(key, "DisplayVersion", "B"));
  {
    NewFile filler;
    ASSERT_TRUE(filler.Create(mountPoint + sep + u"filler", 0, 0));
    const std::string block(64 << 10, 'f');
    while (filler.Write(block.data(), block.size())) {
    }
  }
  EXPECT_FALSE(transaction.Commit());
  EXPECT_FALSE(transaction.Committed());
  const UndoReport undo = transaction.RollBack();
  EXPECT_TRUE(undo.Whole()) << (undo.Lines().empty() ? "" : undo.Lines()[0]);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Value("DisplayVersion"), "A");
  EXPECT_EQ(FolderNames(mountPoint), (std::vector<WString>{u".产品 dir.qhinstall-lock", u"filler", u"产品 dir"}));
  EXPECT_FALSE(PathExists(note));
}

// One run per install folder: a second one cannot begin while the first holds the folder, and
// the next start leaves the live run alone; once the first has ended the folder is free again.
TEST_F(InstallTransactionTest, SecondRunOnTheFolderIsRefused) {
  InstallA();
  InstallTransaction first(installDir, note);
  std::string reason;
  ASSERT_TRUE(first.Begin(reason)) << reason;
  StageB(first.StagingFolder());
  {
    InstallTransaction second(installDir, scratch.path + u"other-note");
    EXPECT_FALSE(second.Begin(reason));
    EXPECT_TRUE(second.FolderInUse());
    EXPECT_NE(reason.find("another installer"), std::string::npos) << reason;
  }
  EXPECT_NE(Recover().find("still installing"), std::string::npos);
  EXPECT_TRUE(PathExists(note));
  ASSERT_TRUE(first.Swap(reason)) << reason;
  ASSERT_TRUE(first.Commit());
  ASSERT_TRUE(first.CleanUp(reason)) << reason;
  EXPECT_EQ(ReadWholeFile(installDir + u"app.exe"), "B program");
  EXPECT_EQ(ReadWholeFile(installDir + u"新" + sep + u"x.txt"), "B only");
  InstallTransaction third(installDir, note);
  EXPECT_TRUE(third.Begin(reason)) << reason;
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
    EXPECT_NE(Recover().find("left alone"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(p.run + u"staging" + sep + u"keep.txt"), "staged");
    EXPECT_EQ(Files(), before);
  }
}

// Two starts of one user (other runtime folders) changing the note at once, on other install
// folders: every run that one adds and the other does not remove stays named.
TEST(RunNoteTest, ChangesAtOnceAreAllKept) {
  ScratchFolder scratch;
  const WString note = scratch.path + u"note" + static_cast<char16_t>(fs::path::preferred_separator) + u"run";
  auto runsOf = [&](char which) {
    std::vector<WString> runs;
    for (int i = 0; i < 20; ++i) {
      runs.push_back(scratch.path + Utf8ToUtf16(std::string(1, which) + std::to_string(i)));
      fs::create_directories(fs::path(runs.back()));
    }
    return runs;
  };
  const std::vector<WString> first = runsOf('a'), second = runsOf('b');
  auto change = [&](const std::vector<WString>& runs) {
    for (const WString& run : runs) EXPECT_TRUE(AddToRunNote(note, run));
    for (size_t i = 0; i < runs.size(); i += 2) EXPECT_TRUE(RemoveFromRunNote(note, runs[i]));
  };
  std::thread other(change, second);
  change(first);
  other.join();
  std::set<WString> expected;
  for (const std::vector<WString>* runs : {&first, &second})
    for (size_t i = 1; i < runs->size(); i += 2) expected.insert((*runs)[i]);
  const std::vector<WString> named = ReadRunNote(note);
  EXPECT_EQ(std::set<WString>(named.begin(), named.end()), expected);
  EXPECT_EQ(named.size(), expected.size());
}

TEST(InstallJournalTest, RoundTripsAndRefusesDamage) {
  InstallJournal journal;
  journal.phase = InstallPhase::kRecords;
  journal.installDir = u"C:\\Apps\\青禾\n\\";
  journal.freshInstall = true;
  journal.moves = {u"a b/c.txt", u"新\r\nname"};
  journal.removals = {u"old/x.dll", u"old/"};
  journal.records = std::string("key\0bytes\n", 10);
  const std::string text = journal.Serialise();
  InstallJournal back;
  ASSERT_TRUE(InstallJournal::Parse(text, back));
  EXPECT_EQ(back.phase, journal.phase);
  EXPECT_EQ(back.installDir, journal.installDir);
  EXPECT_EQ(back.freshInstall, true);
  EXPECT_EQ(back.moves, journal.moves);
  EXPECT_EQ(back.removals, journal.removals);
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
