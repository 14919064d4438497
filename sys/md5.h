#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Incremental MD5 (RFC 1321). A plain value: one message per object, one or more Update calls,
// then HexDigest. Updating after HexDigest starts the padding over on the next HexDigest, which
// callers do not do.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  void Update(const std::string& bytes) { Update(bytes.data(), bytes.size()); }
  // 32 lower-case hex digits; a second call without Update returns the same text.
  std::string HexDigest();

 private:
  void Transform(const uint8_t block[64]);
  void Finalize();

  uint32_t state_[4];
  uint32_t count_[2];  // message length in bits, low word first
  uint8_t buffer_[64];
  uint8_t digest_[16];
  bool finalized_ = false;
};

// MD5 of `bytes` as lower-case hex.
std::string Md5Hex(const std::string& bytes);
