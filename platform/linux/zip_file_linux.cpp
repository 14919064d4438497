// minizip reads through pread with a buffer of its own: minizip asks for headers a byte at a
// time and seeks before every read, and the C runtime's streams turn each seek into a system call.
#include <fcntl.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/zip_file.h"
#include "platform/linux/native_path.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

struct ZipFile {
  int fd = -1;
  uint64_t position = 0;
  uint64_t size = 0;
  uint64_t bufferStart = 0;
  size_t buffered = 0;
  bool failed = false;
  char buffer[kBufferSize];
};

bool ReadAt(ZipFile* f, char* out, size_t size, uint64_t at, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = pread(f->fd, out + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

voidpf ZCALLBACK Open(voidpf, const void* path, int) {
  const int fd = open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) {
    close(fd);
    return nullptr;
  }
  auto* f = new ZipFile;
  f->fd = fd;
  f->size = static_cast<uint64_t>(end);
  return f;
}

uLong ZCALLBACK Read(voidpf, voidpf stream, void* out, uLong size) {
  auto* f = static_cast<ZipFile*>(stream);
  auto* to = static_cast<char*>(out);
  uLong done = 0;
  while (done < size) {
    const uint64_t at = f->position;
    if (at >= f->bufferStart && at < f->bufferStart + f->buffered) {
      const size_t n = std::min<uint64_t>(size - done, f->bufferStart + f->buffered - at);
      std::memcpy(to + done, f->buffer + (at - f->bufferStart), n);
      done += static_cast<uLong>(n);
      f->position += n;
      continue;
    }
    size_t got = 0;
    if (size - done >= kBufferSize) {  // big reads go straight to the caller
      if (!ReadAt(f, to + done, size - done, at, got)) f->failed = true;
      done += static_cast<uLong>(got);
      f->position += got;
      break;
    }
    if (!ReadAt(f, f->buffer, kBufferSize, at, got)) f->failed = true;
    f->bufferStart = at;
    f->buffered = got;
    if (got == 0) break;
  }
  return done;
}

uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<ZipFile*>(stream)->position; }

long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<ZipFile*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = f->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = f->size;
  else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
  f->position = base + offset;
  return 0;
}

int ZCALLBACK Close(voidpf, voidpf stream) {
  auto* f = static_cast<ZipFile*>(stream);
  const int result = close(f->fd);
  delete f;
  return result;
}

int ZCALLBACK Error(voidpf, voidpf stream) { return static_cast<ZipFile*>(stream)->failed ? 1 : 0; }

}  // namespace

void* OpenZipFile(const WString& path) {
  zlib_filefunc64_def functions{Open, Read, Write, Tell, Seek, Close, Error, nullptr};
  return unzOpen2_64(NativePath(path).c_str(), &functions);
}
