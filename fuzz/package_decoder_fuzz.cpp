// Fuzz target: the decoder of framed packages with the follower of the ZIP inside behind it. The
// input is a way of arriving and a frame; the frame is written to its file piece by piece, as the
// download writes it, the decoder decoding after each piece. What must hold:
// - a frame the decoder accepts is exactly one whole frame, and what it decoded is what libzstd
//   decodes of it in one call (with the same window limit);
// - how the bytes arrive (the cuts, a restart from zero) changes nothing of the verdict or of the
//   ZIP decoded: the frame in one piece is the reference;
// - a refused frame leaves no decoded ZIP;
// - the follower behind the decoder never fails: its verdict on the ZIP decoded is given.
//
// Input: byte 0 gives n = byte % 16 piece lengths in the next n bytes, used in turn (none: the
// frame in one piece), and in bit 4 whether the transfer starts again from zero halfway; the rest
// is the frame. A length byte b is b + 1 bytes.
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/package_decoder.h"
#include "engine/package_stream.h"
#include "fuzz/file_bytes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/remove_tree.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/open_file.h"

namespace {

// Inputs that decode to more are left out: a few bytes of frame can say gigabytes of zeros.
constexpr size_t kMaxDecoded = 8 << 20;

// libzstd on its own: the frame's content, false for anything but one whole sound frame.
bool Reference(const uint8_t* bytes, size_t size, std::string& decoded, bool& tooBig) {
  tooBig = false;
  if (ZSTD_findFrameCompressedSize(bytes, size) != size) return false;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, PackageDecoder::kMaxWindowLog);
  ZSTD_inBuffer in{bytes, size, 0};
  std::string out(64 * 1024, '\0');
  size_t left = 1;
  while (left != 0) {
    ZSTD_outBuffer buffer{&out[0], out.size(), 0};
    left = ZSTD_decompressStream(context, &buffer, &in);
    if (ZSTD_isError(left)) break;
    decoded.append(out, 0, buffer.pos);
    if (decoded.size() > kMaxDecoded) {
      tooBig = true;
      break;
    }
    if (buffer.pos == 0 && in.pos == in.size && left != 0) break;  // cut short
  }
  ZSTD_freeDCtx(context);
  return left == 0 && in.pos == in.size && !tooBig;
}

bool Truncate(const WString& path) {
  std::FILE* file = OpenFile(path, "wb");
  return file && std::fclose(file) == 0;
}

struct Outcome {
  bool accepted = false;
  std::string inner;
};

Outcome Deliver(const uint8_t* bytes, size_t total, const std::vector<size_t>& pieces,
                bool restart) {
  static const WString temp = GetTempFolder();
  FUZZ_CHECK(!temp.empty());
  static const WString scratch = temp + u"package_decoder_fuzz" + temp.back();
  static const WString framed = scratch + u"package.zip";
  static const WString inner = scratch + u"package.inner.zip";
  static const WString staging = scratch + u"staging" + temp.back();
  RemoveTree(scratch);
  FUZZ_CHECK(CreateFolder(staging));

  Outcome outcome;
  {
    PackageStream follower(inner, FollowTarget{staging, WString(), nullptr}, ArchiveDigests::kNone);
    PackageDecoder decoder(framed, inner, &follower.Arrival());
    follower.Start();
    decoder.AttemptStarting();
    follower.AttemptStarting();
    size_t written = 0;
    bool restarted = !restart;
    FUZZ_CHECK(Truncate(framed));
    for (size_t k = 0; written < total; ++k) {
      const size_t piece =
          std::min(pieces.empty() ? total : pieces[k % pieces.size()], total - written);
      FUZZ_CHECK(AppendBytes(framed, bytes + written, piece));
      written += piece;
      decoder.BlockWritten(static_cast<int64_t>(written), true);  // no resumes: every attempt from zero
      if (!restarted && written >= total / 2) {
        // The next attempt is answered with the whole file: written again from its start.
        restarted = true;
        written = 0;
        FUZZ_CHECK(Truncate(framed));
        decoder.AttemptStarting();
      }
    }
    std::string reason;
    outcome.accepted = decoder.Finish(reason);
    FUZZ_CHECK(outcome.accepted == reason.empty());
    follower.Stop();
    std::vector<bool> unpacked;
    follower.Check(unpacked, reason);
  }
  outcome.inner = FileBytes(inner);
  if (!outcome.accepted) FUZZ_CHECK(!PathExists(inner));
  RemoveTree(scratch);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t n = data[0] % 16;
  const bool restart = (data[0] & 16) != 0;
  if (size < 1 + n) return 0;
  std::vector<size_t> pieces;
  for (size_t i = 0; i < n; ++i) pieces.push_back(data[1 + i] + 1u);
  const uint8_t* bytes = data + 1 + n;
  const size_t total = size - 1 - n;
  // Not a frame: the plain ZIP path, which the stream's own target covers.
  if (total < 4 || PackageKindOf(bytes, total) != PackageKind::kFramed) return 0;

  std::string expected;
  bool tooBig = false;
  const bool sound = Reference(bytes, total, expected, tooBig);
  if (tooBig) return 0;
  const Outcome whole = Deliver(bytes, total, {}, false);
  FUZZ_CHECK(whole.accepted == sound);
  if (sound) FUZZ_CHECK(whole.inner == expected);
  if (pieces.empty() && !restart) return 0;
  const Outcome cut = Deliver(bytes, total, pieces, restart);
  FUZZ_CHECK(cut.accepted == whole.accepted);
  FUZZ_CHECK(cut.inner == whole.inner);
  return 0;
}
