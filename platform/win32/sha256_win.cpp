// SHA-256 through the system's Cryptography API: Next Generation (BCrypt).
#include <windows.h>

#include <bcrypt.h>

#include "sys/sha256.h"

namespace {

struct HashState {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

// An NTSTATUS is negative for warnings and errors, zero or positive otherwise.
bool Succeeded(NTSTATUS status) { return status >= 0; }

HashState* State(void* state) { return static_cast<HashState*>(state); }

}  // namespace

Sha256::Sha256() {
  auto* state = new HashState;
  state_ = state;
  // The || stops at the first failure, so no hash is created without a provider. After either
  // failure Update takes no data and returns false.
  failed_ = !Succeeded(BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                   nullptr, 0)) ||
            !Succeeded(BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  HashState* state = State(state_);
  // A handle is null where the constructor did not get that far; the hash goes before the provider
  // it came from.
  if (state->hash) BCryptDestroyHash(state->hash);
  if (state->algorithm) BCryptCloseAlgorithmProvider(state->algorithm, 0);
  delete state;
}

bool Sha256::Update(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (!failed_ && size > 0) {
    // BCryptHashData takes a 32-bit length, so input goes in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5.
    ULONG part = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!Succeeded(BCryptHashData(State(state_)->hash, const_cast<PUCHAR>(bytes), part, 0)))
      failed_ = true;
    bytes += part;
    size -= part;
  }
  return !failed_;
}

bool Sha256::Finish(unsigned char digest[32]) {
  return Succeeded(BCryptFinishHash(State(state_)->hash, digest, 32, 0));
}
