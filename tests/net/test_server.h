#pragma once
#include <string>
#include <utility>
#include <vector>

#include "sys/text.h"

// The test HTTPS server started by the net_server ctest fixture, as seen from this process.
// Certificate checks stay on: the server's test CA is trusted through HttpClient::SetCaFile.
namespace test_server {

enum class Listener { kHttps, kWrongHost, kUntrusted, kHttp, kRefused, kProxy, kNoCipher };

// "https://localhost:PORT" + path (http:// for kHttp).
std::string Url(const std::string& path, Listener listener = Listener::kHttps);
// "localhost:PORT" of a listener.
std::string HostAndPort(Listener listener);
// "https://pkg.qh.test:PORT" + path: the HTTPS listener under a name that only the test server's
// name server knows (the certificate names it too).
std::string TestHostUrl(const std::string& path);
// "127.0.0.1:PORT" of the test server's name server, or of a UDP port that never answers.
std::string NameServer(bool silent = false);
// The queries the name server has had, "NAME TYPE" each, in order.
std::vector<std::string> NameServerQueries();
// The test CA's certificate file.
std::string CaFile();
// A scratch folder for this test case, emptied first, with a trailing separator.
WString ScratchFolder();
// A file's whole content; `exists` tells whether it could be opened.
std::string ReadFile(const WString& path, bool* exists = nullptr);
// The fixed byte pattern the server serves under /file/N.
std::string Pattern(size_t size);

// Where the server finds the files it serves as /package/NAME.
WString PackagesFolder();
// How many requests the server has had for `target` (path and query).
int Hits(const std::string& target);
// Body bytes the server has sent for `target` in all its requests.
long long Sent(const std::string& target);
// The "RANGE IF-RANGE" headers of each request for `target` ("-" for one not sent).
std::vector<std::string> RangeHeaders(const std::string& target);
// The connection that carried each request for `target`, in order: a number the server gives each
// connection it accepts.
std::vector<std::string> Connections(const std::string& target);
// A value no earlier call in this run or an earlier run returned, for fresh server counters.
std::string UniqueTag();
// The targets the test server's proxy has tunnelled to, in order.
std::vector<std::string> ProxiedTargets();

// Key and value pairs of a flat JSON object of strings, in their order; empty on a syntax error.
using Pairs = std::vector<std::pair<std::string, std::string>>;
Pairs ParseFlatJson(const std::string& json);
std::string PercentDecode(const std::string& text);
// Every statistics report recorded under `prefix`, decoded into its pairs, in the order received.
std::vector<Pairs> RecordedReports(const std::string& prefix);

}  // namespace test_server
