#include "sys/md5.h"

#include <cstring>

#include "sys/text.h"

namespace {

// n must stay within 1 to 31, since shifting by 32 is undefined; kShift holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void StoreLe(uint32_t v, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, count_{0, 0} {}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  // Words are built low byte first, whatever the machine's byte order: 61 62 63 64 in hex becomes
  // 0x64636261.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round reads all 16 words in its own order; here i = 16, 17, 18 takes words 1, 6, 11.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* data, size_t size) {
  finalized_ = false;
  const uint8_t* input = static_cast<const uint8_t*>(data);
  size_t used = (count_[0] >> 3) & 63;
  uint32_t low = count_[0] + static_cast<uint32_t>(size << 3);
  // A sum smaller than before means the low word wrapped, so one is carried. The bits that size <<
  // 3 loses in the cast are added from size >> 29 below.
  if (low < count_[0]) ++count_[1];
  count_[0] = low;
  count_[1] += static_cast<uint32_t>(static_cast<uint64_t>(size) >> 29);

  size_t i = 0;
  size_t space = 64 - used;
  if (size >= space) {
    std::memcpy(buffer_ + used, input, space);
    Transform(buffer_);
    // i + 63 < size means a whole block is left; such blocks are hashed straight from the input.
    for (i = space; i + 63 < size; i += 64) Transform(input + i);
    used = 0;
  }
  std::memcpy(buffer_ + used, input + i, size - i);
}

void Md5::Finalize() {
  uint8_t bits[8];
  // The length is saved before padding, because Update counts the padding as well.
  StoreLe(count_[0], bits);
  StoreLe(count_[1], bits + 4);
  size_t used = (count_[0] >> 3) & 63;
  // Fills up to 56 modulo 64, leaving 8 bytes for the length: 3 used bytes take 53, while 60 take
  // 60 and run into a second block. With 56 used it adds 64, so the 0x80 marker always fits.
  size_t padding = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[64] = {0x80};
  Update(kPadding, padding);
  Update(bits, 8);
  for (int i = 0; i < 4; ++i) StoreLe(state_[i], digest_ + i * 4);
  // Set last, because the Update calls above clear it.
  finalized_ = true;
}

std::string Md5::HexDigest() {
  if (!finalized_) Finalize();
  return LowerHex(digest_, sizeof digest_);
}

std::string Md5Hex(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}
