/*
 * Checks SHA-256 in lower-case hex over memory, fed whole or in pieces, and over a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sys/open_file.h"
#include "sys/sha256.h"

namespace {

std::string Digest(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.HexDigest();
}

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million "a", fed in uneven pieces.
  Sha256 hash;
  // 999 is no multiple of the 64-byte block, so pieces straddle block borders: 1001 whole pieces
  // make 999,999 bytes and a last one brings the remaining byte.
  const std::string piece(999, 'a');
  size_t left = 1000000;
  while (left > 0) {
    size_t n = left < piece.size() ? left : piece.size();
    ASSERT_TRUE(hash.Update(piece.data(), n));
    left -= n;
  }
  EXPECT_EQ(hash.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, WholeFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qh-sha256-test";
  std::filesystem::create_directories(folder);
  const WString path = (folder / "abc.bin").u16string();
  std::FILE* file = OpenFile(path, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("abc", file);
  std::fclose(file);
  EXPECT_EQ(Sha256OfFile(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::filesystem::remove_all(folder);
  // A file that cannot be read gives empty text, which differs from the digest of an empty file.
  EXPECT_EQ(Sha256OfFile(path), "");
}

}  // namespace
