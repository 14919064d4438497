#pragma once
#include <cstdint>
#include <string>

#include "sys/text.h"

// File operations of the install steps, with the meaning of their Windows namesakes. Paths are
// wide; on Linux "\\" is a separator as well as "/". Nothing here throws; failures are reported
// by the boolean or the value each function names.

// File attribute bits as Windows numbers them.
enum FileAttribute : uint32_t {
  kFileReadOnly = 0x1,
  kFileHidden = 0x2,
  kFileSystem = 0x4,
  kFileDirectory = 0x10,
  kFileArchive = 0x20,
};

// Seconds since 1970-01-01 UTC; 0 leaves that time as the system set it.
struct FileTimes {
  int64_t creation = 0;
  int64_t access = 0;
  int64_t modification = 0;
};

// DeleteFileW: removes a file (not a folder). Windows refuses files in use and read-only files;
// Linux unlinks whatever file is there, which a running program survives.
bool DeleteFilePath(const WString& path);
// The C runtime's rename: within one volume, never replacing an existing target.
bool RenamePath(const WString& from, const WString& to);
// MoveFileW: like RenamePath, but a file may be copied to another volume.
bool MovePath(const WString& from, const WString& to);
// Removes the path at the next restart (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT). Linux needs
// no restart: the path is removed now, and a program still running from it keeps its copy.
bool DeleteAtRestart(const WString& path);

bool PathExists(const WString& path);
bool IsFolder(const WString& path);
// Size from the path's directory entry; all bits set when the path does not exist. A path ending
// in a separator names no file and yields all bits set.
uint64_t GetFileSize64(const WString& path);
constexpr uint64_t kNoFileSize = ~uint64_t{0};
// True when the platform cannot address the path (Windows: more than 259 characters).
bool PathTooLong(const WString& path);
// The separator of the system's own paths: "\\" on Windows, "/" on Linux. Names joined to a
// folder use it: Windows's shell refuses "/" in a folder path, though its file functions take both.
char16_t PathSeparator();

// Gives a file written by NewFile with neither attributes nor permission bits (0) those it would
// have got from `attributes` and `unixMode`: Windows sets the attributes; Linux keeps of the
// file's permission bits only those `unixMode` (0666 when 0) has, and no write bit for read-only.
bool ApplyFileMode(const WString& path, uint32_t attributes, uint32_t unixMode);
// True when the regular file at `path` (not a link) has what NewFile::Create and ApplyFileMode
// would give a new file from `attributes` and `unixMode`: Windows, the read-only, hidden and
// system attributes; Linux, the permission bits under the process's umask.
bool FileModeMatches(const WString& path, uint32_t attributes, uint32_t unixMode);

// The form under which the file system tells one name from another: Windows ignores letter case,
// Linux compares names exactly. Two names with the same key name the same file.
WString FileNameKey(const WString& name);

// The user's temporary folder with its trailing separator, or empty. On Linux a private folder
// made with mkdtemp once per process.
WString GetTempFolder();

// A file being written by one owner: created (replacing any file of that name) with no sharing,
// missing parent folders made first.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Close(); }

  // `attributes` are FileAttribute bits; `unixMode` (permission bits, 0 when unknown) is used
  // where the platform has such bits.
  bool Create(const WString& path, uint32_t attributes, uint32_t unixMode);
  bool Write(const void* data, size_t size);
  bool SetTimes(const FileTimes& times);
  // True if everything written reached the file. The file's write-back to the disk starts
  // without being waited for (FlushToDisk, sys/disk_flush.h, waits for it).
  bool Close();

 private:
  intptr_t handle_ = -1;
  bool failed_ = false;
};
