// The bytes of an archive still arriving, followed by a directory made for them, as one file for
// minizip. Portable: the file is read through the C runtime. minizip is C: these functions throw
// nothing into it, a failed allocation is a failed open or read.
#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/zip_file.h"
#include "sys/open_file.h"

namespace {

struct PartialSource {
  const WString* path;
  uint64_t length;
  const std::string* tail;
};

// minizip reads headers a few bytes at a time and seeks before each read; the C runtime turns
// every seek into a system call and drops its buffer. A window of the file's bytes of our own
// serves those reads.
constexpr size_t kWindowSize = 64 * 1024;

struct PartialFile {
  std::FILE* file = nullptr;
  uint64_t length = 0;
  std::string tail;
  uint64_t position = 0;
  uint64_t filePosition = ~uint64_t{0};  // where the C runtime's file stands
  std::vector<char> window;
  uint64_t windowStart = 0;
  bool failed = false;

  uint64_t Size() const { return length + tail.size(); }

  // Reads `size` bytes of the file at `position` into `out`; false on a short read.
  bool ReadFile(char* out, size_t size) {
    if (filePosition != position && std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
      return false;
    const size_t got = std::fread(out, 1, size, file);
    filePosition = position + got;
    return got == size;
  }
};

voidpf ZCALLBACK Open(voidpf, const void* source, int) {
  const auto* from = static_cast<const PartialSource*>(source);
  std::FILE* file = OpenFileSharedForReading(*from->path);
  if (!file) return nullptr;
  PartialFile* partial = nullptr;
  try {
    partial = new PartialFile;
    partial->tail = *from->tail;
  } catch (const std::bad_alloc&) {
    delete partial;
    std::fclose(file);
    return nullptr;
  }
  partial->file = file;
  partial->length = from->length;
  return partial;
}

uLong ZCALLBACK Read(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* f = static_cast<PartialFile*>(stream);
  auto* out = static_cast<char*>(buffer);
  uLong done = 0;
  while (done < size && f->position < f->Size()) {
    if (f->position < f->length) {
      const uint64_t want = std::min<uint64_t>(size - done, f->length - f->position);
      const uint64_t windowEnd = f->windowStart + f->window.size();
      if (f->position >= f->windowStart && f->position < windowEnd) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(want, windowEnd - f->position));
        std::memcpy(out + done, f->window.data() + (f->position - f->windowStart), n);
        f->position += n;
        done += static_cast<uLong>(n);
        continue;
      }
      if (want >= kWindowSize) {  // big reads go straight to the caller
        if (!f->ReadFile(out + done, static_cast<size_t>(want))) {
          f->failed = true;
          break;
        }
        f->position += want;
        done += static_cast<uLong>(want);
        continue;
      }
      // Never past `length`: the bytes after it may still be on their way.
      try {
        f->window.resize(
            static_cast<size_t>(std::min<uint64_t>(kWindowSize, f->length - f->position)));
      } catch (const std::bad_alloc&) {
        f->failed = true;
        break;
      }
      f->windowStart = f->position;
      if (!f->ReadFile(f->window.data(), f->window.size())) {
        f->window.clear();
        f->failed = true;
        break;
      }
    } else {
      const size_t at = static_cast<size_t>(f->position - f->length);
      const size_t n = std::min<size_t>(size - done, f->tail.size() - at);
      std::memcpy(out + done, f->tail.data() + at, n);
      f->position += n;
      done += static_cast<uLong>(n);
    }
  }
  return done;
}

uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<PartialFile*>(stream)->position; }

long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<PartialFile*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = f->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = f->Size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
  if (base + offset > f->Size()) return -1;
  f->position = base + offset;
  return 0;
}

int ZCALLBACK Close(voidpf, voidpf stream) {
  auto* f = static_cast<PartialFile*>(stream);
  std::fclose(f->file);
  delete f;
  return 0;
}

int ZCALLBACK Error(voidpf, voidpf stream) { return static_cast<PartialFile*>(stream)->failed ? 1 : 0; }

}  // namespace

void* OpenPartialZipFile(const WString& path, uint64_t length, const std::string& tail) {
  // The C runtime seeks with a long, which is 32 bits on Windows.
  if (length > static_cast<uint64_t>(LONG_MAX)) return nullptr;
  zlib_filefunc64_def functions{Open, Read, Write, Tell, Seek, Close, Error, nullptr};
  const PartialSource source{&path, length, &tail};
  return unzOpen2_64(&source, &functions);
}
