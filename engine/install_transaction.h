#pragma once
#include <string>
#include <thread>
#include <vector>

#include "engine/install_journal.h"
#include "engine/records_backup.h"
#include "engine/undo_report.h"
#include "sys/file_error.h"
#include "sys/folder_lock.h"
#include "sys/text.h"
#include "sys/thread_priority.h"

// What the start found of earlier runs.
struct RecoveryReport {
  std::vector<std::string> lines;  // for the log; none when there was nothing to do
  // An undo could not put everything back, or a journal could not be read: the install folder
  // may lack files of the previous version; the lines name the folder that keeps them.
  bool previousIncomplete = false;
};

// One installation's changes to the install folder, made so that until they are committed they
// can be undone, even by another process after this one was killed:
//  - Begin takes the install folder's lock (a file beside it, ".<name>.qhinstall-lock", that
//    every account's installer takes), so that one run at a time changes the folder; it is held
//    until the clean-up ends. Then it makes a run folder beside the install folder (same volume,
//    so that moving in is a rename): ".<install folder's name>.qhinstall-<16 hex digits>",
//    holding the journal, the staging folder the package is unpacked into, and the backup
//    folder. The run note outside it names the run folder for the next start.
//  - Swap moves each staged item in by renames: the old file it replaces goes into the backup
//    folder first. A folder the install folder lacks moves in whole, and so does one whose
//    installed folder holds nothing it lacks (the installed one going to the backup whole, two
//    renames instead of two per file); when that folder cannot move, its items move one by one.
//    Then the leftovers of the previous version that the new one does not hold go into the
//    backup folder too.
//  - SaveRecords keeps the records as they were before they are overwritten.
//  - RollBack (or the destructor of a transaction neither committed nor rolled back) restores
//    the records and the backups and removes what was moved in, then the run folder and, for a
//    fresh install, the then empty install folder. What it could not put back stays in the run
//    folder, which it names in its report.
//  - Commit makes the new version durable (its files' data, the renames, the records), then
//    final. The backups and the run folder go with CleanUp (or the destructor), so that an owner
//    can tell the outcome first: the backups first, the journal last, and the note only once
//    nothing is left, so that a later start finishes a clean-up that was cut off or failed.
//    StartCleanUp begins removing the backups at once, on threads of their own, while the owner
//    finishes its other steps (on the processor time they leave over); CleanUp then waits for
//    them before it goes on.
// The journal is rewritten, durably, before each phase; RecoverInterruptedRuns acts on it.
class InstallTransaction {
 public:
  InstallTransaction(const WString& installDir, const WString& noteFile);
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;
  ~InstallTransaction();

  // Takes the lock, makes the install folder when missing, and the run folder. False, with a
  // reason, when another run holds the folder (FolderInUse) or they cannot be made.
  bool Begin(std::string& reason);
  bool FolderInUse() const { return folderInUse_; }
  // Items may have moved (the swap has begun).
  bool Swapped() const { return journal_.phase >= InstallPhase::kSwapping; }
  // With its trailing separator.
  const WString& StagingFolder() const { return staging_; }
  const WString& RunFolder() const { return run_; }

  // Moves the staged items in, then `leftovers` (names relative to the install folder, a folder
  // with its trailing separator) out into the backup: a file or link as it is, a folder only
  // while it is empty. On failure, RollBack (or the destructor) moves back what moved.
  bool Swap(std::string& reason, const std::vector<WString>& leftovers = {});
  // How many leftovers the swap removed.
  int RemovedCount() const { return removed_; }
  bool SaveRecords(const RecordsBackup& records);
  // Does nothing once committed (an empty, whole report).
  UndoReport RollBack();
  // False with nothing committed when the new version could not be made durable or the committed
  // journal could not be written: the owner then undoes the run.
  bool Commit();
  bool Committed() const { return committed_; }
  // After the commit: starts removing the backups beside the caller (several threads, lowered to
  // the processor time the caller leaves over), which CleanUp waits for. Nothing else of the run
  // goes before CleanUp.
  void StartCleanUp();
  // After the commit: removes the backups (or waits for StartCleanUp's removal), the staging
  // folder and the run folder, and lets the lock go. False, with a reason, when something stays;
  // the note then keeps naming the run.
  bool CleanUp(std::string& reason);
  // What the end of the process does to a run: the lock goes, everything on disk stays as it is
  // for the next start. For tests that cut a run off inside their own process.
  void Abandon();

 private:
  friend RecoveryReport RecoverInterruptedRuns(const WString& noteFile);
  static void RecoverRun(const WString& noteFile, const WString& run, RecoveryReport& report);
  bool WriteJournal();
  // Removes the run folder (keeping the backups and the journal when `keepBackups`) and, once it
  // is gone, its line in the note; then lets the lock go.
  bool RemoveRunFolder(bool keepBackups, std::string& reason);
  // Waits for the backups' removal StartCleanUp began, if any; true when they are gone, else
  // false with the system's reason.
  bool BackupsRemoved(FileError& error);

  InstallJournal journal_;
  WString noteFile_;
  WString run_;
  WString staging_;
  // Files the records wrote in the install folder (main.ini), relative to it.
  std::vector<WString> recordFiles_;
  FolderLock lock_;
  // The backups' removal begun by StartCleanUp, and what it found.
  std::thread backupRemoval_;
  LoweredUntilWaitedFor removalPriority_;
  bool backupsGone_ = false;
  FileError backupsError_;
  bool open_ = false;
  bool committed_ = false;
  bool folderInUse_ = false;
  int removed_ = 0;
};

// The run folder's place for an install folder and a random tag; the install folder a run folder
// belongs to, or empty for a name that is not a run folder's; the install folder's lock file.
WString RunFolderFor(const WString& installDir, const std::string& tag);
WString InstallFolderOfRun(const WString& runFolder);
WString LockFileFor(const WString& installDir);

// At start, before anything else: each run the note names that was cut off is finished
// (committed: only its clean-up was left) or undone (any earlier phase), and its run folder
// removed. Only a run folder of the right name, made by this user, whose install folder's lock
// nobody holds, is acted on; a run whose journal cannot be read gets back only what is certain
// (the backups whose places are free) and keeps the rest.
RecoveryReport RecoverInterruptedRuns(const WString& noteFile);
