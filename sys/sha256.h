#pragma once
#include <cstdint>
#include <string>

#include "sys/text.h"

// SHA-256 by the system's own implementation (BCrypt on Windows, the TLS library's on Linux).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once anything failed; the digest is then empty.
  bool Update(const void* data, size_t size);
  // 64 lower-case hexadecimal digits, or empty text after a failure. Ends the computation.
  std::string HexDigest();

 private:
  // The platform's side: the 32 digest bytes; false on failure.
  bool Finish(unsigned char digest[32]);

  void* state_ = nullptr;
  bool failed_ = false;
};

// The digest of a whole file; empty text when it cannot be read.
std::string Sha256OfFile(const WString& path);
