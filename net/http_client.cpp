#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "net/curl_failure_text.h"
#include "net/download_answer.h"
#include "net/name_server_lookup.h"
#include "net/trust_settings.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/open_file.h"
#include "sys/system_proxy.h"

namespace {

constexpr long kGetTimeoutSeconds = 30;
constexpr long kConnectTimeoutSeconds = 30;
constexpr char kUserAgentLine[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";
constexpr char kNotInitialised[] = "InitLibCurl is not invoked";
// libcurl hands the write callback blocks of this size at most; a larger receive buffer means
// fewer, larger writes on fast links (the curl tool uses the same size).
constexpr long kDownloadBufferSize = 100 * 1024;

// What transfers trust besides the platform's store: a CA file (tests) or PEM text in memory
// (the build's QH_CA_FILE unless changed).
struct Trust {
  std::string file;
  std::string pem;
};
std::mutex trustLock;
Trust trust{std::string(), std::string(reinterpret_cast<const char*>(kEmbeddedCaPem), kEmbeddedCaPemSize)};

Trust CurrentTrust() {
  std::lock_guard<std::mutex> guard(trustLock);
  return trust;
}

// libcurl's global state lives while a handle does: set up before the first handle (curl_easy_init
// would do it too, but not safely when two threads make their first handle at the same moment) and
// torn down after the last, so that the library and what it loaded need not stay once no transfer
// is left (on Linux it is then unloaded).
std::mutex handlesLock;
int handles = 0;

CURL* NewHandle() {
  std::lock_guard<std::mutex> guard(handlesLock);
  if (handles == 0) {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return nullptr;
    SetHttpsProxiesUsable((curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTPS_PROXY) != 0);
  }
  CURL* handle = curl_easy_init();
  if (handle) ++handles;
  else if (handles == 0) curl_global_cleanup();
  return handle;
}

void FreeHandle(CURL* handle) {
  curl_easy_cleanup(handle);
  std::lock_guard<std::mutex> guard(handlesLock);
  if (--handles == 0) curl_global_cleanup();
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// "Host: host[:port]" of a URL that starts with a scheme, or empty text. A "://" further on (in
// a query, say) names no host.
std::string HostLine(const std::string& url) {
  size_t first = url.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::string trimmed = url.substr(first, url.find_last_not_of(' ') - first + 1);
  size_t marker = trimmed.find("://");
  if (marker == std::string::npos || marker == 0) return std::string();
  for (size_t i = 0; i < marker; ++i)
    if (!IsSchemeChar(trimmed[i])) return std::string();
  size_t start = marker + 3;
  size_t end = trimmed.find('/', start);
  return "Host: " + trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

using Clock = std::chrono::steady_clock;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The value of a header line without the blanks around it. A value with a control character
// inside (a bare CR, say) counts as none: a validator goes back to the server as a header.
std::string HeaderValue(const std::string& line, size_t nameLength) {
  size_t first = line.find_first_not_of(" \t", nameLength);
  size_t last = line.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || last < first) return std::string();
  for (size_t i = first; i <= last; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return std::string();
  }
  return line.substr(first, last - first + 1);
}

// Parses a decimal byte count that fills `text`; -1 for anything else.
int64_t ByteCount(const std::string& text) {
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// What became of an answer's body.
enum class Body {
  kNone,       // no block yet
  kAppending,  // a 206 that continues the kept part where it ends
  kWhole,      // a 200: the whole file, in place of any kept part
  kRefused,    // an answer that may not reach the file; the transfer stops
};

// One download in flight: the file, the kept part it continues, and what the final response's
// headers said.
struct Transfer {
  Transfer(CURL* handle, std::FILE* file, const WString& path, int64_t offset,
           const std::string& keptValidator, int64_t keptTotal)
      : handle(handle), file(file), path(path), offset(offset), keptValidator(keptValidator),
        keptTotal(keptTotal) {}

  CURL* handle;
  std::FILE* file;
  WString path;
  int64_t offset;             // bytes already in the file when the body starts
  std::string keptValidator;  // the kept part's validator, sent as If-Range
  int64_t keptTotal;          // the file size its first answer announced; -1: none
  Body body = Body::kNone;
  const char* refusal = nullptr;  // why the answer was refused
  int64_t received = 0;
  // The final response's headers; each status line starts afresh.
  std::string etag;
  std::string lastModified;
  bool rangesRefused = false;
  int64_t rangeStart = -1;     // Content-Range: first byte
  int64_t rangeTotal = -1;     // Content-Range: the whole file's size; -1: none or "*"
  int64_t contentLength = -1;  // -1: not announced
  const std::function<void(int64_t, bool)>* written = nullptr;  // HttpClient::BlockWritten

  // The validator that names this version of the file for If-Range: a strong ETag, else the date.
  std::string Validator() const {
    if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
    return lastModified;
  }
};

// Headers of every response arrive here; each status line starts a new response (redirects), so
// only the final one's values remain.
size_t ReadHeader(char* data, size_t size, size_t count, void* record) {
  auto* transfer = static_cast<Transfer*>(record);
  const std::string line(data, size * count);
  if (line.compare(0, 5, "HTTP/") == 0) {
    transfer->etag.clear();
    transfer->lastModified.clear();
    transfer->rangesRefused = false;
    transfer->rangeStart = transfer->rangeTotal = transfer->contentLength = -1;
  } else if (StartsWithNoCase(line, "etag:")) {
    transfer->etag = HeaderValue(line, 5);
  } else if (StartsWithNoCase(line, "last-modified:")) {
    transfer->lastModified = HeaderValue(line, 14);
  } else if (StartsWithNoCase(line, "accept-ranges:")) {
    transfer->rangesRefused = HeaderValue(line, 14) == "none";
  } else if (StartsWithNoCase(line, "content-length:")) {
    transfer->contentLength = ByteCount(HeaderValue(line, 15));
  } else if (StartsWithNoCase(line, "content-range:")) {
    const std::string value = HeaderValue(line, 14);  // "bytes FIRST-LAST/TOTAL"
    const size_t dash = value.find('-'), slash = value.find('/');
    if (StartsWithNoCase(value, "bytes ") && dash != std::string::npos &&
        slash != std::string::npos && dash < slash) {
      transfer->rangeStart = ByteCount(value.substr(6, dash - 6));
      transfer->rangeTotal = ByteCount(value.substr(slash + 1));
    }
  }
  return size * count;
}

// Decides what the final answer's body is, once, before its first byte reaches the file (or when
// the answer ends without one). Only a 206 that starts where the kept part ends, of the same file
// size and the same version, may continue it; only a 200 is a whole file.
void TakeAnswer(Transfer* transfer, long status) {
  if (status == 206) {
    if (transfer->offset == 0)
      transfer->refusal = "a partial answer to a request for the whole file";
    else if (transfer->rangeStart != transfer->offset)
      transfer->refusal = "a partial answer that does not start where the kept part ends";
    else if (transfer->rangeTotal < 0 ||
             (transfer->keptTotal >= 0 && transfer->rangeTotal != transfer->keptTotal))
      transfer->refusal = "a partial answer of another file size";
    else if (transfer->Validator() != transfer->keptValidator)
      transfer->refusal = "a partial answer of another version of the file";
    transfer->body = transfer->refusal ? Body::kRefused : Body::kAppending;
    return;
  }
  if (status != 200) {
    transfer->refusal = "an answer that is neither the file nor its rest";
    transfer->body = Body::kRefused;
    return;
  }
  transfer->body = Body::kWhole;
  if (transfer->offset > 0) {
    std::fclose(transfer->file);
    transfer->file = OpenFile(transfer->path, "wb+");
    transfer->offset = 0;
  }
}

// Writes a block of the body of an answer with `status`; the first block decides what the answer
// is (TakeAnswer). A refused answer stops the transfer before anything of it is written.
size_t WriteBlock(Transfer* transfer, long status, const char* data, size_t size) {
  if (transfer->body == Body::kNone) TakeAnswer(transfer, status);
  if (transfer->body == Body::kRefused || !transfer->file) return 0;
  size_t written = std::fwrite(data, 1, size, transfer->file);
  transfer->received += static_cast<int64_t>(written);
  if (transfer->written && *transfer->written && written == size &&
      std::fflush(transfer->file) == 0)
    (*transfer->written)(transfer->offset + transfer->received, transfer->offset == 0);
  return written;
}

// What a finished transfer leaves: the file stored, the part at the target kept for the next
// attempt (with its validator and size), or nothing.
struct Verdict {
  bool stored = false;
  bool keep = false;
  std::string validator;
  int64_t total = -1;
  const char* reason = nullptr;  // why a completed transfer was not stored
};

// An answer that completed without a body block has an empty body, decided here, with the file
// still open; an error status or a broken connection leaves the kept part as it was.
void EndAnswer(Transfer* transfer, bool completed, long status) {
  if (completed && transfer->body == Body::kNone) TakeAnswer(transfer, status);
}

// `completed`: libcurl ended the transfer without an error (after EndAnswer); `closed`: the file
// was written whole.
Verdict Judge(const Transfer& transfer, bool completed, bool closed, long status) {
  Verdict verdict;
  const bool lengthMet = transfer.contentLength < 0 || transfer.received == transfer.contentLength;
  if (completed && closed && lengthMet &&
      (transfer.body == Body::kWhole ||
       (transfer.body == Body::kAppending &&
        transfer.offset + transfer.received == transfer.rangeTotal))) {
    verdict.stored = true;
    return verdict;
  }
  if (transfer.refusal)
    verdict.reason = transfer.refusal;
  else if (completed)
    verdict.reason = "the file is not the length the server announced";
  // Only an error status or a broken connection leaves something for the next attempt; a 416
  // says that the kept part does not fit the server's file.
  if (!closed || completed || transfer.body == Body::kRefused || status == 416) return verdict;
  if (transfer.body == Body::kNone) {
    verdict.validator = transfer.keptValidator;
    verdict.total = transfer.keptTotal;
  } else if (transfer.body == Body::kAppending) {
    verdict.validator = transfer.keptValidator;
    verdict.total = transfer.rangeTotal;
  } else if (!transfer.rangesRefused) {
    verdict.validator = transfer.Validator();
    verdict.total = transfer.contentLength;
  }
  verdict.keep = !verdict.validator.empty() && transfer.offset + transfer.received > 0;
  return verdict;
}

size_t WriteDownload(char* data, size_t size, size_t count, void* record) {
  auto* transfer = static_cast<Transfer*>(record);
  long status = 0;
  if (transfer->body == Body::kNone) curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  return WriteBlock(transfer, status, data, size * count);
}

struct ProgressRecord {
  void* context = nullptr;
  const Transfer* transfer = nullptr;
  DownloadProgressReceiver receiver = nullptr;
  long stallSeconds = 0;
  curl_off_t lastCount = -1;
  Clock::time_point lastChange;  // when lastCount last changed
  std::string abortReason;       // why this function ended the transfer
};

// libcurl calls this about once a second and whenever data arrives, so it also notices a
// transfer that has stopped moving: no new byte within the stall bound aborts it.
int ReportProgress(void* record, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                   curl_off_t) {
  auto* progress = static_cast<ProgressRecord*>(record);
  Clock::time_point now = Clock::now();
  if (downloadNow != progress->lastCount) {
    progress->lastCount = downloadNow;
    progress->lastChange = now;
  } else if (now - progress->lastChange >= std::chrono::seconds(progress->stallSeconds)) {
    progress->abortReason = FormatString("stalled: no byte for %ld s", progress->stallSeconds);
    return 1;
  }
  if (!progress->receiver) return 0;
  curl_off_t speed = 0;
  curl_easy_getinfo(progress->transfer->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed);
  // A continued transfer counts the kept part too, so the figures describe the whole file.
  const int64_t kept = progress->transfer->offset;
  if (progress->receiver(progress->context, downloadTotal > 0 ? downloadTotal + kept : 0,
                         downloadNow + kept, static_cast<double>(speed)))
    return 0;
  progress->abortReason = "stopped by the installer";
  return 1;
}

void SetTrust(CURL* handle, const Trust& trusted) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!trusted.file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.file.c_str());
  } else if (!trusted.pem.empty()) {
    // libcurl keeps its own copy; OpenSSL and Schannel both take authorities from memory.
    curl_blob blob{const_cast<char*>(trusted.pem.data()), trusted.pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }
}

// "scheme://host:port" of a proxy address, without the credentials it may carry.
std::string WithoutCredentials(const std::string& proxy) {
  const size_t at = proxy.rfind('@');
  if (at == std::string::npos) return proxy;
  const size_t marker = proxy.find("://");
  return proxy.substr(0, marker == std::string::npos ? 0 : marker + 3) + proxy.substr(at + 1);
}

// Sends the transfer through the proxy the system names for `url` and returns that proxy; waits
// at most `wait` for the system's answer.
std::string SetProxy(CURL* handle, const std::string& url,
                     std::chrono::milliseconds wait = kProxyResolveBound) {
  const std::string proxy = SystemProxyFor(url, wait);
  // Empty text means a direct connection: libcurl then reads no environment of its own.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  return proxy;
}

// How long a fallback name server may take to answer.
constexpr std::chrono::milliseconds kNameServerLimit{3000};

// Asks `server` for the addresses of the host of `url` and hands them to libcurl for that host
// and port (CURLOPT_RESOLVE): the connection goes to them while TLS still checks the certificate
// against the name. Without an answer the system resolves the name. Returns the list to free
// after the transfer.
curl_slist* ResolveThrough(CURL* handle, const char* url, const std::string& server,
                           DownloadOutcome& outcome) {
  std::string host, port;
  if (CURLU* parts = curl_url()) {
    char* text = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK) {
      if (curl_url_get(parts, CURLUPART_HOST, &text, 0) == CURLUE_OK) host = text;
      curl_free(text);
      text = nullptr;
      if (curl_url_get(parts, CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) port = text;
      curl_free(text);
    }
    curl_url_cleanup(parts);
  }
  const NameServerAnswer answer = LookUpThrough(server, host, kNameServerLimit);
  if (answer.addresses.empty() || port.empty()) {
    outcome.nameServerNote = host + ": " + answer.failure + "; the system's resolver served it";
    return nullptr;
  }
  std::string entry = host + ":" + port + ":", shown;
  for (const std::string& address : answer.addresses) {
    const bool v6 = address.find(':') != std::string::npos;
    entry += (shown.empty() ? "" : ",") + (v6 ? "[" + address + "]" : address);
    shown += (shown.empty() ? "" : ", ") + address;
  }
  curl_slist* list = curl_slist_append(nullptr, entry.c_str());
  if (!list || curl_easy_setopt(handle, CURLOPT_RESOLVE, list) != CURLE_OK) {
    curl_slist_free_all(list);
    outcome.nameServerNote = host + ": answered, but the answer could not be used";
    return nullptr;
  }
  outcome.nameServersUsed = true;
  outcome.nameServerNote = host + " -> " + shown;
  return list;
}

}  // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
  if (handle) FreeHandle(static_cast<CURL*>(handle));
  if (downloadHandle) FreeHandle(static_cast<CURL*>(downloadHandle));
  DropKeptPart();
}

void HttpClient::SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(trustLock);
  trust.file = path;
}

void HttpClient::SetCaPem(const std::string& pem) {
  std::lock_guard<std::mutex> guard(trustLock);
  trust.pem = pem;
}

bool HttpClient::InitLibCurl() {
  std::lock_guard<std::mutex> guard(lock);
  errorText.clear();
  CURL* h = NewHandle();  // before the old one goes, so that the library stays loaded
  if (handle) FreeHandle(static_cast<CURL*>(handle));
  handle = h;
  if (!h) return false;
  SetTrust(h, CurrentTrust());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A report carries the device identifier and a signature: never on to plain HTTP.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  bool bounded = getTimeoutSeconds > 0;
  curl_easy_setopt(h, CURLOPT_TIMEOUT, bounded ? getTimeoutSeconds : kGetTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, bounded ? getTimeoutSeconds : kConnectTimeoutSeconds);
  return true;
}

size_t HttpClient::WriteBody(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<HttpClient*>(client);
  size_t bytes = size * count;
  if (!self->mirrorPath.empty()) {
    if (std::FILE* mirror = OpenFile(self->mirrorPath, "ab+")) {
      std::fwrite(data, 1, bytes, mirror);
      std::fclose(mirror);
    }
  }
  self->bodyText.append(data, bytes);
  return bytes;
}

long HttpClient::Get(const std::string& url, std::string& text, const WString& mirror) {
  std::lock_guard<std::mutex> guard(lock);
  mirrorPath = mirror;
  DeleteFilePath(mirror);
  if (url.empty()) return 0;
  size_t separator = mirror.find_last_of(u"\\/");
  if (separator != WString::npos) EnsureFolder(mirror.substr(0, separator));
  bool hasScheme = url.find("http://") != std::string::npos ||
                   url.find("https://") != std::string::npos;
  std::string effectiveUrl = hasScheme ? url : "http://" + url;

  if (!handle) {
    text = kNotInitialised;
    return CURLE_UNKNOWN_OPTION;
  }
  CURL* h = static_cast<CURL*>(handle);
  bodyText.clear();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: */*");
  headers = curl_slist_append(headers, "Accept-Language: zh-CN");
  headers = curl_slist_append(headers, kUserAgentLine);
  std::string hostLine = HostLine(effectiveUrl);
  if (!hostLine.empty()) headers = curl_slist_append(headers, hostLine.c_str());
  headers = curl_slist_append(headers, "Connection: Keep-Alive");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  std::memset(errorBuffer, 0, sizeof errorBuffer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_URL, effectiveUrl.c_str());
  if (getTimeoutSeconds > 0) {
    // The bound covers finding the proxy too: half of it at most, the rest for the request.
    const Clock::time_point start = Clock::now();
    const std::chrono::milliseconds bound = std::chrono::seconds(getTimeoutSeconds);
    SetProxy(h, effectiveUrl, bound / 2);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - (Clock::now() - start));
    const long leftMs = std::max<long>(1, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, leftMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, leftMs);
  } else {
    SetProxy(h, effectiveUrl);
  }
  CURLcode code = curl_easy_perform(h);
  // Unset before freeing, so that the handle never points at a freed list.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  // Re-encoded once the body is complete: a character split between two blocks stays whole.
  bodyText = Utf16ToUtf8(Utf8ToUtf16(bodyText));
  bool succeeded = code == CURLE_OK;
  if (!succeeded) errorText = curl_easy_strerror(code);

  long status = 0;
  CURLcode info = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (info != CURLE_OK) status = info;

  std::string detail(errorBuffer, strnlen(errorBuffer, sizeof errorBuffer));
  if (succeeded)
    text = bodyText.empty() ? detail : bodyText;
  else
    text = detail.empty() ? errorText : detail;
  return status;
}

void HttpClient::DropKeptPart() {
  if (!kept.target.empty()) DeleteFilePath(kept.Path());
  kept = KeptPart();
}

HttpClient::KeptPart HttpClient::TakeKeptPart(const std::string& url, const WString& target) {
  KeptPart part;
  if (kept.target.empty() || kept.url != url || kept.target != target) {
    DropKeptPart();
    return part;
  }
  const uint64_t size = GetFileSize64(kept.Path());
  if (size == kNoFileSize || size == 0 || !RenamePath(kept.Path(), target)) {
    DropKeptPart();
    return part;
  }
  part = kept;
  part.size = static_cast<int64_t>(size);
  kept = KeptPart();
  return part;
}

bool HttpClient::DownloadFile(void* context, DownloadProgressReceiver receiver, const char* url,
                              const std::string& nameServers, const WString& targetPath) {
  lastDownload = DownloadOutcome();
  DeleteFilePath(targetPath);
  if (!url || !*url) return false;
  size_t separator = targetPath.find_last_of(u"\\/");
  if (separator != WString::npos) EnsureFolder(targetPath.substr(0, separator));
  const KeptPart resumed = TakeKeptPart(url, targetPath);
  std::FILE* file = OpenFile(targetPath, "ab+");
  if (!file) {
    DeleteFilePath(targetPath);
    return false;
  }
  // See the class comment: which handle, and so which connections, this attempt may use.
  const bool ownHandle = !nameServers.empty();
  if (!ownHandle && !downloadHandle) downloadHandle = NewHandle();
  CURL* h = ownHandle ? NewHandle() : static_cast<CURL*>(downloadHandle);
  if (!h) {
    std::fclose(file);
    DeleteFilePath(targetPath);
    return false;
  }
  Transfer transfer{h, file, targetPath, resumed.size, resumed.validator, resumed.total};
  transfer.written = &blockWritten;
  ProgressRecord progress;
  progress.context = context;
  progress.transfer = &transfer;
  progress.receiver = receiver;
  progress.stallSeconds = stallSeconds;
  char errorDetail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorDetail);
  curl_easy_setopt(h, CURLOPT_URL, url);
  SetTrust(h, CurrentTrust());
  lastDownload.proxy = WithoutCredentials(SetProxy(h, url));
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteDownload);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_slist* resolved = nullptr;
  if (!nameServers.empty()) {
    lastDownload.nameServer = nameServers;
    // Through a proxy the proxy resolves names.
    if (lastDownload.proxy.empty())
      resolved = ResolveThrough(h, url, nameServers, lastDownload);
    else
      lastDownload.nameServerNote = "not asked: the proxy resolves names";
  }
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl measures the speed over the last few seconds; a trickle under the limit for the
  // whole bound ends the attempt with CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kDefaultLowSpeedBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds);
  curl_slist* headers = nullptr;
  const std::string range = std::to_string(resumed.size) + "-";
  const std::string ifRange = "If-Range: " + resumed.validator;
  if (resumed.size > 0) {
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    headers = curl_slist_append(headers, ifRange.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  }

  const Clock::time_point start = Clock::now();
  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const std::string failure =
      code == CURLE_OK ? std::string()
      : !progress.abortReason.empty()
          ? progress.abortReason
          : CurlFailureText(code, std::string(errorDetail, strnlen(errorDetail, sizeof errorDetail)));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_RESOLVE, nullptr);
  curl_slist_free_all(headers);
  curl_slist_free_all(resolved);
  // A kept handle points at nothing of this call (the buffers, the callbacks' data) afterwards.
  if (ownHandle) FreeHandle(h);
  else curl_easy_reset(h);
  EndAnswer(&transfer, code == CURLE_OK, status);
  // A failed final flush loses the tail of the file: that is a failed download too.
  const bool closed = transfer.file && std::fclose(transfer.file) == 0;
  const Verdict verdict = Judge(transfer, code == CURLE_OK, closed, status);

  lastDownload.stored = verdict.stored;
  lastDownload.status = status;
  if (transfer.refusal || (code == CURLE_OK && closed && verdict.reason))
    lastDownload.errorText = verdict.reason;
  else if (code != CURLE_OK)
    lastDownload.errorText = failure;
  else if (!closed)
    lastDownload.errorText = "the file could not be completed";
  lastDownload.resumedFrom = transfer.offset;
  lastDownload.bytesReceived = transfer.received;
  lastDownload.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (verdict.stored) return true;

  // What is at the target goes aside for the next attempt when the server can be asked for the
  // rest of the same file; otherwise nothing of this attempt stays.
  if (verdict.keep && RenamePath(targetPath, targetPath + u".partial"))
    kept = KeptPart{url, targetPath, verdict.validator, verdict.total};
  else
    DeleteFilePath(targetPath);
  return false;
}

bool HttpClient::EnsureFolder(const WString& path) {
  if (IsFolder(path)) return true;
  size_t separator = path.find_last_of(u"\\/");
  if (separator == WString::npos) return false;
  WString parent = path.substr(0, separator);
  if (IsFolder(parent) || EnsureFolder(parent)) return CreateFolder(path);
  return false;
}

DownloadAnswer TakeDownloadAnswer(std::FILE* file, const WString& path, int64_t offset,
                                  const std::string& keptValidator, int64_t keptTotal,
                                  const std::vector<std::string>& headerLines, long status,
                                  const std::vector<std::string>& bodyBlocks) {
  Transfer transfer{nullptr, file, path, offset, keptValidator, keptTotal};
  DownloadAnswer answer;
  for (const std::string& line : headerLines)
    ReadHeader(const_cast<char*>(line.data()), 1, line.size(), &transfer);
  for (const std::string& block : bodyBlocks) {
    if (WriteBlock(&transfer, status, block.data(), block.size()) != block.size()) {
      answer.stopped = true;
      break;
    }
  }
  // The same answer cut off by a broken connection here, and ended here (a transfer the body
  // callback stopped ends with libcurl's write error).
  const Verdict broken = Judge(transfer, false, transfer.file != nullptr, status);
  EndAnswer(&transfer, !answer.stopped, status);
  const bool open = transfer.file && std::fflush(transfer.file) == 0;
  const Verdict ended = Judge(transfer, !answer.stopped, open, status);
  answer.file = transfer.file;
  answer.offset = transfer.offset;
  answer.received = transfer.received;
  answer.refused = transfer.body == Body::kRefused;
  answer.stored = ended.stored;
  answer.keep = broken.keep;
  answer.validator = broken.keep ? broken.validator : transfer.Validator();
  answer.total = broken.total;
  return answer;
}
