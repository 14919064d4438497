// File operations on Linux. An open or running file can be unlinked and replaced, so nothing
// waits for a restart.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/native_path.h"
#include "platform/linux/trusted_folder.h"
#include "sys/disk_flush.h"
#include "sys/environment.h"
#include "sys/file_system.h"

namespace {

// Carries out file operations on UTF-16 paths by converting them with NativePath and making the
// system calls. The helpers RenameNoReplace and CopyThenRemove leave their reason in errno, and
// the public functions keep it for LastFileError, so no other call may come between the two.
// NewFile writes one file at a time: Create, then Write and SetTimes, then Close, which also
// reports a write that failed earlier.
bool EndsWithSeparator(const WString& path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors go back with errno as it is: MovePath needs to see EXDEV to choose copying.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: the check and the rename are not atomic there.
  struct stat st;
  // lstat also finds a dangling link, which rename would otherwise replace.
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

// Copies a regular file to a new file (kept only when complete), then removes the source. False
// with errno set by the call that failed.
bool CopyThenRemove(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat st;
  const bool statted = fstat(in, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // A folder or special file keeps EXDEV, the reason its rename failed, instead of a misleading
    // one.
    const int error = statted ? EXDEV : errno;  // only files are copied
    close(in);
    errno = error;
    return false;
  }
  // O_EXCL keeps the no-replace rule for copies too, and ensures that the unlink after an error
  // removes only a file made here.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    close(in);
    errno = error;
    return false;
  }
  char buffer[64 * 1024];
  int error = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    // A write may take only part of the block: if 40000 of 65536 bytes go out, the next round
    // writes the other 25536. A write of 0 bytes counts as a full disk, or the loop would never
    // end.
    for (ssize_t done = 0; !error && done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : ENOSPC;
      done += w > 0 ? w : 0;
    }
    if (error) break;
  }
  close(in);
  // close can report a write that failed late, so the source is removed only after it succeeds.
  if (close(out) != 0 && !error) error = errno;
  if (error) {
    unlink(to.c_str());
    errno = error;
    return false;
  }
  return unlink(from.c_str()) == 0;
}

// The process's umask, read where it can be read without changing it.
mode_t ProcessUmask() {
  // Read once; a umask changed later in the run is not noticed.
  static const mode_t mask = [] {
    if (FILE* status = fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && fgets(line, sizeof line, status))
        found = sscanf(line, "Umask: %o", &value) == 1;
      fclose(status);
      if (found) return static_cast<mode_t>(value & 0777);
    }
    const mode_t old = umask(022);
    umask(old);
    return old;
  }();
  return mask;
}

// Empty until GetTempFolder has made the folder.
std::string g_tempFolder;

void RemoveTempFolder() {
  if (!g_tempFolder.empty()) rmdir(g_tempFolder.c_str());  // only when empty
}

}  // namespace

// Only takes permissions away, so what the umask withheld stays withheld: a 0644 file with
// unixMode 0755 stays 0644. With unixMode 0 a 0755 file becomes 0644, or 0444 when read-only.
bool ApplyFileMode(const WString& path, uint32_t attributes, uint32_t unixMode) {
  const std::string p = NativePath(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return FailWithErrno();
  if (!S_ISREG(st.st_mode)) {
    KeepFileError(EISDIR);
    return false;
  }
  mode_t mode = st.st_mode & (unixMode ? (unixMode & 0777) : 0666);
  if (attributes & kFileReadOnly) mode &= 07555;
  return mode == (st.st_mode & 07777) || chmod(p.c_str(), mode) == 0 || FailWithErrno();
}

// Compares with the mode a newly created file would get: under umask 022, unixMode 0 expects 0644,
// or 0444 when read-only. Set-user-ID and similar bits make it differ.
bool FileModeMatches(const WString& path, uint32_t attributes, uint32_t unixMode) {
  struct stat st;
  if (lstat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode_t mode = (unixMode ? (unixMode & 0777) : 0666) & ~ProcessUmask();
  if (attributes & kFileReadOnly) mode &= 07555;
  return (st.st_mode & 07777) == mode;
}

// Names that differ only in letter case get different keys.
WString FileNameKey(const WString& name) { return name; }

// A link is removed itself, not what it points to.
bool DeleteFilePath(const WString& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return FailWithErrno();
  if (S_ISDIR(st.st_mode)) {
    KeepFileError(EISDIR);
    return false;
  }
  return unlink(p.c_str()) == 0 || FailWithErrno();
}

bool RenamePath(const WString& from, const WString& to) {
  return RenameNoReplace(NativePath(from), NativePath(to)) || FailWithErrno();
}

// Copies only when the target is on another volume; an existing target fails with EEXIST.
bool MovePath(const WString& from, const WString& to) {
  std::string f = NativePath(from), t = NativePath(to);
  if (RenameNoReplace(f, t)) return true;
  if (errno != EXDEV) return FailWithErrno();
  return CopyThenRemove(f, t) || FailWithErrno();
}

// Deletes at once; a folder must be empty.
bool DeleteAtRestart(const WString& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return FailWithErrno();
  return (S_ISDIR(st.st_mode) ? rmdir(p.c_str()) : unlink(p.c_str())) == 0 || FailWithErrno();
}

// Follows links, so a dangling link does not exist here, though GetFileSize64 reports 0 for it.
bool PathExists(const WString& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0;
}

bool IsFolder(const WString& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t GetFileSize64(const WString& path) {
  // As a directory search: a name ending in a separator matches nothing, a folder has size 0.
  if (path.empty() || EndsWithSeparator(path)) return kNoFileSize;
  struct stat st;
  if (lstat(NativePath(path).c_str(), &st) != 0) return kNoFileSize;
  return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// Lengths count bytes, not characters. PATH_MAX includes the closing NUL, hence >=, while NAME_MAX
// does not, hence >.
bool PathTooLong(const WString& path) {
  std::string p = NativePath(path);
  if (p.size() >= PATH_MAX) return true;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

char16_t PathSeparator() { return u'/'; }

// One folder per run, made at the first call. If that fails, later calls return an empty path too,
// without another try.
WString GetTempFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string pattern = TemporaryRoot() + "/qh-install-XXXXXX";
    if (mkdtemp(pattern.data())) {
      g_tempFolder = pattern;
      std::atexit(RemoveTempFolder);
    }
  });
  return g_tempFolder.empty() ? WString() : Utf8ToUtf16(g_tempFolder + "/");
}

bool NewFile::Create(const WString& path, uint32_t attributes, uint32_t unixMode) {
  Close();
  failed_ = false;
  std::string p = NativePath(path);
  // O_NOFOLLOW makes a link at the path fail with ELOOP instead of overwriting its target.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
  const mode_t mode = unixMode ? (unixMode & 0777) : 0666;  // the umask applies
  int fd = open(p.c_str(), flags, mode);
  // Parent folders are made only after the open failed for lack of them, which spares the usual
  // case that work.
  if (fd < 0 && errno == ENOENT) {
    size_t cut = p.rfind('/');
    if (cut == std::string::npos || cut == 0) return FailWithErrno();
    if (!CreateFolder(Utf8ToUtf16(p.substr(0, cut)))) return false;  // it kept its reason
    fd = open(p.c_str(), flags, mode);
  }
  if (fd < 0) return FailWithErrno();
  struct stat st;
  // Permissions are checked at open, so this descriptor can still write after the write bits are
  // gone.
  if ((attributes & kFileReadOnly) && fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  handle_ = fd;
  return true;
}

bool NewFile::Write(const void* data, size_t size) {
  if (handle_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(static_cast<int>(handle_), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      KeepFileError(n < 0 ? errno : ENOSPC);
      // Remembered so that Close returns false even if the caller ignored this result.
      failed_ = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A time of 0 leaves that stamp alone. Call it after the last Write, which would set the
// modification time anew.
bool NewFile::SetTimes(const FileTimes& times) {
  if (handle_ < 0) return false;
  struct timespec ts[2];
  ts[0].tv_sec = times.access;
  ts[0].tv_nsec = times.access ? 0 : UTIME_OMIT;
  ts[1].tv_sec = times.modification;
  ts[1].tv_nsec = times.modification ? 0 : UTIME_OMIT;
  return futimens(static_cast<int>(handle_), ts) == 0 || FailWithErrno();
}

bool NewFile::Close() {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  // The data sets off for the disk now, while the rest of the package arrives, so that the flush
  // before the commit finds little left to wait for. Only a hint: errors show at that flush.
  if (!failed_ && DiskFlushing()) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const bool closed = close(fd) == 0 || FailWithErrno();
  // Linux releases the descriptor even when close reports an error, so it must not be closed
  // again.
  handle_ = -1;
  return closed && !failed_;
}
