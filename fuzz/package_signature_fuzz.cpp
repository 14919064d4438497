// Fuzz target: signature files. Whatever the bytes, the check ends with a verdict: a refusal
// always says why, an accepted file names a product and a version that parses, and the check made
// before the package arrives agrees with the whole one. The seeds
// (fuzz/corpus/package_signature) are minisign's signatures of kPackage by kKey, one prehashed
// and one in the legacy form, so that mutations reach the signature checks and the comment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/package_signature.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr char kKey[] = "RWTuv35oJG/mGT6EQ+IwNrXA70bvgvyMOvfTN1ncBLtXnB7jPibyEZwD";
constexpr char kPackage[] = "fuzz package\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<SigningKey> keys = [] {
    std::vector<SigningKey> parsed;
    std::string reason;
    FUZZ_CHECK(ParseSigningKeys(kKey, parsed, reason));
    return parsed;
  }();
  static const std::array<unsigned char, 64> prehash = [] {
    PackagePrehash hash;
    hash.Update(kPackage, sizeof kPackage - 1);
    return hash.Finish();
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  SignedRelease release;
  std::string reason;
  const bool valid = VerifyPackageSignature(text, keys, prehash, release, reason);
  if (valid) {
    std::vector<uint32_t> parts;
    FUZZ_CHECK(!release.product.empty());
    FUZZ_CHECK(ParseVersion(release.version, parts));
  } else {
    FUZZ_CHECK(!reason.empty());
  }
  // Read before the package arrives, the file is refused for the same reason, or passes there
  // and is judged by the package's bytes alone.
  PackageSignature parsed;
  std::string early;
  if (ReadPackageSignature(text, keys, parsed, early)) {
    FUZZ_CHECK(valid || reason == "the package's signature does not match the package");
    FUZZ_CHECK(!valid || (parsed.release.product == release.product &&
                          parsed.release.version == release.version));
  } else {
    FUZZ_CHECK(!valid && early == reason);
  }
  return 0;
}
