#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "net/http_client.h"
#include "sys/open_file.h"

namespace test_server {
namespace {

// An unset variable reads as empty text; building a std::string from the null pointer would be
// undefined.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The file holds name and value words separated by white space. It is read at the first call and
// kept for the whole process, so the server must have written it by then. A missing file gives an
// empty map, which SetUp reports.
const std::map<std::string, std::string>& State() {
  static const std::map<std::string, std::string> state = [] {
    std::map<std::string, std::string> values;
    std::ifstream in(Env("QH_TEST_SERVER") + "/state");
    std::string name, value;
    while (in >> name >> value) values[name] = value;
    return values;
  }();
  return state;
}

const char* PortName(Listener listener) {
  switch (listener) {
    case Listener::kHttps: return "port_https";
    case Listener::kWrongHost: return "port_wronghost";
    case Listener::kUntrusted: return "port_untrusted";
    case Listener::kHttp: return "port_http";
    case Listener::kRefused: return "port_refused";
    case Listener::kProxy: return "port_proxy";
    case Listener::kNoCipher: return "port_nocipher";
  }
  return "";
}

// Trusts the test CA for the whole run and checks that the server is there.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A fatal failure returns from SetUp at once, so the CA file is not set when there is no
    // server state.
    ASSERT_FALSE(State().empty()) << "no test server state under QH_TEST_SERVER="
                                  << Env("QH_TEST_SERVER");
    HttpClient::SetCaFile(CaFile());
  }
};

// Static initialisation registers the environment before RUN_ALL_TESTS starts. GoogleTest owns the
// object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

// A listener missing from the state gives "localhost:0", so the test fails at connecting and not
// on a bad map access.
std::string HostAndPort(Listener listener) {
  auto found = State().find(PortName(listener));
  return "localhost:" + (found == State().end() ? std::string("0") : found->second);
}

std::string Url(const std::string& path, Listener listener) {
  return (listener == Listener::kHttp ? "http://" : "https://") + HostAndPort(listener) + path;
}

std::string TestHostUrl(const std::string& path) {
  auto found = State().find("port_https");
  return "https://pkg.qh.test:" + (found == State().end() ? std::string("0") : found->second) + path;
}

std::string NameServer(bool silent) {
  auto found = State().find(silent ? "port_dns_silent" : "port_dns");
  return "127.0.0.1:" + (found == State().end() ? std::string("0") : found->second);
}

std::string CaFile() { return Env("QH_TEST_SERVER") + "/ca.pem"; }

// Works only while a test is running, because current_test_info() is null otherwise.
WString ScratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in their names, which would create nested folders:
  // "Tmpdir/Suite.Case/One" becomes "Tmpdir_Suite.Case_One".
  for (char& c : name)
    if (c == '/') c = '_';
  std::filesystem::path folder = std::filesystem::u8path(Env("QH_TEST_SCRATCH")) / name;
  std::error_code ignored;
  // Files left by an earlier run must go before the folder is made again. Errors are not reported
  // here; they show when the test uses the folder.
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  return Utf8ToUtf16(folder.u8string()) + u"/";
}

std::string ReadFile(const WString& path, bool* exists) {
  // Binary mode keeps line ends untranslated. A missing file and an empty one both return empty
  // text, and only `exists` tells them apart.
  std::FILE* file = OpenFile(path, "rb");
  if (exists) *exists = file != nullptr;
  if (!file) return std::string();
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  std::fclose(file);
  return content;
}

WString PackagesFolder() { return Utf8ToUtf16(Env("QH_TEST_SERVER")) + u"/packages/"; }

// A GET of the server's own bookkeeping; empty text when it has nothing.
std::string Ask(const std::string& path) {
  HttpClient client;
  std::string text;
  // Every failure becomes empty text, which the callers turn into -1 or an empty list.
  if (!client.InitLibCurl() || client.Get(Url(path), text, WString()) != 200) return std::string();
  return text;
}

// A target as a query value: its own "&" and "?" must not end the value.
std::string Escape(const std::string& target) {
  std::string out;
  // "/file/5?a=b" becomes "/file/5%3Fa%3Db". Other characters, "%" included, pass unchanged.
  for (char c : target) {
    if (c == '&') out += "%26";
    else if (c == '?') out += "%3F";
    else if (c == '=') out += "%3D";
    else out += c;
  }
  return out;
}

int Hits(const std::string& target) {
  std::string count = Ask("/hits?target=" + Escape(target));
  // -1 keeps a failed query distinct from a true count of 0, so a test expecting no requests
  // cannot pass by accident.
  return count.empty() ? -1 : std::stoi(count);
}

long long Sent(const std::string& target) {
  std::string count = Ask("/sent?target=" + Escape(target));
  return count.empty() ? -1 : std::stoll(count);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end of the text adds no empty last line, and empty text gives an empty list.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RangeHeaders(const std::string& target) {
  return Lines(Ask("/ranges?target=" + Escape(target)));
}

std::vector<std::string> Connections(const std::string& target) {
  return Lines(Ask("/connections?target=" + Escape(target)));
}

std::vector<std::string> ProxiedTargets() { return Lines(Ask("/proxied")); }

std::vector<std::string> NameServerQueries() { return Lines(Ask("/dns-queries")); }

// The clock separates one run from another; the counter separates calls that fall on the same
// clock tick.
std::string UniqueTag() {
  static int counter = 0;
  return std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(++counter);
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present, so a "%4" at the end is copied as it stands. "%22" becomes a
    // quote, and the index skips its two digits.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}
Pairs ParseFlatJson(const std::string& json) {
  Pairs pairs;
  size_t i = 0;
  // Consumes a character even when it does not match; that is harmless because callers give up at
  // the first false.
  auto expect = [&](char c) { return i < json.size() && json[i++] == c; };
  auto string = [&](std::string& out) {
    if (!expect('"')) return false;
    while (i < json.size() && json[i] != '"') {
      char c = json[i++];
      if (c == '\\' && i < json.size()) {
        char e = json[i++];
        if (e == 'u') {
          out += static_cast<char>(std::stoi(json.substr(i, 4), nullptr, 16));
          i += 4;
        } else {
          // Taking the next character as it is undoes \" and \\.
          out += e;
        }
      } else {
        out += c;
      }
    }
    return expect('"');
  };
  if (!expect('{')) return {};
  // The body runs before any comma is looked for, so "{}" counts as a syntax error. The loop
  // condition itself steps over the comma.
  do {
    std::string key, value;
    if (!string(key) || !expect(':') || !string(value)) return {};
    pairs.emplace_back(key, value);
  } while (i < json.size() && json[i] == ',' && ++i);
  // Text after the closing brace makes the whole object invalid.
  if (!expect('}') || i != json.size()) return {};
  return pairs;
}

// Lines for other paths are skipped, but a report with broken JSON still adds an empty entry, so
// the size of the result matches the number of reports.
std::vector<Pairs> RecordedReports(const std::string& prefix) {
  std::vector<Pairs> reports;
  const std::string text = Ask("/recorded-all" + prefix);
  const std::string start = prefix + "/api/count/flow?data=";
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    // Without this, a last line lacking a newline would make `end + 1` wrap to 0 and the loop
    // would start over forever.
    if (end == std::string::npos) end = text.size();
    std::string target = text.substr(line, end - line);
    if (target.compare(0, start.size(), start) == 0)
      reports.push_back(ParseFlatJson(PercentDecode(target.substr(start.size()))));
    line = end + 1;
  }
  return reports;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Bytes count from 0 to 250 and restart at every 1 MiB: byte 1048575 is 148 and byte 1048576 is
  // 0. As 251 does not divide 65536, data displaced by such a block does not match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i % (1 << 20)) % 251);
  return bytes;
}

}  // namespace test_server
