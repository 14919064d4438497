// minizip reads through pread with buffers of its own: minizip asks for headers a few bytes at a
// time and seeks before every read, and the C runtime's streams turn each seek into a system call.
// Two small windows, because a walk through the entries reads in two places by turns (the central
// directory and each entry's local header); data reads bigger than a window go straight to the
// caller.
#include <fcntl.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/zip_file.h"
#include "platform/linux/native_path.h"

namespace {

constexpr size_t kWindowSize = 4096;

struct Window {
  uint64_t start = 0;
  size_t filled = 0;
  uint64_t lastUse = 0;
  char bytes[kWindowSize];

  bool Holds(uint64_t at) const { return at >= start && at < start + filled; }
};

struct ZipFile {
  int fd = -1;
  uint64_t position = 0;
  uint64_t size = 0;
  uint64_t uses = 0;
  bool failed = false;
  Window windows[2];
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
    Window* hit = nullptr;
    for (Window& w : f->windows)
      if (w.Holds(at)) hit = &w;
    if (hit) {
      const size_t n = std::min<uint64_t>(size - done, hit->start + hit->filled - at);
      std::memcpy(to + done, hit->bytes + (at - hit->start), n);
      hit->lastUse = ++f->uses;
      done += static_cast<uLong>(n);
      f->position += n;
      continue;
    }
    size_t got = 0;
    if (size - done >= kWindowSize) {  // big reads go straight to the caller
      if (!ReadAt(f, to + done, size - done, at, got)) f->failed = true;
      done += static_cast<uLong>(got);
      f->position += got;
      break;
    }
    Window& w = f->windows[0].lastUse <= f->windows[1].lastUse ? f->windows[0] : f->windows[1];
    if (!ReadAt(f, w.bytes, kWindowSize, at, got)) f->failed = true;
    w.start = at;
    w.filled = got;
    w.lastUse = ++f->uses;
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
