// The reason of a failed file operation on Linux: the errno of the call that failed, kept per
// thread until the next failure.
#include <cerrno>
#include <string>

#include "platform/linux/kept_file_error.h"
#include "sys/file_error.h"

namespace {

// Failing file operations hand their errno to KeepFileError, LastFileError wraps the kept value in
// a FileError, and its Text turns that into words for a message. A success does not reset the
// value, so it means something only right after a failure on the same thread.
thread_local int g_kept = 0;

const char* Words(int code) {
  switch (code) {
    case EBUSY:
    case ETXTBSY: return "in use";
    case EACCES:
    case EPERM: return "access denied";
    case ENOENT: return "not found";
    case ENOTDIR: return "not a folder";
    case EEXIST: return "exists already";
    case ENOTEMPTY: return "folder not empty";
    case EISDIR: return "is a folder";
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EROFS: return "read-only volume";
    case ENAMETOOLONG: return "name too long";
    case EXDEV: return "on another volume";
    case ELOOP: return "a link";
    case EIO: return "input/output error";
    case EFBIG: return "too large";
  }
  return nullptr;
}

}  // namespace

// Zero becomes EIO, since Text gives an empty string for 0 and the failure would show no reason.
void KeepFileError(int code) { g_kept = code ? code : EIO; }

FileError LastFileError() { return FileError{static_cast<uint32_t>(g_kept)}; }

// ENOSPC (28) gives "disk full (errno 28)"; a code that Words does not know gives the number
// alone.
std::string FileError::Text() const {
  if (code == 0) return std::string();
  const std::string number = "errno " + std::to_string(code);
  const char* words = Words(static_cast<int>(code));
  return words ? std::string(words) + " (" + number + ")" : number;
}
