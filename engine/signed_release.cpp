#include "engine/signed_release.h"

#include <cstdint>

#include "sys/registry.h"

const char kSignedVersionValue[] = "SignedVersion";

std::string InstalledSignedVersion(const std::string& uninstallKey) {
  RegistryRoot user(RegistryHive::kCurrentUser);
  std::string text;
  uint32_t type = 0;
  if (!user.ReadValue(uninstallKey, kSignedVersionValue, text, type)) return std::string();
  return text;
}

bool CheckSignedRelease(const std::string& signatureText, const std::vector<SigningKey>& keys,
                        const std::array<unsigned char, 64>& prehash, const std::string& productKey,
                        const std::string& installedVersion, SignedRelease& release,
                        std::string& reason) {
  if (!VerifyPackageSignature(signatureText, keys, prehash, release, reason)) return false;
  if (release.product != productKey) {
    reason = "the package is signed for another product (" + release.product + ")";
    return false;
  }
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
