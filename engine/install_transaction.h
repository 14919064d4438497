#pragma once
#include <string>
#include <vector>

#include "engine/install_journal.h"
#include "engine/records_backup.h"
#include "sys/text.h"

// One installation's changes to the install folder, made so that until they are committed they
// can be undone, even by another process after this one was killed:
//  - Begin makes a run folder beside the install folder (same volume, so that moving in is a
//    rename): ".<install folder's name>.qhinstall-<16 hex digits>", holding the journal, the
//    staging folder the package is unpacked into, and the backup folder. A note file outside it
//    names the run folder for the next start.
//  - Swap moves each staged item in by renames: the old file it replaces goes into the backup
//    folder first. A folder the install folder lacks moves in whole.
//  - SaveRecords keeps the records as they were before they are overwritten.
//  - RollBack (or the destructor of a transaction neither committed nor rolled back) restores
//    the records and the backups, removes what was moved in, the run folder and, for a fresh
//    install, the then empty install folder.
//  - Commit makes the new version durable (its files' data, the renames, the records), then
//    final; the backups (a file still in use goes at the next restart) and the run folder go
//    with the transaction's destructor, so that an owner can tell the outcome first.
// The journal is rewritten, durably, before each phase; RecoverInterruptedRun acts on it.
class InstallTransaction {
 public:
  InstallTransaction(const WString& installDir, const WString& noteFile);
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;
  ~InstallTransaction();

  // Makes the install folder when missing, and the run folder. False, with a reason, when they
  // cannot be made.
  bool Begin(std::string& reason);
  // With its trailing separator.
  const WString& StagingFolder() const { return staging_; }
  const WString& RunFolder() const { return run_; }

  // Moves the staged items in. On failure, RollBack (or the destructor) moves back what moved.
  bool Swap(std::string& reason);
  bool SaveRecords(const RecordsBackup& records);
  // Does nothing once committed.
  void RollBack();
  // False with nothing committed when the new version could not be made durable: the owner then
  // undoes the run. (A committed journal that cannot be written ends the run at once instead.)
  bool Commit();
  bool Committed() const { return committed_; }

 private:
  friend std::string RecoverInterruptedRun(const WString& noteFile);
  bool WriteJournal();
  void Finish();

  InstallJournal journal_;
  WString noteFile_;
  WString run_;
  WString staging_;
  // Files the records wrote in the install folder (main.ini), relative to it.
  std::vector<WString> recordFiles_;
  bool open_ = false;
  bool committed_ = false;
};

// The run folder's place for an install folder and a random tag; the install folder a run folder
// belongs to, or empty for a name that is not a run folder's.
WString RunFolderFor(const WString& installDir, const std::string& tag);
WString InstallFolderOfRun(const WString& runFolder);

// At start, before anything else: a run that was cut off is finished (committed: only its
// clean-up was left) or undone (any earlier phase), and its run folder removed. Only a run folder
// of the right name, made by this user and with a whole journal for its own install folder, is
// acted on. Returns a line for the log, or empty text when there was nothing to do.
std::string RecoverInterruptedRun(const WString& noteFile);
