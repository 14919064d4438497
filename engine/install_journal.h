#pragma once
#include <string>
#include <vector>

#include "sys/text.h"

// Where a run stands, written into its run folder before each phase begins, so that the next start
// of the installer can finish or undo a run that was cut off at any point.
enum class InstallPhase {
  kStaging,    // unpacking into the staging folder: the install folder is untouched
  kSwapping,   // moving staged items in, the old ones into the backup folder
  kRecords,    // writing the Uninstall entry and main.ini; `records` holds them as they were
  kCommitted,  // the new version is whole: what is left is clean-up
};

struct InstallJournal {
  InstallPhase phase = InstallPhase::kStaging;
  WString installDir;  // with its trailing separator
  bool freshInstall = false;  // the install folder was missing or empty before the run
  // Names relative to the install folder (with its separator) moved in whole, in the order of the
  // swap: a file, or a folder that the install folder did not have.
  std::vector<WString> moves;
  // Names of the previous version that the new one does not hold, moved into the backup folder
  // after the moves, in this order (a folder, with its trailing separator, only when empty).
  std::vector<WString> removals;
  std::string records;  // RecordsBackup::Serialise, from kRecords on

  std::string Serialise() const;
  // False for anything but a whole journal of this format.
  static bool Parse(const std::string& text, InstallJournal& journal);
};

// Lower-case hex of bytes, and back; false for text that is not hex.
std::string HexOf(const std::string& bytes);
bool BytesOfHex(const std::string& hex, std::string& bytes);
