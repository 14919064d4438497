#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/native_path.h"
#include "sys/open_file.h"

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  return std::fopen(NativePath(path).c_str(), mode);
}

std::FILE* OpenFileSharedForReading(const WString& path) { return OpenFile(path, "rb"); }

std::FILE* OpenRegularFileForWriting(const WString& path) {
  if (path.empty()) return nullptr;
  // No O_TRUNC: a refused file keeps its bytes. O_NONBLOCK: a pipe without a reader would
  // otherwise hold the open.
  const int fd = open(NativePath(path).c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}
