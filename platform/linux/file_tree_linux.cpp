// Folder trees and durable small files on Linux. A file in use can be unlinked, so nothing waits
// for a restart.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/native_path.h"
#include "sys/file_tree.h"

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void SyncPath(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// False with the reason of the first thing that could not go kept.
bool RemoveNative(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || FailWithErrno();
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 || FailWithErrno();
  DIR* dir = opendir(path.c_str());
  if (!dir) return FailWithErrno();
  bool all = true;
  while (dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    all = RemoveNative(path + "/" + entry->d_name) && all;
  }
  closedir(dir);
  if (!all) {
    rmdir(path.c_str());  // cannot succeed; the first reason stays
    return false;
  }
  return rmdir(path.c_str()) == 0 || FailWithErrno();
}

}  // namespace

bool ListFolder(const WString& folder, std::vector<FolderItem>& items) {
  items.clear();
  const std::string path = WithoutTrailingSlash(NativePath(folder));
  DIR* dir = opendir(path.c_str());
  if (!dir) return FailWithErrno();
  while (dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    struct stat st;
    const bool isFolder =
        lstat((path + "/" + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    items.push_back(FolderItem{Utf8ToUtf16(entry->d_name), isFolder});
  }
  closedir(dir);
  return true;
}

bool IsRealFolder(const WString& path) {
  struct stat st;
  return lstat(WithoutTrailingSlash(NativePath(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveEmptyFolder(const WString& folder) {
  return rmdir(WithoutTrailingSlash(NativePath(folder)).c_str()) == 0 || FailWithErrno();
}

bool RemoveTree(const WString& path) {
  return RemoveNative(WithoutTrailingSlash(NativePath(path)));
}

bool WriteFileDurably(const WString& path, const std::string& bytes) {
  const std::string target = NativePath(path);
  const size_t cut = target.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut ? cut : 1);
  std::string temporary = target + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FailWithErrno();
  // A file replaced keeps its permission bits (mkostemp makes 0600); a new one stays private.
  struct stat old;
  bool ok = (lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
             fchmod(fd, old.st_mode & 07777) == 0) &&
            WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    KeepFileError(error);
    return false;
  }
  SyncPath(folder);
  return true;
}

bool ReadSmallFile(const WString& path, std::string& bytes, size_t limit) {
  bytes.clear();
  int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FailWithErrno();
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EISDIR;
  else if (static_cast<size_t>(st.st_size) > limit) error = EFBIG;
  char buffer[4096];
  while (!error) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > limit) error = EFBIG;
  }
  close(fd);
  if (error) KeepFileError(error);
  return !error;
}

void SyncFolder(const WString& folder) { SyncPath(WithoutTrailingSlash(NativePath(folder))); }

bool FolderIsOurs(const WString& folder) {
  struct stat st;
  if (lstat(WithoutTrailingSlash(NativePath(folder)).c_str(), &st) != 0) return false;
  // Group write is the umask's doing under a user's private group; another group may not write.
  const bool groupMayWrite = (st.st_mode & S_IWGRP) && st.st_gid != getegid();
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & S_IWOTH) && !groupMayWrite;
}
