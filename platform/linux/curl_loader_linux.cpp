// libcurl, loaded at the first call of one of its functions instead of at the program's start. It
// brings the TLS and authentication libraries with it (OpenSSL, GnuTLS, Kerberos, libssh2, ...),
// whose loading, relocations and constructors would otherwise stand between the start and the
// wizard's first frame, and stay resident in a wizard that has downloaded nothing yet. The
// functions below carry libcurl's names and forward to the library's own; programs link them
// instead of libcurl. Without the library they fail as libcurl reports failure.
//
// The library is unloaded again once nothing of it is in use: no curl_global_init without its
// curl_global_cleanup, no easy or URL handle, no call running. The next call loads it afresh.
// So that nothing points into an unloaded library:
// - curl_easy_strerror's texts are copies that the process keeps;
// - curl_version_info answers only between curl_global_init and curl_global_cleanup (outside,
//   it reports no features, as without the library);
// - string lists and curl_free's strings are plain malloc memory (no curl_global_init_mem);
// - no thread of the library outlives its handle: without CURLOPT_QUICK_EXIT, curl_easy_cleanup
//   waits for a name resolution still running.
#define CURL_DISABLE_TYPECHECK  // plain prototypes, not the type-checking macros
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr char kLibrary[] = "libcurl.so.4";

using AnyFunction = void (*)();

#define QH_FUNCTIONS(X)                                                                        \
  X(curl_global_init) X(curl_global_cleanup) X(curl_version_info) X(curl_easy_init)           \
  X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo) X(curl_easy_cleanup)          \
  X(curl_easy_reset) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_free) X(curl_url)  \
  X(curl_url_cleanup) X(curl_url_set) X(curl_url_get)

// The library's functions, looked up at each load; all null while it is not loaded.
struct Functions {
#define QH_MEMBER(name) decltype(&::name) name = nullptr;
  QH_FUNCTIONS(QH_MEMBER)
#undef QH_MEMBER
};

// Shared by all threads, under `lock`.
struct Library {
  std::mutex lock;
  void* handle = nullptr;
  Functions functions;
  int uses = 0;   // global set-ups, easy and URL handles, and calls in progress
  int setUps = 0;  // curl_global_init calls not yet matched by curl_global_cleanup
  std::map<CURLcode, std::string> errorTexts;
};

Library& State() {
  static Library library;
  return library;
}

// Loads the library if it is not loaded and counts one use; false if it cannot be loaded or
// lacks one of the functions.
bool Acquire(Library& library) {
  if (!library.handle) {
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    Functions f;
    bool complete = true;
#define QH_LOOKUP(name) complete = (f.name = reinterpret_cast<decltype(f.name)>(dlsym(handle, #name))) && complete;
    QH_FUNCTIONS(QH_LOOKUP)
#undef QH_LOOKUP
    if (!complete) {
      dlclose(handle);
      return false;
    }
    library.handle = handle;
    library.functions = f;
  }
  ++library.uses;
  return true;
}

void Release(Library& library) {
  if (--library.uses > 0) return;
  library.functions = Functions();
  dlclose(library.handle);
  library.handle = nullptr;
}

// One use of the library for the length of a call. The functions do not change while it lasts:
// they are replaced only when no use is left.
class Use {
 public:
  Use() : library_(State()) {
    std::lock_guard<std::mutex> guard(library_.lock);
    if (Acquire(library_)) functions_ = &library_.functions;
  }
  ~Use() {
    if (!functions_) return;
    std::lock_guard<std::mutex> guard(library_.lock);
    Release(library_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  const Functions* operator->() const { return functions_; }
  explicit operator bool() const { return functions_ != nullptr; }

  // Something made by the library now lives beyond this call (a handle, or a set-up)...
  void Keep(bool setUp = false) {
    std::lock_guard<std::mutex> guard(library_.lock);
    ++library_.uses;
    if (setUp) ++library_.setUps;
  }
  // ...or has gone; the library stays at least until this call ends.
  void Drop() {
    std::lock_guard<std::mutex> guard(library_.lock);
    --library_.uses;
  }
  // Takes one set-up away for curl_global_cleanup; false when there is none to undo.
  bool TakeSetUp() {
    std::lock_guard<std::mutex> guard(library_.lock);
    if (library_.setUps == 0) return false;
    --library_.setUps;
    return true;
  }
  bool IsSetUp() const {
    std::lock_guard<std::mutex> guard(library_.lock);
    return library_.setUps > 0;
  }
  // A copy the process keeps of one of the library's error texts.
  const char* KeptText(CURLcode code, const char* text) {
    std::lock_guard<std::mutex> guard(library_.lock);
    return library_.errorTexts.emplace(code, text).first->second.c_str();
  }

 private:
  Library& library_;
  const Functions* functions_ = nullptr;
};

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  Use use;
  if (!use) return CURLE_FAILED_INIT;
  const CURLcode code = use->curl_global_init(flags);
  if (code == CURLE_OK) use.Keep(true);
  return code;
}

void curl_global_cleanup(void) {
  Use use;
  if (!use || !use.TakeSetUp()) return;
  use->curl_global_cleanup();
  use.Drop();
}

curl_version_info_data* curl_version_info(CURLversion age) {
  static curl_version_info_data none{};  // no features, no protocols
  Use use;
  if (!use || !use.IsSetUp()) return &none;
  curl_version_info_data* info = use->curl_version_info(age);
  return info ? info : &none;
}

CURL* curl_easy_init(void) {
  Use use;
  CURL* handle = use ? use->curl_easy_init() : nullptr;
  if (handle) use.Keep();
  return handle;
}

// One argument follows the option; its type is given by the option's number range.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  Use use;
  if (!use) return CURLE_FAILED_INIT;
  const auto real = use->curl_easy_setopt;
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
  Use use;
  return use ? use->curl_easy_perform(handle) : CURLE_FAILED_INIT;
}

// The one argument is where the value goes: always a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  Use use;
  if (!use) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode code = use->curl_easy_getinfo(handle, info, va_arg(args, void*));
  va_end(args);
  return code;
}

void curl_easy_reset(CURL* handle) {
  Use use;
  if (handle && use) use->curl_easy_reset(handle);
}

void curl_easy_cleanup(CURL* handle) {
  Use use;
  if (!handle || !use) return;
  use->curl_easy_cleanup(handle);
  use.Drop();
}

const char* curl_easy_strerror(CURLcode code) {
  Use use;
  const char* text = use ? use->curl_easy_strerror(code) : nullptr;
  if (!text) return "libcurl.so.4 could not be loaded";
  return use.KeptText(code, text);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  Use use;
  return use ? use->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (!list) return;
  Use use;
  if (use) use->curl_slist_free_all(list);
}

void curl_free(void* pointer) {
  if (!pointer) return;
  Use use;
  if (use) use->curl_free(pointer);
}

CURLU* curl_url(void) {
  Use use;
  CURLU* handle = use ? use->curl_url() : nullptr;
  if (handle) use.Keep();
  return handle;
}

void curl_url_cleanup(CURLU* handle) {
  Use use;
  if (!handle || !use) return;
  use->curl_url_cleanup(handle);
  use.Drop();
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
  Use use;
  return use ? use->curl_url_set(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
  Use use;
  return use ? use->curl_url_get(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
