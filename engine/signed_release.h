#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/package_signature.h"

// What a vendor's signature lets install: a package signed by one of the configured keys, for
// this product, of a version no older than the one installed (an older one would roll back its
// fixes; the same one repairs). The signed version is recorded in the Uninstall entry, so that
// it is backed up and restored with the install's other records.

// The Uninstall entry's value that holds the signed version installed.
extern const char kSignedVersionValue[];

// The signed version recorded under `uninstallKey`; empty when there is none.
std::string InstalledSignedVersion(const std::string& uninstallKey);

// Everything CheckSignedRelease checks that needs no package, taken as soon as the signature file
// arrives: a signature that cannot pass costs no package download.
bool CheckSignatureFile(const std::string& signatureText, const std::vector<SigningKey>& keys,
                        const std::string& productKey, const std::string& installedVersion,
                        std::string& reason);

// Checks `signatureText` for the package whose BLAKE2b-512 is `prehash`, then its product
// against `productKey` and its version against `installedVersion` (empty: any version).
// False with the reason when the package may not install.
bool CheckSignedRelease(const std::string& signatureText, const std::vector<SigningKey>& keys,
                        const std::array<unsigned char, 64>& prehash, const std::string& productKey,
                        const std::string& installedVersion, SignedRelease& release,
                        std::string& reason);
