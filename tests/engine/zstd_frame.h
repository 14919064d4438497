#pragma once
#include <string>

// `bytes` as one zstd frame, as the packaging tool writes it: its content size and checksum in
// it. `windowLog` > 0 writes it as a stream of unknown size with that window, declared in the
// frame's header (for frames a decoder must refuse).
std::string ZstdFrame(const std::string& bytes, int level = 3, int windowLog = 0);

// Where the frame header's content size field starts, and how many bytes it has (0: none).
void FrameContentSizeField(const std::string& frame, size_t& offset, size_t& size);
