/*
 * Turns a zstd frame that is still growing on disk into the ZIP inside it, a stretch at a time.
 * BlockWritten and Finish both go through DecodeUpTo, which picks up at consumed_ and appends to
 * the output, so the zstd context, both open files and the counters carry over from call to call.
 * A failed read only sets lost_, and Finish then decodes everything again; other failures leave a
 * text in failure_ that stops the decoding until Restart clears it.
 */
#include "engine/package_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

#include "engine/package_arrival.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

constexpr unsigned char kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};  // little-endian 0xFD2FB528

// The 128 MB in the text is 2^27 bytes, which is kMaxWindowLog: change both together.
std::string FrameError(size_t code) {
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      return "the package's frame needs a window over 128 MB";
    case ZSTD_error_checksum_wrong:
      return "the package's checksum does not match its data";
    case ZSTD_error_memory_allocation:
      return "no memory for the package's frame";
    default:
      return "the package's frame is damaged";
  }
}

}  // namespace

// Four bytes that are not the magic count as kZip without a look at whether they start a ZIP. With
// fewer the answer stays open, and BlockWritten asks again at its next block.
PackageKind PackageKindOf(const unsigned char* bytes, size_t size) {
  if (size < sizeof kFrameMagic) return PackageKind::kUnknown;
  return std::equal(kFrameMagic, kFrameMagic + sizeof kFrameMagic, bytes) ? PackageKind::kFramed
                                                                          : PackageKind::kZip;
}

PackageKind PackageKindOfFile(const WString& path) {
  std::FILE* file = OpenFileSharedForReading(path);
  if (!file) return PackageKind::kUnknown;
  unsigned char head[sizeof kFrameMagic];
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return PackageKindOf(head, n);
}

PackageDecoder::PackageDecoder(const WString& framedPath, const WString& innerPath,
                               PackageArrival* follower)
    : framed_(framedPath), inner_(innerPath), follower_(follower) {}

PackageDecoder::~PackageDecoder() {
  if (input_) std::fclose(input_);
  if (output_) std::fclose(output_);
  ZSTD_freeDCtx(context_);
}

// Leaves seen_, newAttempt_ and thrown_ alone: the callers set the first two, and a throw must
// still refuse the package in Finish.
void PackageDecoder::Restart() {
  if (input_) std::fclose(input_);
  input_ = nullptr;
  if (output_) std::fclose(output_);
  output_ = nullptr;
  // What the follower unpacked came from bytes that no longer count.
  if (follower_ && written_ > 0) {
    // A new attempt at size 0 makes the arrival mark its state discarded and wake all its waiters.
    follower_->AttemptStarting();
    follower_->BlockWritten(0, true);
  }
  // A session reset keeps the parameters, so the window limit set in DecodeUpTo still holds.
  if (context_) ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
  consumed_ = written_ = declared_ = 0;
  knowsSize_ = frameEnded_ = lost_ = writeFailed_ = false;
  kind_ = PackageKind::kUnknown;
  failure_.clear();
}

void PackageDecoder::BlockWritten(int64_t fileSize, bool fromZero) {
  // Called from the download's write callback: nothing may cross the transfer's C frames. What
  // throws (an allocation) leaves the decoding cut short, and Finish refuses the package.
  try {
    const uint64_t size = static_cast<uint64_t>(fileSize);
    // With 5000 bytes seen, a size of 3000 restarts, while a resumed attempt reaching 6000 goes
    // on. fromZero counts only at an attempt's first block, as newAttempt_ is cleared right after.
    if ((newAttempt_ && fromZero && seen_ > 0) || size < seen_) Restart();
    newAttempt_ = false;
    seen_ = size;
    if (kind_ == PackageKind::kUnknown) kind_ = PackageKindOfFile(framed_);
    if (kind_ != PackageKind::kFramed || lost_ || !failure_.empty() || thrown_) return;
    DecodeUpTo(size);
  } catch (...) {
    thrown_ = true;
  }
}

bool PackageDecoder::Fail(const std::string& why) {
  // The first reason is kept, since later ones may only follow from it.
  if (failure_.empty()) failure_ = why;
  return false;
}

bool PackageDecoder::DecodeUpTo(uint64_t end) {
  if (!context_) {
    context_ = ZSTD_createDCtx();
    if (!context_) return Fail("no memory for the package's frame");
    // Refused from the frame's header, before a window is allocated.
    ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kMaxWindowLog);
    in_.resize(ZSTD_DStreamInSize());
    out_.resize(ZSTD_DStreamOutSize());
  }
  if (!input_) {
    input_ = OpenFileSharedForReading(framed_);
    // Read as it is, without a buffer that could hold bytes from before a restart.
    if (!input_ || std::setvbuf(input_, nullptr, _IONBF, 0) != 0 ||
        std::fseek(input_, 0, SEEK_SET) != 0) {
      // Not a Fail: the frame itself may be sound, so failure_ stays empty and Finish tries once
      // more.
      lost_ = true;
      return false;
    }
    consumed_ = 0;
  }
  if (!output_) {
    output_ = OpenRegularFileForWriting(inner_);
    if (!output_) {
      writeFailed_ = true;
      return Fail("the package's ZIP could not be written");
    }
  }
  const uint64_t before = written_;
  while (consumed_ < end) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(in_.size(), end - consumed_));
    if (std::fread(&in_[0], 1, n, input_) != n) {
      lost_ = true;
      return false;
    }
    if (consumed_ == 0) {
      const unsigned long long size = ZSTD_getFrameContentSize(in_.data(), n);
      // Without a known size the comparisons with declared_ are skipped.
      knowsSize_ = size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR;
      if (knowsSize_) declared_ = size;
    }
    consumed_ += n;
    ZSTD_inBuffer in{in_.data(), n, 0};
    bool full = false;  // the last call filled the output: more may be waiting in the decoder
    while (in.pos < in.size || full) {
      if (frameEnded_) return Fail("data follows the package's frame");
      ZSTD_outBuffer out{&out_[0], out_.size(), 0};
      const size_t left = ZSTD_decompressStream(context_, &out, &in);
      if (ZSTD_isError(left)) return Fail(FrameError(left));
      if (out.pos > 0 && std::fwrite(out.dst, 1, out.pos, output_) != out.pos) {
        writeFailed_ = true;
        return Fail("the package's ZIP could not be written");
      }
      written_ += out.pos;
      full = out.pos == out.size;
      if (left == 0) frameEnded_ = true;
      // Checked after each write, so a frame declaring 1000 bytes stops at the first call that
      // passes 1000. Too few bytes can only be told in Finish.
      if (knowsSize_ && written_ > declared_)
        return Fail("the package's frame decodes to more than it declares");
    }
  }
  // The follower reads the ZIP through its own handle, so the bytes must leave this buffer before
  // it hears of them.
  if (std::fflush(output_) != 0) {
    writeFailed_ = true;
    return Fail("the package's ZIP could not be written");
  }
  // Passes the ZIP's whole size so far, not what was added; fromZero discards nothing here, as no
  // new attempt was announced.
  if (follower_ && written_ > before) follower_->BlockWritten(static_cast<int64_t>(written_), true);
  return true;
}

bool PackageDecoder::Finish(std::string& reason) {
  const uint64_t size = GetFileSize64(framed_);
  // A read that failed, or bytes that changed under the decoder: decoded again from the start.
  if (size == kNoFileSize || lost_ || size < seen_ || kind_ != PackageKind::kFramed) Restart();
  // Set after the possible Restart, which would have cleared it.
  if (thrown_) failure_ = "the package could not be decoded while it arrived";
  if (size != kNoFileSize) {
    seen_ = size;
    kind_ = PackageKind::kFramed;
    // False with no reason means a read failed again, this time with no further try.
    if (failure_.empty() && !DecodeUpTo(size) && failure_.empty())
      failure_ = "the package could not be read";
  } else {
    failure_ = "the package could not be read";
  }
  if (failure_.empty() && !frameEnded_) failure_ = "the package's frame is cut short";
  if (failure_.empty() && knowsSize_ && written_ != declared_)
    failure_ = "the package's frame decodes to another size than it declares";
  if (input_) std::fclose(input_);
  input_ = nullptr;
  // Closing can report a late write error, so it counts as a failed write.
  const bool closed = !output_ || std::fclose(output_) == 0;
  output_ = nullptr;
  if (!closed && failure_.empty()) {
    writeFailed_ = true;
    failure_ = "the package's ZIP could not be written";
  }
  ZSTD_freeDCtx(context_);
  context_ = nullptr;
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(in_);
  std::string().swap(out_);
  if (failure_.empty()) return true;
  reason = failure_;
  DeleteFilePath(inner_);
  return false;
}
