#pragma once
#include <cstdint>

#include "sys/text.h"

// A folder of this run's own under the temporary folder, with a fresh random name, that other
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
  // With its trailing separator; empty before Create and after Remove.
  const WString& Path() const { return path_; }
  // Deletes the files in the folder and the folder. Whatever cannot go now (a file still in use)
  // goes at the next restart, the folder after its files.
  void Remove();

 private:
  WString path_;
  intptr_t handle_ = -1;
};
