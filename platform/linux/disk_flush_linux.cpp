// One syncfs of the volume: the write-back NewFile::Close started has mostly ended by then, and
// the file system's journal takes every rename and record in one commit.
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/native_path.h"
#include "sys/disk_flush.h"

bool FlushToDisk(const WString& folder, const std::vector<WString>&) {
  if (!DiskFlushing()) return true;
  const int fd = open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno();
  // Since Linux 5.8 syncfs also reports a write-back that failed on the volume.
  const bool ok = syncfs(fd) == 0;
  if (!ok) KeepFileError(errno);
  close(fd);
  return ok;
}
