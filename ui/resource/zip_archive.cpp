/*
 * Serves the entries of a ZIP archive held in memory by handing minizip callbacks that read a byte
 * view instead of a file. Both open methods fill a State and pass it to OpenState, which walks the
 * archive once and indexes each entry's position by lower-cased name. Read then jumps straight to
 * a stored position and unpacks the entry. The open handle and its read position are shared, so
 * reads must not overlap.
 */
#include "ui/resource/zip_archive.h"

#include <minizip/unzip.h>

#include <cstring>
#include <new>

#include "ui/resource/resource_path.h"

namespace ui {

namespace {

// minizip's file interface over bytes in memory. minizip is C: nothing it calls may throw.
struct MemoryFile {
  const std::string_view* bytes;
  ZPOS64_T pos;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) {
  return new (std::nothrow) MemoryFile{static_cast<const std::string_view*>(opaque), 0};
}

// Returns fewer bytes than asked at the end: with 10 bytes and pos 8, a request for 4 copies 2.
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  ZPOS64_T left = f->pos < f->bytes->size() ? f->bytes->size() - f->pos : 0;
  uLong n = static_cast<uLong>(size < left ? size : left);
  if (n) std::memcpy(buf, f->bytes->data() + f->pos, n);
  f->pos += n;
  return n;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->bytes->size(); break;
    default: return -1;
  }
  // Landing exactly on the end is allowed, since seeking there and asking for the position yields
  // the size. A refused seek leaves pos unchanged.
  ZPOS64_T target = base + offset;
  if (target > f->bytes->size()) return -1;
  f->pos = target;
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream) {
  delete static_cast<MemoryFile*>(stream);
  return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

// Lives on the heap and changes hands only by pointer, because minizip keeps the address of
// `bytes`, and `bytes` may view `copy`.
struct ZipArchive::State {
  std::string copy;        // the archive's own bytes, when it has them
  std::string_view bytes;  // the archive
  unzFile file = nullptr;
  std::map<std::string, unz64_file_pos> index;  // lower-cased name -> entry
  std::vector<std::string> names;
};

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::Open(std::string bytes) {
  auto state = std::make_unique<State>();
  state->copy.swap(bytes);
  state->bytes = state->copy;
  return OpenState(std::move(state));
}

bool ZipArchive::OpenInPlace(std::string_view bytes) {
  auto state = std::make_unique<State>();
  state->bytes = bytes;
  return OpenState(std::move(state));
}

bool ZipArchive::OpenState(std::unique_ptr<State> state) {
  // The old archive goes first, so a failed open leaves none open.
  Close();
  zlib_filefunc64_def io = {};
  io.zopen64_file = MemOpen;
  io.zread_file = MemRead;
  io.zwrite_file = MemWrite;
  io.ztell64_file = MemTell;
  io.zseek64_file = MemSeek;
  io.zclose_file = MemClose;
  io.zerror_file = MemError;
  io.opaque = &state->bytes;
  // MemOpen ignores the name; the data comes through `opaque`.
  state->file = unzOpen2_64("skin.zip", &io);
  if (!state->file) return false;
  for (int rc = unzGoToFirstFile(state->file); rc == UNZ_OK; rc = unzGoToNextFile(state->file)) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(state->file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    unz64_file_pos pos;
    if (unzGetFilePos64(state->file, &pos) != UNZ_OK) break;
    std::string key = LowerAsciiBytes(name);
    // The first of several names differing only in case wins: after "A.png", "a.png" is neither
    // indexed nor listed.
    if (state->index.emplace(key, pos).second) state->names.push_back(name);
  }
  state_ = std::move(state);
  return true;
}

void ZipArchive::Close() {
  // Must precede the reset, as minizip still holds a pointer into the State.
  if (state_ && state_->file) unzClose(state_->file);
  state_.reset();
}

bool ZipArchive::IsOpen() const { return state_ != nullptr; }

bool ZipArchive::Read(const std::string& name, std::string& bytes) {
  if (!state_) return false;
  auto it = state_->index.find(LowerAsciiBytes(name));
  if (it == state_->index.end()) return false;
  if (unzGoToFilePos64(state_->file, &it->second) != UNZ_OK) return false;
  if (unzOpenCurrentFile(state_->file) != UNZ_OK) return false;
  // Collected separately so that `bytes` keeps its old content on failure.
  std::string data;
  char buffer[65536];
  int got;
  while ((got = unzReadCurrentFile(state_->file, buffer, sizeof buffer)) > 0) data.append(buffer, got);
  // Closing reports a CRC mismatch once the entry has been read to its end.
  int closed = unzCloseCurrentFile(state_->file);
  if (got < 0 || closed != UNZ_OK) return false;
  bytes.swap(data);
  return true;
}

std::vector<std::string> ZipArchive::EntryNames() const {
  return state_ ? state_->names : std::vector<std::string>();
}

}  // namespace ui
