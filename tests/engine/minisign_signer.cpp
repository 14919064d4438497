#include "tests/engine/minisign_signer.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "sys/text.h"
#include "tests/engine/engine_test_util.h"

namespace minisign_signer {
namespace {

std::string FixtureLine(const std::string& file, int index) {
  const char* dir = std::getenv("QH_SIGNATURE_FIXTURES");
  const std::string text = ReadWholeFile(Utf8ToUtf16(std::string(dir ? dir : ".") + "/" + file));
  size_t start = 0;
  for (int i = 0; i < index && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  EXPECT_NE(start, std::string::npos) << file;
  if (start == std::string::npos) return std::string();
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string Base64(const unsigned char* bytes, size_t size) {
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(&text[0], text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

std::string PublicKey(const std::string& name) { return FixtureLine(name + ".pub", 0); }

std::string Sign(const std::string& keyName, const std::string& package,
                 const std::string& trustedComment, bool legacy) {
  // The secret key file without a password: "Ed", no KDF, "B2", salt, two limits, then the key
  // id, the 64-byte secret key and a checksum.
  const std::string line = FixtureLine(keyName + ".key", 1);
  unsigned char key[158];
  size_t length = 0;
  if (sodium_base642bin(key, sizeof key, line.data(), line.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != sizeof key || key[2] != 0 || key[3] != 0) {
    ADD_FAILURE() << "not a minisign secret key without a password: " << keyName;
    return std::string();
  }
  const unsigned char* id = key + 54;
  const unsigned char* secret = key + 62;

  unsigned char signature[74];
  signature[0] = 'E';
  signature[1] = legacy ? 'd' : 'D';
  std::memcpy(signature + 2, id, 8);
  if (legacy) {
    crypto_sign_detached(signature + 10, nullptr,
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         secret);
  } else {
    unsigned char prehash[64];
    crypto_generichash(prehash, sizeof prehash,
                       reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    crypto_sign_detached(signature + 10, nullptr, prehash, sizeof prehash, secret);
  }
  std::string covered(reinterpret_cast<const char*>(signature + 10), 64);
  covered += trustedComment;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                       covered.size(), secret);
  return "untrusted comment: signature from the test's key\n" + Base64(signature, sizeof signature) +
         "\ntrusted comment: " + trustedComment + "\n" + Base64(global, sizeof global) + "\n";
}

}  // namespace minisign_signer
