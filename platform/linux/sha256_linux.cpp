// SHA-256 through OpenSSL's EVP interface, the library libcurl already loads for TLS. libcrypto is
// loaded at the first digest, not at the program's start: the wizard's first frame does not wait
// for it, and the package's digest comes after the download, when libcurl has loaded it anyway.
// (GLib's GChecksum would need no loading but hashes a large package several times slower.)
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include "sys/sha256.h"

namespace {

#define QH_TEXT(x) #x
#define QH_SONAME(major) "libcrypto.so." QH_TEXT(major)

// The functions used, from the libcrypto of the headers' major version; all or none.
struct Crypto {
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Null when the library or one of its functions is missing.
const Crypto* LoadCrypto() {
  static const Crypto* const loaded = []() -> const Crypto* {
    static Crypto crypto;
    void* library = dlopen(QH_SONAME(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (library && Find(library, "EVP_MD_CTX_new", crypto.newContext) &&
        Find(library, "EVP_MD_CTX_free", crypto.freeContext) &&
        Find(library, "EVP_sha256", crypto.sha256) &&
        Find(library, "EVP_DigestInit_ex", crypto.init) &&
        Find(library, "EVP_DigestUpdate", crypto.update) &&
        Find(library, "EVP_DigestFinal_ex", crypto.finish))
      return &crypto;
    return nullptr;
  }();
  return loaded;
}

EVP_MD_CTX* Context(void* state) { return static_cast<EVP_MD_CTX*>(state); }

}  // namespace

Sha256::Sha256() {
  const Crypto* crypto = LoadCrypto();
  EVP_MD_CTX* context = crypto ? crypto->newContext() : nullptr;
  if (context && crypto->init(context, crypto->sha256(), nullptr) == 1) {
    state_ = context;
  } else {
    if (context) crypto->freeContext(context);
    failed_ = true;
  }
}

// A state exists only when the library was loaded.
Sha256::~Sha256() {
  if (state_) LoadCrypto()->freeContext(Context(state_));
}

bool Sha256::Update(const void* data, size_t size) {
  if (!failed_ && LoadCrypto()->update(Context(state_), data, size) != 1) failed_ = true;
  return !failed_;
}

bool Sha256::Finish(unsigned char digest[32]) {
  unsigned int length = 0;
  return LoadCrypto()->finish(Context(state_), digest, &length) == 1 && length == 32;
}
