/*
 * Compresses bytes into one checksummed zstd frame, in a single call or as a stream, and works out
 * from a frame's descriptor byte where its content size field lies.
 */
#include "tests/engine/zstd_frame.h"

#include <zstd.h>

std::string ZstdFrame(const std::string& bytes, int level, int windowLog) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  // Room for the worst case of one-pass compression plus 64 spare bytes; the final resize trims
  // it.
  std::string frame(ZSTD_compressBound(bytes.size()) + 64, '\0');
  size_t size = 0;
  if (windowLog == 0) {
    size = ZSTD_compress2(context, &frame[0], frame.size(), bytes.data(), bytes.size());
  } else {
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    ZSTD_outBuffer out{&frame[0], frame.size(), 0};
    // Fed as a stream, the size is unknown and the window is declared as set.
    while (ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue) != 0 && in.pos < in.size) {
    }
    while (ZSTD_compressStream2(context, &out, &in, ZSTD_e_end) != 0) {
    }
    size = out.pos;
  }
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) return std::string();
  frame.resize(size);
  return frame;
}

void FrameContentSizeField(const std::string& frame, size_t& offset, size_t& size) {
  const unsigned char descriptor = static_cast<unsigned char>(frame[4]);
  const bool singleSegment = (descriptor >> 5) & 1;
  static const size_t kDictionarySizes[] = {0, 1, 2, 4};
  static const size_t kContentSizes[] = {0, 2, 4, 8};
  // Four magic bytes and the descriptor come first, then a window byte unless single-segment:
  // descriptor 0x64 gives offset 5, size 2.
  offset = 5 + (singleSegment ? 0 : 1) + kDictionarySizes[descriptor & 3];
  size = kContentSizes[descriptor >> 6];
  // Size code 0 means no field, except in a single-segment frame, where it means one byte.
  if (size == 0 && singleSegment) size = 1;
}
