#pragma once
#include <cstdint>

#include "sys/text.h"

// A folder of this run's own under the temporary folder, named "qhinstall-download-" and a fresh
// random part, that other
// programs of the user cannot reach: what is put there is read back unchanged. Windows: made
// under %TEMP% with a protected access list that grants only the Administrators group and
// SYSTEM, and held open while it exists so that it cannot be renamed or replaced. Linux: mkdtemp
// (mode 0700).
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() { Remove(); }

  // Makes the folder; false when it could not be made.
  bool Create();
  // Removes the folders of earlier runs that were cut off before they could remove their own:
  // those of this name kind ("qhinstall-download-" and a random part) that belong to this user.
  // Only while no other run of this user can be going on (under the single-instance guard).
  static void RemoveStale();
  // With its trailing separator; empty before Create and after Remove.
  const WString& Path() const { return path_; }
  // Deletes the files in the folder and the folder. Whatever cannot go now (a file still in use)
  // goes at the next restart, the folder after its files.
  void Remove();

 private:
  WString path_;
  intptr_t handle_ = -1;
};
