/*
 * Checks a minisign signature file in two steps, so that most faults show before the package is
 * there. ReadPackageSignature splits the text into its four lines, decodes the two signatures,
 * picks the key by its id and checks the global signature before it reads any field of the trusted
 * comment. VerifyPackageSignature runs that first and then checks the other signature against the
 * package's 64-byte BLAKE2b digest, which comes from PackagePrehash. The keys must already have
 * been parsed by ParseSigningKeys, and versions are held as lists of numbers.
 */
#include "engine/package_signature.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "sys/open_file.h"
#include "sys/text.h"

// The class keeps the state as raw bytes and casts them to libsodium's type, so a larger state
// would make crypto_generichash_init write past the array.
static_assert(sizeof(crypto_generichash_blake2b_state) <= 384, "PackagePrehash's state is too small");

namespace {

// 42 bytes are 56 base64 characters without padding; the 74 bytes of a signature are 100, the last
// one '='.
constexpr size_t kKeyBytes = 2 + 8 + 32;        // "Ed", key id, key
constexpr size_t kSignatureBytes = 2 + 8 + 64;  // algorithm, key id, signature
constexpr char kUntrustedPrefix[] = "untrusted comment: ";
constexpr char kTrustedPrefix[] = "trusted comment: ";

// sodium_init is left out on purpose: it only picks the fastest implementations of every
// primitive (and seeds the random source), and calling it links all of them into the program.
// Ed25519 verification and BLAKE2b need no initialisation; they run on the reference code.

// Strict base64 of exactly `size` bytes.
bool DecodeBase64(const std::string& text, unsigned char* out, size_t size) {
  size_t written = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it can't decode and still reports
  // success, so the return below must also compare `end` with the end of the text.
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &written, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  return written == size && end == text.data() + text.size();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blank text stops here; past this line the search from the back must find a character.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of field `name` in the trusted comment; false when it is missing or given twice.
bool Field(const std::string& comment, const std::string& name, std::string& value) {
  bool found = false;
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find_first_of(" \t", start);
    if (end == std::string::npos) end = comment.size();
    const std::string token = comment.substr(start, end - start);
    // The colon must follow the name directly: for "version", the token "version:1.2" matches and
    // "versions:1.2" doesn't. Two separators in a row give an empty token, which is too short to
    // match.
    if (token.size() > name.size() && token.compare(0, name.size(), name) == 0 &&
        token[name.size()] == ':') {
      // A second value makes the field ambiguous, so neither is taken; `value` still holds the
      // first one then, and callers must go by the result.
      if (found) return false;
      value = token.substr(name.size() + 1);
      found = true;
    }
    start = end + 1;
  }
  return found && !value.empty();
}

}  // namespace

bool ParseSigningKey(const std::string& base64, SigningKey& key, std::string& reason) {
  unsigned char bytes[kKeyBytes];
  if (!DecodeBase64(base64, bytes, sizeof bytes)) {
    reason = "a public key is not minisign's base64 key";
    return false;
  }
  if (bytes[0] != 'E' || bytes[1] != 'd') {
    reason = "a public key is not an Ed25519 key";
    return false;
  }
  std::memcpy(key.id.data(), bytes + 2, key.id.size());
  std::memcpy(key.key.data(), bytes + 10, key.key.size());
  return true;
}

bool ParseSigningKeys(const std::string& list, std::vector<SigningKey>& keys, std::string& reason) {
  keys.clear();
  size_t start = 0;
  // `<=` lets the empty item after a final comma through, where substr at the size is still valid.
  // For "a,b" the items start at 0 and 2, then start becomes 4 and the loop ends.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = Trimmed(list.substr(start, end - start));
    if (!item.empty()) {
      SigningKey key;
      // One bad key fails the whole list, and `keys` then holds just those before it.
      if (!ParseSigningKey(item, key, reason)) return false;
      keys.push_back(key);
    }
    start = end + 1;
  }
  return true;
}

PackagePrehash::PackagePrehash() {
  // No key, and 64 bytes of output: BLAKE2b mixes the output length into its start state, so this
  // must equal the size Finish asks for.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0, 64);
}

void PackagePrehash::Update(const void* data, size_t size) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                            static_cast<const unsigned char*>(data), size);
}

std::array<unsigned char, 64> PackagePrehash::Finish() {
  std::array<unsigned char, 64> digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_), digest.data(),
                           digest.size());
  return digest;
}

bool PrehashOfFile(const WString& path, std::array<unsigned char, 64>& digest) {
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return false;
  PackagePrehash hash;
  std::vector<char> buffer(64 * 1024);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) hash.Update(buffer.data(), n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and has
  // to be asked before fclose. After an error `digest` stays as it was.
  const bool readWhole = !std::ferror(file);
  std::fclose(file);
  if (readWhole) digest = hash.Finish();
  return readWhole;
}

bool ReadPackageSignature(const std::string& text, const std::vector<SigningKey>& keys,
                          PackageSignature& parsed, std::string& reason) {
  if (text.empty()) {
    reason = "the signature file is empty";
    return false;
  }
  if (text.size() > kMaxSignatureFileSize) {
    reason = "the signature file is too large";
    return false;
  }
  std::vector<std::string> lines = SplitLines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The count is tested first, so that lines[0] to lines[3] exist wherever they are used.
  if (lines.size() != 4 || !StartsWith(lines[0], kUntrustedPrefix) ||
      !StartsWith(lines[2], kTrustedPrefix)) {
    reason = "the signature file is not in minisign's format";
    return false;
  }
  unsigned char signature[kSignatureBytes];
  unsigned char global[crypto_sign_BYTES];
  if (!DecodeBase64(lines[1], signature, sizeof signature) ||
      !DecodeBase64(lines[3], global, sizeof global)) {
    reason = "the signature file is not in minisign's format";
    return false;
  }
  // The two forms differ in the case of one letter: "Ed" signs the package itself, "ED" its
  // BLAKE2b-512 digest.
  if (signature[0] == 'E' && signature[1] == 'd') {
    reason = "the package is signed in the legacy unhashed form; only prehashed signatures are accepted";
    return false;
  }
  if (signature[0] != 'E' || signature[1] != 'D') {
    reason = "the signature's algorithm is unknown";
    return false;
  }
  const SigningKey* signer = nullptr;
  // The id only selects a key and proves nothing; the verification below does. If two keys share
  // an id, the last one is used.
  for (const SigningKey& key : keys)
    if (std::memcmp(key.id.data(), signature + 2, key.id.size()) == 0) signer = &key;
  if (!signer) {
    reason = "the package is signed by an unknown key";
    return false;
  }
  const unsigned char* value = signature + 10;
  // The global signature covers the signature and the trusted comment together: an edit of either
  // breaks it, and it is checked without the package.
  const std::string comment = lines[2].substr(std::strlen(kTrustedPrefix));
  // The 64 signature bytes come without algorithm and key id, and the comment without its prefix,
  // just as minisign signs them.
  std::string covered(reinterpret_cast<const char*>(value), crypto_sign_BYTES);
  covered += comment;
  if (crypto_sign_verify_detached(global, reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), signer->key.data()) != 0) {
    reason = "the signature or its trusted comment was changed";
    return false;
  }
  std::vector<uint32_t> parts;
  // `parsed` is filled from here on, so after a later failure it may hold a product but no signer.
  if (!Field(comment, "product", parsed.release.product)) {
    reason = "the signature's trusted comment names no single product";
    return false;
  }
  if (!Field(comment, "version", parsed.release.version) ||
      !ParseVersion(parsed.release.version, parts)) {
    reason = "the signature's trusted comment holds no valid version";
    return false;
  }
  parsed.signer = *signer;
  std::memcpy(parsed.value.data(), value, parsed.value.size());
  return true;
}

bool VerifyPackageSignature(const std::string& text, const std::vector<SigningKey>& keys,
                            const std::array<unsigned char, 64>& prehash, SignedRelease& release,
                            std::string& reason) {
  // A local result keeps `release` untouched until both signatures have passed.
  PackageSignature parsed;
  if (!ReadPackageSignature(text, keys, parsed, reason)) return false;
  if (crypto_sign_verify_detached(parsed.value.data(), prehash.data(), prehash.size(),
                                  parsed.signer.key.data()) != 0) {
    reason = "the package's signature does not match the package";
    return false;
  }
  release = parsed.release;
  return true;
}

bool ParseVersion(const std::string& text, std::vector<uint32_t>& parts) {
  parts.clear();
  size_t start = 0;
  while (true) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    // Refuses empty parts ("", "1..2", "1.") and more than nine digits: 999999999 still fits in 32
    // bits, so `part` can't overflow.
    if (end == start || end - start > 9) return false;
    uint32_t part = 0;
    for (size_t i = start; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      part = part * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    parts.push_back(part);
    if (end == text.size()) break;
    start = end + 1;
  }
  // `parts` is filled even when the text is refused here for having more than eight parts.
  return parts.size() <= 8;
}

int CompareVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    // Missing parts count as 0, so 1.2 equals 1.2.0; parts compare as numbers, so 1.10 is newer
    // than 1.9.
    const uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
