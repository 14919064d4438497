#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sys/text.h"

// Download progress: (context, expected total bytes or 0 while unknown, bytes received so far,
// average speed in bytes per second). Returning false aborts the transfer.
using DownloadProgressReceiver = bool (*)(void* context, int64_t total, int64_t received,
                                          double speed);

// What one download attempt came to, for the install log.
struct DownloadOutcome {
  bool stored = false;
  long status = 0;            // final HTTP status; 0 when no answer arrived
  std::string errorText;      // why a transfer failed (CurlFailureText, or the client's own
                              // reason for a bound it enforces); empty when it completed
  int64_t resumedFrom = 0;    // bytes kept from the attempt before, not fetched again
  int64_t bytesReceived = 0;  // body bytes this attempt received
  double seconds = 0;
  std::string proxy;          // the proxy used, without credentials; empty for none
  std::string nameServer;        // the fallback name server of this attempt; empty for none
  bool nameServersUsed = false;  // it resolved the package's host, and the transfer used that
  std::string nameServerNote;    // "HOST -> ADDRESS, ..." when used; otherwise why not
};

// HTTP(S) over libcurl's easy interface, for two jobs: short GET requests whose answer comes back
// as text (statistics), and downloads of a file with progress (the package).
//
// - The GET path reuses one handle made by InitLibCurl; InitLibCurl and Get hold the client's lock,
//   so threads may share a client for GETs.
// - DownloadFile takes no lock: one thread downloads. Its handle stays with the client from one
//   download to the next (every option set afresh), so that a second request to the same server
//   (the package after its signature, an attempt after a refusal) goes over the connection the
//   first left open, with its TLS session, where libcurl finds it still usable: same host and
//   port, proxy and trust, else a new connection, verified as always. An attempt through a
//   fallback name server has a handle of its own, which goes with it: its addresses reach no
//   other attempt, and it reuses no connection that the system's resolver chose.
// - An interrupted download is kept aside (beside the target, as TARGET.partial) when the server
//   named a validator for it (a strong ETag, else Last-Modified); the client's next DownloadFile
//   of the same address to the same target asks only for the rest ("Range: bytes=N-" with
//   "If-Range: validator"). Only a 206 whose Content-Range starts at the kept size, with the
//   total the file's first answer announced and the kept validator, continues it; a 200 replaces
//   it with the whole file; an error status or a broken connection leaves it for the next
//   attempt; any other answer (a 206 to a request without Range included) fails the attempt and
//   discards it. The kept part is never at the target itself, and it goes when the client does.
// - Both paths go through the proxy the system settings name for the address (SystemProxyFor:
//   found once per run for each server, within a few seconds).
// - Certificates and host names are always verified: against the authorities named by SetCaFile,
//   else those of SetCaPem (by default the ones compiled in from the build setting QH_CA_FILE),
//   else the platform's trusted store.
// - Redirects are followed up to kMaxRedirects, to HTTPS only: a report or a download that
//   started on HTTPS never goes on in plain text.
class HttpClient {
 public:
  static constexpr long kMaxRedirects = 10;
  // A download that receives no byte for this long fails.
  static constexpr long kDefaultStallSeconds = 60;
  // A download slower than this many bytes a second for kDefaultLowSpeedSeconds fails: a server
  // that trickles a byte now and then would otherwise hold the installer for ever.
  static constexpr long kDefaultLowSpeedBytesPerSecond = 1024;
  static constexpr long kDefaultLowSpeedSeconds = 60;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Makes the GET handle; false if libcurl could not make one.
  bool InitLibCurl();
  // Bounds each GET of a handle made afterwards to `seconds` in all, the wait for the system's
  // proxy answer (at most half of it) and the connection included, instead of the default 30
  // seconds for the connection and 30 in all.
  void SetGetTimeoutSeconds(long seconds) { getTimeoutSeconds = seconds; }

  // GETs `url` ("http://" is put in front when it names no scheme) and returns the final HTTP
  // status (an error page's status too), 0 when no response arrived or the URL is empty, or 48
  // without InitLibCurl. `text` receives the body as well-formed UTF-8 up to its first NUL, or the
  // reason of a failure; an empty URL leaves it alone. A non-empty `mirrorPath` receives a raw
  // copy of the body.
  long Get(const std::string& url, std::string& text, const WString& mirrorPath);

  // Downloads `url` to `targetPath`, creating its folders. True when the server's whole file is
  // stored: a 200, or a 206 that continues the kept part (see the class comment), of the length
  // it announced; otherwise no file is left at the target. A non-empty `nameServers` (one name
  // server, "ADDRESS[:PORT]") resolves the address's host through that server, within 3 s; when it
  // does not answer, or a proxy is in use, the system resolves it. `receiver` (may be null) is
  // called on this thread during the transfer.
  bool DownloadFile(void* context, DownloadProgressReceiver receiver, const char* url,
                    const std::string& nameServers, const WString& targetPath);

  // True if the folder exists afterwards; missing parents are created first.
  static bool EnsureFolder(const WString& path);

  // The last DownloadFile's figures.
  const DownloadOutcome& LastDownload() const { return lastDownload; }

  // Called on the downloading thread after each block of a download's body is in the target file
  // (flushed, so that other readers see it): the file's size, and whether this attempt started
  // the file from zero rather than continuing a kept part.
  using BlockWritten = std::function<void(int64_t fileSize, bool fromZero)>;
  void SetBlockWritten(BlockWritten written) { blockWritten = std::move(written); }

  // How long a download may go without receiving a byte before it fails.
  void SetStallSeconds(long seconds) { stallSeconds = seconds; }
  // How long a download may stay under kDefaultLowSpeedBytesPerSecond before it fails.
  void SetLowSpeedSeconds(long seconds) { lowSpeedSeconds = seconds; }

  // The hooks that change trust, for test and demo builds with their own authority: transfers
  // started after the call verify servers against the CA certificates of this PEM file
  // (CURLOPT_CAINFO), or of this PEM text (CURLOPT_CAINFO_BLOB; a build with QH_CA_FILE starts
  // with that file's text), instead of the platform's default ones. The file comes first.
  // Verification is never turned off; empty text restores the next choice.
  static void SetCaFile(const std::string& path);
  static void SetCaPem(const std::string& pem);

 private:
  static size_t WriteBody(char* data, size_t size, size_t count, void* client);

  // The part of an interrupted download kept for the next attempt.
  struct KeptPart {
    std::string url;
    WString target;
    std::string validator;
    int64_t total = -1;  // the file size its first answer announced; -1: none
    int64_t size = 0;    // set when taken back
    WString Path() const { return target + u".partial"; }
  };
  // Takes a kept part of `url` for `target` back to the target (size 0: none).
  KeptPart TakeKeptPart(const std::string& url, const WString& target);
  void DropKeptPart();

  std::string bodyText;
  void* handle = nullptr;  // CURL*: Get's
  void* downloadHandle = nullptr;  // CURL*: DownloadFile's, with its connections
  std::string errorText;
  char errorBuffer[256] = {};  // CURL_ERROR_SIZE
  WString mirrorPath;
  std::mutex lock;
  long stallSeconds = kDefaultStallSeconds;
  long lowSpeedSeconds = kDefaultLowSpeedSeconds;
  long getTimeoutSeconds = 0;  // 0: the defaults
  KeptPart kept;
  DownloadOutcome lastDownload;
  BlockWritten blockWritten;
};
