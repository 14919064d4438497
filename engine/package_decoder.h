#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "sys/text.h"

class PackageArrival;
struct ZSTD_DCtx_s;

// The package may come as one zstd frame around a ZIP. Its first bytes tell: the frame's magic
// number, or anything else (a plain ZIP, read as always).
enum class PackageKind { kUnknown, kZip, kFramed };
PackageKind PackageKindOf(const unsigned char* bytes, size_t size);  // kUnknown: too few bytes
PackageKind PackageKindOfFile(const WString& path);

// The decoder stage: decodes a framed package into the ZIP inside it (a file beside it), as the
// package arrives. Each block the download writes is decoded on the download's thread, and the
// arrival of the inner ZIP (its PackageStream's, may be null) hears of each block of it. Only bytes of the inner ZIP
// are kept on disk, never in memory: the memory is the frame's window and two buffers.
//
// - A resumed transfer continues the decoding. A file that starts again from zero (or shrinks)
//   is decoded again from its start, and the follower discards what it unpacked.
// - A frame whose window exceeds kMaxWindowLog is refused before its window is allocated.
// - Finish, once the download is over, decodes what is left; the package is sound only when it
//   is exactly one whole frame whose checksum, block data and declared size all agree.
// One thread at a time: the download's, then the one that calls Finish.
class PackageDecoder {
 public:
  static constexpr int kMaxWindowLog = 27;  // 128 MB

  PackageDecoder(const WString& framedPath, const WString& innerPath, PackageArrival* follower);
  PackageDecoder(const PackageDecoder&) = delete;
  PackageDecoder& operator=(const PackageDecoder&) = delete;
  ~PackageDecoder();

  // The download thread: a new attempt begins; then each block that reached the file.
  void AttemptStarting() { newAttempt_ = true; }
  void BlockWritten(int64_t fileSize, bool fromZero);
  // With the whole package at the framed path: decodes the rest (or everything again when what
  // was decoded may not match the file), then checks the frame's end. False with `reason` for a
  // damaged package; the inner ZIP is then removed.
  bool Finish(std::string& reason);

  // After a false Finish: the inner ZIP could not be written (not the package's fault).
  bool WriteFailed() const { return writeFailed_; }

 private:
  // Starts again from the file's first byte.
  void Restart();
  // Decodes the file's bytes up to `end`; false once the frame failed (`failure_` says why).
  bool DecodeUpTo(uint64_t end);
  bool Fail(const std::string& why);

  const WString framed_;
  const WString inner_;
  PackageArrival* const follower_;

  ZSTD_DCtx_s* context_ = nullptr;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  std::string in_, out_;
  uint64_t consumed_ = 0;   // bytes of the framed file read into the decoder
  uint64_t written_ = 0;    // bytes of the inner ZIP written
  uint64_t declared_ = 0;   // the frame's content size, when it says one
  bool knowsSize_ = false;
  bool frameEnded_ = false;
  uint64_t seen_ = 0;       // the file's size at the last block
  bool newAttempt_ = false;
  PackageKind kind_ = PackageKind::kUnknown;
  bool lost_ = false;       // a read failed: what was decoded may not match the file
  bool writeFailed_ = false;
  bool thrown_ = false;     // decoding a block threw: the frame is refused
  std::string failure_;
};
