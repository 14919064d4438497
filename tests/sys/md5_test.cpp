/*
 * Checks the one-call Md5Hex against known digests, then the incremental Md5 class against it:
 * feeding a message in pieces, or asking for the digest twice, must not change the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/md5.h"

namespace {

// Padding adds one byte and an eight-byte length: 55 + 1 + 8 fills one 64-byte block exactly,
// while 56 bytes need a second block.
struct Vector {
  std::string message;
  const char* digest;
};

// RFC 1321 test suite, plus lengths around the padding boundary (55/56/63/64 bytes).
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
};

TEST(Md5, MatchesReferenceDigests) {
  for (const Vector& v : kVectors) EXPECT_EQ(Md5Hex(v.message), v.digest) << v.message.size();
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate) {
  std::string message;
  // The cast wraps modulo 256, and as 7 is odd the message contains every byte value, zero
  // included.
  for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7);
  std::string whole = Md5Hex(message);
  // Steps of 63 and 65 drift across the 64-byte block boundary, 64 hits it each time and 200 spans
  // several blocks. The last piece is shorter where needed: with step 63 it has 55 bytes.
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Md5 md5;
    for (size_t pos = 0; pos < message.size(); pos += step)
      md5.Update(message.data() + pos, std::min(step, message.size() - pos));
    EXPECT_EQ(md5.HexDigest(), whole) << "step " << step;
  }
}

TEST(Md5, SecondDigestCallReturnsTheSameText) {
  Md5 md5;
  md5.Update("abc");
  std::string first = md5.HexDigest();
  // Finishing a digest pads the message, so a second call must not pad and hash again.
  EXPECT_EQ(md5.HexDigest(), first);
  EXPECT_EQ(first, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
