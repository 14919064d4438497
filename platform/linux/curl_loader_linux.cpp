// libcurl, loaded at the first call of one of its functions instead of at the program's start. It
// brings the TLS and authentication libraries with it (OpenSSL, GnuTLS, Kerberos, libssh2, ...),
// whose loading, relocations and constructors would otherwise stand between the start and the
// wizard's first frame, and stay resident in a wizard that has downloaded nothing yet. The
// functions below carry libcurl's names and forward to the library's own; programs link them
// instead of libcurl. Without the library they fail as libcurl reports failure.
#define CURL_DISABLE_TYPECHECK  // plain prototypes, not the type-checking macros
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

constexpr char kLibrary[] = "libcurl.so.4";

void* Library() {
  static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// The library's function of that name, or null. Each caller keeps it in a function-local static,
// which C++ initialises once even when threads race to the first call.
template <typename Function>
Function Lookup(const char* name) {
  void* library = Library();
  return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

#define QH_REAL(name) static const auto real = Lookup<decltype(&name)>(#name)

using AnyFunction = void (*)();

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  QH_REAL(curl_global_init);
  return real ? real(flags) : CURLE_FAILED_INIT;
}

curl_version_info_data* curl_version_info(CURLversion age) {
  QH_REAL(curl_version_info);
  static curl_version_info_data none{};  // no features, no protocols
  curl_version_info_data* info = real ? real(age) : nullptr;
  return info ? info : &none;
}

CURL* curl_easy_init(void) {
  QH_REAL(curl_easy_init);
  return real ? real() : nullptr;
}

// One argument follows the option; its type is given by the option's number range.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  QH_REAL(curl_easy_setopt);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) code = real(handle, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT) code = real(handle, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_OFF_T) code = real(handle, option, va_arg(args, AnyFunction));
  else if (option < CURLOPTTYPE_BLOB) code = real(handle, option, va_arg(args, curl_off_t));
  else code = real(handle, option, va_arg(args, void*));
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* handle) {
  QH_REAL(curl_easy_perform);
  return real ? real(handle) : CURLE_FAILED_INIT;
}

// The one argument is where the value goes: always a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  QH_REAL(curl_easy_getinfo);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode code = real(handle, info, va_arg(args, void*));
  va_end(args);
  return code;
}

void curl_easy_cleanup(CURL* handle) {
  QH_REAL(curl_easy_cleanup);
  if (real) real(handle);
}

const char* curl_easy_strerror(CURLcode code) {
  QH_REAL(curl_easy_strerror);
  return real ? real(code) : "libcurl.so.4 could not be loaded";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  QH_REAL(curl_slist_append);
  return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  QH_REAL(curl_slist_free_all);
  if (real) real(list);
}

void curl_free(void* pointer) {
  QH_REAL(curl_free);
  if (real) real(pointer);
}

CURLU* curl_url(void) {
  QH_REAL(curl_url);
  return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  QH_REAL(curl_url_cleanup);
  if (real) real(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
  QH_REAL(curl_url_set);
  return real ? real(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
  QH_REAL(curl_url_get);
  return real ? real(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
