#include "engine/install_transaction.h"

#include <map>
#include <random>
#include <set>
#include <system_error>

#include "engine/install_phase_hook.h"
#include "engine/run_note.h"
#include "sys/disk_flush.h"
#include "sys/environment.h"
#include "sys/file_error.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/work_on_threads.h"

namespace {

constexpr char16_t kRunMarker[] = u".qhinstall-";
constexpr char16_t kLockSuffix[] = u".qhinstall-lock";
constexpr size_t kTagLength = 16;
constexpr size_t kMaxJournalSize = 64 * 1024 * 1024;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

WString TrimSeparators(WString path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  return path;
}

// "parent/", "name" of a folder path.
void SplitFolder(const WString& folder, WString& parent, WString& name) {
  const WString trimmed = TrimSeparators(folder);
  const size_t cut = trimmed.find_last_of(u"\\/");
  parent = cut == WString::npos ? WString() : trimmed.substr(0, cut + 1);
  name = cut == WString::npos ? trimmed : trimmed.substr(cut + 1);
}

char16_t SeparatorOfFolder(const WString& folder) {
  return !folder.empty() && IsSeparator(folder.back()) ? folder.back() : u'/';
}

std::string RandomTag() {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string tag;
  while (tag.size() < kTagLength) {
    unsigned value = source();
    for (int i = 0; i < 8 && tag.size() < kTagLength; ++i, value >>= 4) tag += kDigits[value & 15];
  }
  return tag;
}

// A path that exists as anything, a dangling link included.
bool Exists(const WString& path) { return PathExists(path) || GetFileSize64(path) != kNoFileSize; }

WString ParentOf(const WString& relative) {
  const size_t cut = relative.find_last_of(u"\\/");
  return cut == WString::npos ? WString() : relative.substr(0, cut);
}

bool FolderIsEmpty(const WString& folder) {
  std::vector<FolderItem> items;
  return !ListFolder(folder, items) || items.empty();
}

// The items in a folder by the key under which the file system finds their names (on Windows,
// whatever their letter case): what staged or backed-up names meet in the install folder.
std::map<WString, FolderItem> PresentItems(const WString& folder) {
  std::vector<FolderItem> present;
  ListFolder(folder, present);
  std::map<WString, FolderItem> items;
  for (FolderItem& item : present) items[FileNameKey(item.name)] = std::move(item);
  return items;
}

// Each item of the installed folder meets a staged item of the same spelling, and each installed
// real folder that meets a staged real folder is covered in turn (a link is an item like a file):
// moving the staged folder in whole then leaves what moving its items one by one would, and the
// installed folder goes to the backup whole. A name that meets in another letter case is not
// covered, so that entering the folder keeps the installed spelling.
bool CoveredBy(const WString& staged, const WString& installed) {
  const char16_t separator = PathSeparator();
  std::vector<FolderItem> items;
  if (!ListFolder(installed, items)) return false;
  const std::map<WString, FolderItem> stagedByKey = PresentItems(staged);
  for (const FolderItem& item : items) {
    auto found = stagedByKey.find(FileNameKey(item.name));
    if (found == stagedByKey.end() || found->second.name != item.name) return false;
    if (item.folder && found->second.folder &&
        !CoveredBy(staged + item.name + separator, installed + item.name + separator))
      return false;
  }
  return true;
}

// The items to move, in order: each staged file, each staged folder that the install folder
// lacks as a real folder, and each staged folder that covers the installed one (CoveredBy); a
// folder it has that holds more is entered instead. Links in the install folder are never
// entered: a link is replaced whole, as a file is. Names are joined with the system's separator,
// as entry names are.
// Staged and installed names meet as the file system compares them (on Windows, whatever their
// letter case), and a name that meets an installed one keeps the installed spelling: a folder
// entered stays as it is with everything in it, and a file moved aside comes back under its own
// name. On a system that ignores case the staged item is found under either spelling.
void PlanMoves(const WString& staging, const WString& installDir, const WString& relative,
               std::vector<WString>& moves) {
  const char16_t separator = PathSeparator();
  std::vector<FolderItem> staged;
  ListFolder(staging + relative, staged);
  const std::map<WString, FolderItem> presentByKey = PresentItems(installDir + relative);
  for (const FolderItem& item : staged) {
    auto found = presentByKey.find(FileNameKey(item.name));
    const FolderItem* installed = found == presentByKey.end() ? nullptr : &found->second;
    const WString name = relative + (installed ? installed->name : item.name);
    if (item.folder && installed && installed->folder &&
        !CoveredBy(staging + name + separator, installDir + name + separator))
      PlanMoves(staging, installDir, name + separator, moves);
    else
      moves.push_back(name);
  }
}

// `what`, followed by the system's reason for the failure just seen.
std::string Because(const std::string& what) { return what + ": " + LastFileError().Text(); }

// No file anywhere below the folder (a missing folder holds none).
bool HoldsNoFiles(const WString& folder, char16_t separator) {
  std::vector<FolderItem> items;
  ListFolder(folder, items);
  for (const FolderItem& item : items)
    if (!item.folder || !HoldsNoFiles(folder + item.name + separator, separator)) return false;
  return true;
}

// Without a journal: each item of the backup goes back where nothing stands now (the rename never
// replaces), into the real folders the install folder has; what cannot stays where it is.
void RestoreFreePlaces(const WString& backup, const WString& installDir, const WString& relative,
                       UndoReport& report) {
  const char16_t separator = PathSeparator();
  std::vector<FolderItem> saved;
  ListFolder(backup + relative, saved);
  const std::map<WString, FolderItem> presentByKey = PresentItems(installDir + relative);
  for (const FolderItem& item : saved) {
    const WString name = relative + item.name;
    auto found = presentByKey.find(FileNameKey(item.name));
    if (found == presentByKey.end()) {
      if (RenamePath(backup + name, installDir + name))
        report.restored.push_back(installDir + name);
      else
        report.failures.push_back(
            {installDir + name, "could not put back the previous", LastFileError(), ""});
    } else if (item.folder && found->second.folder) {
      RestoreFreePlaces(backup, installDir, relative + found->second.name + separator, report);
    } else {
      report.failures.push_back({installDir + name, "did not put back the previous", FileError{},
                                 "its place is taken"});
    }
  }
}

}  // namespace

WString LockFileFor(const WString& installDir) {
  WString parent, name;
  SplitFolder(installDir, parent, name);
  return parent + u"." + name + kLockSuffix;
}

WString RunFolderFor(const WString& installDir, const std::string& tag) {
  WString parent, name;
  SplitFolder(installDir, parent, name);
  return parent + u"." + name + kRunMarker + Utf8ToUtf16(tag) + SeparatorOfFolder(installDir);
}

WString InstallFolderOfRun(const WString& runFolder) {
  WString parent, name;
  SplitFolder(runFolder, parent, name);
  // In ".App.qhinstall-" plus sixteen digits the marker is at 4, so the name is the three
  // characters from 1, "App". The last marker counts, as the install folder's own name may contain
  // one.
  const size_t marker = name.rfind(kRunMarker);
  if (name.size() < 2 || name[0] != u'.' || marker == WString::npos || marker < 2) return WString();
  const WString tag = name.substr(marker + WString(kRunMarker).size());
  if (tag.size() != kTagLength) return WString();
  for (char16_t c : tag)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return WString();
  return parent + name.substr(1, marker - 1) + SeparatorOfFolder(runFolder);
}

// installDir must end with its separator: the targets are formed as installDir + name with nothing
// put between.
InstallTransaction::InstallTransaction(const WString& installDir, const WString& noteFile)
    : noteFile_(noteFile) {
  journal_.installDir = installDir;
}

InstallTransaction::~InstallTransaction() {
  std::string reason;
  if (committed_) RemoveRunFolder(false, reason);
  else RollBack();
  if (backupRemoval_.joinable()) backupRemoval_.join();
}

bool InstallTransaction::WriteJournal() {
  return WriteFileDurably(run_ + u"journal", journal_.Serialise());
}

bool InstallTransaction::Begin(std::string& reason) {
  const WString& installDir = journal_.installDir;
  WString parent, name;
  SplitFolder(installDir, parent, name);
  // The lock file sits beside the install folder: its parent comes first.
  if (!parent.empty() && !CreateFolder(parent)) {
    reason = Because("the install folder could not be made");
    return false;
  }
  switch (lock_.Acquire(LockFileFor(installDir))) {
    case FolderLock::Result::kTaken:
      break;
    case FolderLock::Result::kHeld:
      folderInUse_ = true;
      reason = "another installer is installing into " + Utf16ToUtf8(installDir);
      return false;
    case FolderLock::Result::kFailed:
      reason = Because("the install folder's lock " + Utf16ToUtf8(LockFileFor(installDir)) +
                       " could not be taken");
      return false;
  }
  // Taken under the lock: no other run changes the folder until this one has ended.
  journal_.freshInstall = !IsFolder(installDir) || FolderIsEmpty(installDir);
  if (!CreateFolder(installDir)) {
    reason = Because("the install folder could not be made");
    lock_.Release();
    return false;
  }
  run_ = RunFolderFor(installDir, RandomTag());
  staging_ = run_ + u"staging" + SeparatorOfFolder(installDir);
  if (Exists(run_)) {
    reason = "the staging folder " + Utf16ToUtf8(run_) + " exists already";
    if (journal_.freshInstall) RemoveEmptyFolder(installDir);
    lock_.Release();
    return false;
  }
  // The note goes first: whatever exists of the run from then on, the next start can find it.
  if (!noteFile_.empty() && !AddToRunNote(noteFile_, run_)) {
    reason = Because("the run note " + Utf16ToUtf8(noteFile_) + " could not be written");
    if (journal_.freshInstall) RemoveEmptyFolder(installDir);
    lock_.Release();
    return false;
  }
  open_ = true;
  if (!CreateFolder(staging_) || !CreateFolder(run_ + u"backup") || !WriteJournal()) {
    reason = Because("the staging folder " + Utf16ToUtf8(run_) + " could not be made");
    RollBack();
    return false;
  }
  return true;
}

bool InstallTransaction::Swap(std::string& reason, const std::vector<WString>& leftovers) {
  const WString& installDir = journal_.installDir;
  journal_.moves.clear();
  PlanMoves(staging_, installDir, WString(), journal_.moves);
  journal_.removals = leftovers;
  journal_.phase = InstallPhase::kSwapping;
  if (!WriteJournal()) {
    reason = Because("the journal could not be written");
    return false;
  }
  const WString backup = run_ + u"backup" + SeparatorOfFolder(installDir);
  // Each backup folder is made once, not once per file it receives.
  std::set<WString> backupFolders;
  auto backupFolderFor = [&](const WString& parent) {
    return parent.empty() || backupFolders.count(parent) > 0 ||
           (CreateFolder(backup + parent) && backupFolders.insert(parent).second);
  };
  for (size_t i = 0; i < journal_.moves.size();) {
    const WString name = journal_.moves[i];  // a copy: the plan may change below
    const WString target = installDir + name;
    if (Exists(target)) {
      if (!backupFolderFor(ParentOf(name)) || !RenamePath(target, backup + name)) {
        reason = Because("could not move aside " + Utf16ToUtf8(target));
        if (!IsRealFolder(target) || !IsRealFolder(staging_ + name)) return false;
        // A folder that cannot move whole (on Windows, one that a program has as its current
        // folder, or that holds a file in use) is replaced item by item instead. Nothing of it
        // has moved, and the journal names its items before the first of them moves.
        std::vector<WString> items;
        PlanMoves(staging_, installDir, name + PathSeparator(), items);
        journal_.moves.erase(journal_.moves.begin() + static_cast<std::ptrdiff_t>(i));
        journal_.moves.insert(journal_.moves.begin() + static_cast<std::ptrdiff_t>(i),
                              items.begin(), items.end());
        if (!WriteJournal()) {
          reason = Because("the journal could not be written");
          return false;
        }
        reason.clear();
        continue;
      }
    }
    if (!RenamePath(staging_ + name, target)) {
      reason = Because("could not move in " + Utf16ToUtf8(target));
      return false;
    }
    if (i == 0) InstallPhaseReached("swapping");
    ++i;
  }
  for (const WString& name : journal_.removals) {
    const WString target = installDir + name;
    // A folder goes only while it is empty, which its removal itself checks: one that got
    // something since it was planned stays with what it holds. Its place in the backup (which
    // holds the files removed from it) tells the undo to put it back.
    if (IsSeparator(name.back())) {
      if (IsRealFolder(target) && CreateFolder(TrimSeparators(backup + name)) &&
          RemoveEmptyFolder(target))
        ++removed_;
      continue;
    }
    // A file that is a folder now is no longer the recorded file.
    if (!Exists(target) || IsRealFolder(target)) continue;
    const WString parent = ParentOf(name);
    if ((!parent.empty() && !CreateFolder(backup + parent)) || !RenamePath(target, backup + name)) {
      reason = Because("could not move aside " + Utf16ToUtf8(target));
      return false;
    }
    ++removed_;
  }
  SyncFolder(installDir);
  return true;
}

bool InstallTransaction::SaveRecords(const RecordsBackup& records) {
  journal_.records = records.Serialise();
  recordFiles_.clear();
  const WString& installDir = journal_.installDir;
  if (records.iniPath.compare(0, installDir.size(), installDir) == 0)
    recordFiles_.push_back(records.iniPath.substr(installDir.size()));
  journal_.phase = InstallPhase::kRecords;
  return WriteJournal();
}

// Every step looks at what is there, so undoing is safe to repeat after being cut off itself. A
// previous item goes back only to a free place, and nothing that could not go back is removed.
UndoReport InstallTransaction::RollBack() {
  UndoReport report;
  if (!open_ || committed_) return report;
  if (journal_.phase >= InstallPhase::kRecords) {
    RecordsBackup records;
    report.recordsRestored = RecordsBackup::Parse(journal_.records, records) && records.Restore();
  }
  const WString& installDir = journal_.installDir;
  const WString backup = run_ + u"backup" + SeparatorOfFolder(installDir);
  // The leftovers went last: they come back first, a folder with the files it held. Only what
  // the backup holds is put back, and never over something of the same name. A folder that was
  // not removed (it held something else) keeps its place; its files come back one by one.
  for (size_t i = journal_.removals.size(); i-- > 0;) {
    const bool folder = IsSeparator(journal_.removals[i].back());
    const WString name = TrimSeparators(journal_.removals[i]);
    const WString target = installDir + name;
    if (!Exists(backup + name) || (folder && Exists(target))) continue;
    if (Exists(target))
      report.failures.push_back({target, "did not put back the previous", FileError{}, "its place is taken"});
    else if (RenamePath(backup + name, target))
      report.restored.push_back(target);
    else
      report.failures.push_back({target, "could not put back the previous", LastFileError(), ""});
  }
  for (size_t i = journal_.moves.size(); i-- > 0;) {
    const WString& name = journal_.moves[i];
    const WString target = installDir + name;
    // What stands at the target is the new item only once staging lacks it.
    if (!Exists(staging_ + name) && Exists(target) && !RenamePath(target, staging_ + name)) {
      report.failures.push_back({target, "could not take out the new", LastFileError(), ""});
      continue;
    }
    if (!Exists(backup + name)) continue;
    if (RenamePath(backup + name, target))
      report.restored.push_back(target);
    else
      report.failures.push_back({target, "could not put back the previous", LastFileError(), ""});
  }
  SyncFolder(installDir);
  if (!report.Whole()) report.keptFolder = run_;
  std::string reason;
  RemoveRunFolder(!report.Whole(), reason);
  if (journal_.freshInstall && report.Whole()) RemoveEmptyFolder(installDir);
  return report;
}

bool InstallTransaction::Commit() {
  if (!open_ || committed_) return committed_;
  // The new files' data, the renames and the records reach the disk before the journal says
  // the run is complete: after a power cut the file system could otherwise keep the journal and
  // the renames but not the data, and the clean-up would then delete the backups of the files
  // that came out empty.
  std::vector<WString> placed = journal_.moves;
  placed.insert(placed.end(), recordFiles_.begin(), recordFiles_.end());
  if (!FlushToDisk(journal_.installDir, placed)) return false;
  // The committed journal is the commit: until it is on disk, the run can still be undone.
  const InstallPhase before = journal_.phase;
  journal_.phase = InstallPhase::kCommitted;
  if (!WriteJournal()) {
    journal_.phase = before;
    return false;
  }
  committed_ = true;
  return true;
}

void InstallTransaction::Abandon() {
  if (backupRemoval_.joinable()) backupRemoval_.join();  // a killed process's threads end with it
  open_ = false;
  committed_ = false;
  lock_.Release();
}

void InstallTransaction::StartCleanUp() {
  if (!open_ || !committed_ || backupRemoval_.joinable()) return;
  try {
    backupRemoval_ = std::thread([this] {
      // The shortcuts, the registrations and the start of the product come first: on few
      // processors the removal's threads (Linux lowers those it starts too) would delay the
      // finish. Waited for, it gets its priority back.
      removalPriority_.LowerThisThread();
      backupsGone_ = RemoveTreeOnThreads(run_ + u"backup", DiskWorkThreads());
      if (!backupsGone_) backupsError_ = LastFileError();
    });
  } catch (const std::system_error&) {
    // No thread to be had: CleanUp removes them itself.
  }
}

bool InstallTransaction::BackupsRemoved(FileError& error) {
  if (!backupRemoval_.joinable()) {
    const bool gone = RemoveTreeOnThreads(run_ + u"backup", DiskWorkThreads());
    if (!gone) error = LastFileError();
    return gone;
  }
  removalPriority_.WaitedFor();
  backupRemoval_.join();
  error = backupsError_;
  return backupsGone_;
}

bool InstallTransaction::CleanUp(std::string& reason) {
  return committed_ && RemoveRunFolder(false, reason);
}

bool InstallTransaction::RemoveRunFolder(bool keepBackups, std::string& reason) {
  if (!open_) return true;
  open_ = false;
  bool gone = false;
  if (keepBackups) {
    // Left as it is for whoever restores by hand: nothing acts on it again.
  } else if (committed_) {
    // The backups first and the journal last: a clean-up cut off in between is finished by the
    // next start, which finds the committed journal.
    FileError error;
    if (!BackupsRemoved(error)) {
      reason = "the backups in " + Utf16ToUtf8(run_) + " could not be removed: " + error.Text();
    } else {
      InstallPhaseReached("clean-up");
      gone = RemoveTree(run_);
      if (!gone) reason = Because("could not remove " + Utf16ToUtf8(run_));
    }
  } else {
    // Undone whole: the journal goes first, since its moves no longer describe the folder; what
    // is left (the new version's staged items) holds nothing of the previous version.
    gone = RemoveTree(run_ + u"journal") && RemoveTree(run_);
    if (!gone) reason = Because("could not remove " + Utf16ToUtf8(run_));
  }
  if ((gone || keepBackups) && !noteFile_.empty()) RemoveFromRunNote(noteFile_, run_);
  lock_.Release();
  return gone;
}

void InstallTransaction::RecoverRun(const WString& noteFile, const WString& run,
                                    RecoveryReport& report) {
  const std::string runText = Utf16ToUtf8(run);
  const WString installDir = InstallFolderOfRun(run);
  if (installDir.empty() || !IsFolder(run) || !FolderIsOurs(run)) {
    RemoveFromRunNote(noteFile, run);
    report.lines.push_back("interrupted run: " + runText +
                           " is not a run folder of this user; left alone");
    return;
  }
  const std::string where = Utf16ToUtf8(installDir);
  // Held from here to the end: the run folder cannot belong to a run that is still going on.
  FolderLock lock;
  switch (lock.Acquire(LockFileFor(installDir))) {
    case FolderLock::Result::kTaken:
      break;
    case FolderLock::Result::kHeld:
      report.lines.push_back("interrupted run: " + runText +
                             " belongs to a run still installing into " + where + "; left alone");
      return;
    case FolderLock::Result::kFailed:
      report.lines.push_back(
          Because("interrupted run: the lock of " + where + " could not be taken") + "; " +
          runText + " left alone");
      return;
  }
  const char16_t separator = SeparatorOfFolder(run);
  std::string journalText;
  InstallJournal journal;
  if (!ReadSmallFile(run + u"journal", journalText, kMaxJournalSize) ||
      !InstallJournal::Parse(journalText, journal)) {
    const bool journalMissing = !Exists(run + u"journal");
    const WString backup = run + u"backup" + separator;
    if (journalMissing && HoldsNoFiles(backup, separator)) {
      // Cut off before its first journal, or after its undo removed the journal: nothing of the
      // previous version is here.
      RemoveTree(run);
      RemoveFromRunNote(noteFile, run);
      report.lines.push_back("interrupted run: " + runText +
                             " held nothing of the previous version; removed");
      return;
    }
    // Without the journal only this is certain: the backup holds the previous version's items.
    UndoReport undo;
    RestoreFreePlaces(backup, installDir, WString(), undo);
    SyncFolder(installDir);
    undo.recordsRestored = false;
    undo.keptFolder = run;
    RemoveFromRunNote(noteFile, run);
    report.previousIncomplete = true;
    report.lines.push_back(
        FormatString("interrupted run: the journal of %s cannot be read; %d item(s) "
                     "of the previous version put back from its backup, %s may "
                     "lack others and its records",
                     runText.c_str(), static_cast<int>(undo.restored.size()), where.c_str()));
    for (const std::string& line : undo.Lines()) report.lines.push_back(line);
    return;
  }
  if (TrimSeparators(journal.installDir) != TrimSeparators(installDir)) {
    RemoveFromRunNote(noteFile, run);
    report.lines.push_back("interrupted run: the journal of " + runText +
                           " names another folder; left alone");
    return;
  }
  InstallTransaction transaction(journal.installDir, noteFile);
  transaction.journal_ = journal;
  transaction.run_ = run;
  transaction.staging_ = run + u"staging" + separator;
  transaction.open_ = true;
  if (journal.phase == InstallPhase::kCommitted) {
    transaction.committed_ = true;
    std::string reason;
    if (transaction.CleanUp(reason))
      report.lines.push_back("interrupted run: the new version in " + where +
                             " was complete; clean-up finished");
    else
      report.lines.push_back("interrupted run: the new version in " + where +
                             " is complete; clean-up left: " + reason +
                             "; the next start tries again");
    return;
  }
  const UndoReport undo = transaction.RollBack();
  if (undo.Whole()) {
    report.lines.push_back(
        "interrupted run: undone, " + where +
        (journal.freshInstall ? " holds no installation" : " holds the previous version"));
    return;
  }
  report.previousIncomplete = true;
  report.lines.push_back("interrupted run: undone in part in " + where + "; " + undo.Summary());
  for (const std::string& line : undo.Lines()) report.lines.push_back(line);
}

RecoveryReport RecoverInterruptedRuns(const WString& noteFile) {
  RecoveryReport report;
  for (const WString& run : ReadRunNote(noteFile))
    InstallTransaction::RecoverRun(noteFile, run, report);
  return report;
}
