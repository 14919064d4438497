#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/text.h"

// Packages signed by the vendor, in minisign's format: Ed25519 over the BLAKE2b-512 of the
// package (the prehashed form, "ED"), a trusted comment that a second (global) signature covers,
// and a key id that names the key. The trusted comment binds the signature to one product and one
// version: "product:KEY version:1.2.3.4", fields separated by spaces or tabs, others ignored.
//
// Nothing here trusts the signature file: every field is checked for its size before use, and
// only a signature by one of the configured keys, over this package, with both fields, passes.

// A signature file larger than this is refused before it is read whole.
constexpr size_t kMaxSignatureFileSize = 8192;

struct SigningKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};

// One public key as minisign prints it: base64 of "Ed", the key id and the key ("RW…").
bool ParseSigningKey(const std::string& base64, SigningKey& key, std::string& reason);
// Comma-separated keys (key rotation: any of them may sign); none for empty text.
bool ParseSigningKeys(const std::string& list, std::vector<SigningKey>& keys, std::string& reason);

// The BLAKE2b-512 of a package, taken as its bytes arrive.
class PackagePrehash {
 public:
  PackagePrehash();
  void Update(const void* data, size_t size);
  // Ends the computation.
  std::array<unsigned char, 64> Finish();

 private:
  alignas(64) unsigned char state_[384];  // libsodium's crypto_generichash_state, kept opaque
};
// The BLAKE2b-512 of a whole file; false when it cannot be read.
bool PrehashOfFile(const WString& path, std::array<unsigned char, 64>& digest);

// What a valid signature says about the package.
struct SignedRelease {
  std::string product;
  std::string version;  // dotted numbers
};

// A signature file checked as far as it can be without the package.
struct PackageSignature {
  SigningKey signer;                      // the configured key that it names
  std::array<unsigned char, 64> value{};  // Ed25519 over the package's BLAKE2b-512
  SignedRelease release;
};

// Checks the signature file `text` without the package: its form, the key id against `keys`, the
// global signature over the trusted comment, and the trusted comment's product and version
// fields. False with the reason for anything else. A file that fails here is refused before the
// package is downloaded.
bool ReadPackageSignature(const std::string& text, const std::vector<SigningKey>& keys,
                          PackageSignature& parsed, std::string& reason);

// ReadPackageSignature, then the signature over the package whose BLAKE2b-512 is `prehash`.
bool VerifyPackageSignature(const std::string& text, const std::vector<SigningKey>& keys,
                            const std::array<unsigned char, 64>& prehash, SignedRelease& release,
                            std::string& reason);

// Dotted version numbers ("1.25.7.0"), compared part by part, missing parts as zero.
bool ParseVersion(const std::string& text, std::vector<uint32_t>& parts);
// <0, 0, >0 as `a` is older than, the same as or newer than `b`; both must parse.
int CompareVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
