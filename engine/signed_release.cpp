/*
 * Decides whether a signed package may replace what is installed. Both checks work on the
 * signature first and go on to product and version in MayReplace only when that succeeded, so the
 * release fields are not judged before then. The step that refuses supplies the reason.
 */
#include "engine/signed_release.h"

#include <cstdint>

#include "sys/registry.h"

const char kSignedVersionValue[] = "SignedVersion";

// A failed read and an empty value look the same to the caller: no recorded version, which sets no
// lower bound in MayReplace.
std::string InstalledSignedVersion(const std::string& uninstallKey) {
  RegistryRoot user(RegistryHive::kCurrentUser);
  std::string text;
  uint32_t type = 0;
  if (!user.ReadValue(uninstallKey, kSignedVersionValue, text, type)) return std::string();
  return text;
}

namespace {

// This product, and a version no older than the installed one.
bool MayReplace(const SignedRelease& release, const std::string& productKey,
                const std::string& installedVersion, std::string& reason) {
  // Tested before the version, since versions of different products cannot be compared.
  if (release.product != productKey) {
    reason = "the package is signed for another product (" + release.product + ")";
    return false;
  }
  // Versions are compared part by part as numbers: 1.10 is newer than 1.9, though as text it would
  // sort before it.
  std::vector<uint32_t> signedParts, installedParts;
  ParseVersion(release.version, signedParts);
  // A recorded version that does not parse was not written by this installer: it bounds nothing.
  if (!installedVersion.empty() && ParseVersion(installedVersion, installedParts) &&
      CompareVersions(signedParts, installedParts) < 0) {
    reason = "the package's version " + release.version + " is older than the installed " +
             installedVersion;
    return false;
  }
  return true;
}

}  // namespace

bool CheckSignatureFile(const std::string& signatureText, const std::vector<SigningKey>& keys,
                        const std::string& productKey, const std::string& installedVersion,
                        std::string& reason) {
  // Stays local: without the package's hash this is only an early verdict, so the caller gets no
  // release from it.
  PackageSignature parsed;
  return ReadPackageSignature(signatureText, keys, parsed, reason) &&
         MayReplace(parsed.release, productKey, installedVersion, reason);
}

bool CheckSignedRelease(const std::string& signatureText, const std::vector<SigningKey>& keys,
                        const std::array<unsigned char, 64>& prehash, const std::string& productKey,
                        const std::string& installedVersion, SignedRelease& release,
                        std::string& reason) {
  // The verification fills `release` before MayReplace reads it, so it may hold a refused
  // package's data; use it only when the result is true.
  return VerifyPackageSignature(signatureText, keys, prehash, release, reason) &&
         MayReplace(release, productKey, installedVersion, reason);
}
