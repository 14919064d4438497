// SHA-256 through OpenSSL's EVP interface (the library libcurl already uses for TLS).
#include <openssl/evp.h>

#include "sys/sha256.h"

namespace {
EVP_MD_CTX* Context(void* state) { return static_cast<EVP_MD_CTX*>(state); }
}  // namespace

Sha256::Sha256() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1) {
    state_ = context;
  } else {
    EVP_MD_CTX_free(context);
    failed_ = true;
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(Context(state_)); }

bool Sha256::Update(const void* data, size_t size) {
  if (!failed_ && EVP_DigestUpdate(Context(state_), data, size) != 1) failed_ = true;
  return !failed_;
}

bool Sha256::Finish(unsigned char digest[32]) {
  unsigned int length = 0;
  return EVP_DigestFinal_ex(Context(state_), digest, &length) == 1 && length == 32;
}
