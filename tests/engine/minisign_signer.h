#pragma once
#include <string>

// Signatures in minisign's format for the install tests, made with a secret key that Debian's
// minisign generated for this run (tests/engine/make-signatures, without a password), so that the
// tests can sign the packages they build. The signature tests check that minisign's own
// signatures verify alike.
namespace minisign_signer {

// The fixture folder's key pair `name` ("a" or "b"): the public key line, or the secret key.
std::string PublicKey(const std::string& name);

// A .minisig file for `package`: prehashed ("ED") unless `legacy`, with `trustedComment`.
std::string Sign(const std::string& keyName, const std::string& package,
                 const std::string& trustedComment, bool legacy = false);

}  // namespace minisign_signer
