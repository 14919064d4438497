#include "engine/install_transaction.h"

#include <map>
#include <random>

#include "engine/install_phase_hook.h"
#include "sys/disk_flush.h"
#include "sys/environment.h"
#include "sys/file_error.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"

namespace {

constexpr char16_t kRunMarker[] = u".qhinstall-";
constexpr size_t kTagLength = 16;
constexpr size_t kMaxNoteSize = 64 * 1024;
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

// The items to move, in order: each staged file, and each staged folder that the install folder
// lacks as a real folder (a folder it has is entered instead). Links in the install folder are
// never entered. Names are joined with the system's separator, as entry names are.
void PlanMoves(const WString& staging, const WString& installDir, const WString& relative,
               std::vector<WString>& moves) {
  const char16_t separator = PathSeparator();
  std::vector<FolderItem> staged, present;
  ListFolder(staging + relative, staged);
  ListFolder(installDir + relative, present);
  std::map<WString, bool> presentFolders;
  for (const FolderItem& item : present) presentFolders[item.name] = item.folder;
  for (const FolderItem& item : staged) {
    const WString name = relative + item.name;
    auto found = presentFolders.find(item.name);
    if (item.folder && found != presentFolders.end() && found->second)
      PlanMoves(staging, installDir, name + separator, moves);
    else
      moves.push_back(name);
  }
}

}  // namespace

WString RunFolderFor(const WString& installDir, const std::string& tag) {
  WString parent, name;
  SplitFolder(installDir, parent, name);
  return parent + u"." + name + kRunMarker + Utf8ToUtf16(tag) + SeparatorOfFolder(installDir);
}

WString InstallFolderOfRun(const WString& runFolder) {
  WString parent, name;
  SplitFolder(runFolder, parent, name);
  const size_t marker = name.rfind(kRunMarker);
  if (name.size() < 2 || name[0] != u'.' || marker == WString::npos || marker < 2) return WString();
  const WString tag = name.substr(marker + WString(kRunMarker).size());
  if (tag.size() != kTagLength) return WString();
  for (char16_t c : tag)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return WString();
  return parent + name.substr(1, marker - 1) + SeparatorOfFolder(runFolder);
}

InstallTransaction::InstallTransaction(const WString& installDir, const WString& noteFile)
    : noteFile_(noteFile) {
  journal_.installDir = installDir;
}

InstallTransaction::~InstallTransaction() {
  if (committed_) Finish();
  else RollBack();
}

bool InstallTransaction::WriteJournal() {
  return WriteFileDurably(run_ + u"journal", journal_.Serialise());
}

bool InstallTransaction::Begin(std::string& reason) {
  const WString& installDir = journal_.installDir;
  journal_.freshInstall = !IsFolder(installDir) || FolderIsEmpty(installDir);
  if (!CreateFolder(installDir)) {
    reason = "the install folder could not be made: " + LastFileError().Text();
    return false;
  }
  run_ = RunFolderFor(installDir, RandomTag());
  staging_ = run_ + u"staging" + SeparatorOfFolder(installDir);
  if (Exists(run_)) {
    reason = "the staging folder " + Utf16ToUtf8(run_) + " exists already";
    if (journal_.freshInstall) RemoveEmptyFolder(installDir);
    return false;
  }
  // The note goes first: whatever exists of the run from then on, the next start can find it.
  if (!noteFile_.empty()) {
    WString noteFolder, noteName;
    SplitFolder(noteFile_, noteFolder, noteName);
    CreateFolder(noteFolder);
    if (!WriteFileDurably(noteFile_, Utf16ToUtf8(run_))) {
      reason = "the run note " + Utf16ToUtf8(noteFile_) + " could not be written";
      if (journal_.freshInstall) RemoveEmptyFolder(installDir);
      return false;
    }
  }
  open_ = true;
  if (!CreateFolder(staging_) || !CreateFolder(run_ + u"backup") || !WriteJournal()) {
    reason = "the staging folder " + Utf16ToUtf8(run_) + " could not be made";
    RollBack();
    return false;
  }
  return true;
}

bool InstallTransaction::Swap(std::string& reason) {
  const WString& installDir = journal_.installDir;
  journal_.moves.clear();
  PlanMoves(staging_, installDir, WString(), journal_.moves);
  journal_.phase = InstallPhase::kSwapping;
  if (!WriteJournal()) {
    reason = "the journal could not be written";
    return false;
  }
  const WString backup = run_ + u"backup" + SeparatorOfFolder(installDir);
  for (size_t i = 0; i < journal_.moves.size(); ++i) {
    const WString& name = journal_.moves[i];
    const WString target = installDir + name;
    if (Exists(target)) {
      const WString parent = ParentOf(name);
      if ((!parent.empty() && !CreateFolder(backup + parent)) || !RenamePath(target, backup + name)) {
        reason = "could not move aside " + Utf16ToUtf8(target) + ": " + LastFileError().Text();
        return false;
      }
    }
    if (!RenamePath(staging_ + name, target)) {
      reason = "could not move in " + Utf16ToUtf8(target) + ": " + LastFileError().Text();
      return false;
    }
    if (i == 0) InstallPhaseReached("swapping");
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

// Every step looks at what is there, so undoing is safe to repeat after being cut off itself.
void InstallTransaction::RollBack() {
  if (!open_ || committed_) return;
  RecordsBackup records;
  if (journal_.phase >= InstallPhase::kRecords && RecordsBackup::Parse(journal_.records, records))
    records.Restore();
  const WString& installDir = journal_.installDir;
  const WString backup = run_ + u"backup" + SeparatorOfFolder(installDir);
  for (size_t i = journal_.moves.size(); i-- > 0;) {
    const WString& name = journal_.moves[i];
    const WString target = installDir + name;
    if (!Exists(staging_ + name) && Exists(target)) RenamePath(target, staging_ + name);
    if (Exists(backup + name)) RenamePath(backup + name, target);
  }
  Finish();
  if (journal_.freshInstall) RemoveEmptyFolder(installDir);
}

bool InstallTransaction::Commit() {
  if (!open_) return false;
  // The new files' data, the renames and the records reach the disk before the journal says
  // the run is complete: after a power cut the file system could otherwise keep the journal and
  // the renames but not the data, and the clean-up would then delete the backups of the files
  // that came out empty.
  std::vector<WString> placed = journal_.moves;
  placed.insert(placed.end(), recordFiles_.begin(), recordFiles_.end());
  if (!FlushToDisk(journal_.installDir, placed)) return false;
  journal_.phase = InstallPhase::kCommitted;
  committed_ = true;
  // Without the committed journal a later start would undo this run: the clean-up cannot wait.
  const bool written = WriteJournal();
  if (!written) Finish();
  return written;
}

void InstallTransaction::Finish() {
  if (!open_) return;
  RemoveTree(run_);
  if (!noteFile_.empty()) DeleteFilePath(noteFile_);
  open_ = false;
}

std::string RecoverInterruptedRun(const WString& noteFile) {
  std::string note;
  if (noteFile.empty() || !ReadSmallFile(noteFile, note, kMaxNoteSize)) return std::string();
  const WString run = Utf8ToUtf16(note);
  const WString installDir = InstallFolderOfRun(run);
  std::string journalText;
  InstallJournal journal;
  if (installDir.empty() || !IsFolder(run) || !FolderIsOurs(run)) {
    DeleteFilePath(noteFile);
    return "interrupted run: " + Utf16ToUtf8(run) + " is not a run folder of this user; left alone";
  }
  if (!ReadSmallFile(run + u"journal", journalText, kMaxJournalSize) ||
      !InstallJournal::Parse(journalText, journal)) {
    // Cut off before its first journal: nothing was moved into the install folder yet.
    RemoveTree(run);
    DeleteFilePath(noteFile);
    return "interrupted run: " + Utf16ToUtf8(run) + " had not begun; removed";
  }
  if (TrimSeparators(journal.installDir) != TrimSeparators(installDir)) {
    DeleteFilePath(noteFile);
    return "interrupted run: the journal of " + Utf16ToUtf8(run) + " names another folder; left alone";
  }
  InstallTransaction transaction(journal.installDir, noteFile);
  transaction.journal_ = journal;
  transaction.run_ = run;
  transaction.staging_ = run + u"staging" + SeparatorOfFolder(run);
  transaction.open_ = true;
  const std::string where = Utf16ToUtf8(journal.installDir);
  if (journal.phase == InstallPhase::kCommitted) {
    transaction.Finish();
    return "interrupted run: the new version in " + where + " was complete; clean-up finished";
  }
  transaction.RollBack();
  return "interrupted run: undone, " + where +
         (journal.freshInstall ? " holds no installation" : " holds the previous version");
}
