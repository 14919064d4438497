#include "engine/install_log.h"

#include "net/http_client.h"
#include "sys/open_file.h"

namespace {

const char* ResultName(InstallResult result) {
  switch (result) {
    case InstallResult::kSucceeded: return "installed";
    case InstallResult::kSucceededWithWarnings: return "installed with warnings";
    case InstallResult::kCancelled: return "cancelled";
    case InstallResult::kDownloadFailed: return "download failed";
    case InstallResult::kPackageDamaged: return "package damaged";
    case InstallResult::kCannotWrite: return "cannot write";
    case InstallResult::kFolderInUse: return "another installer is installing into the folder";
    case InstallResult::kPreviousIncomplete: return "the previous version may be incomplete";
  }
  return "unknown";
}

// One line stays one line, whatever a server or a file name put into it.
std::string OneLine(std::string text) {
  // A "\r\n" becomes two spaces, so the length of the text stays the same.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// Takes no lock, so threads that still write lines must have finished before the log is destroyed.
InstallLog::~InstallLog() {
  if (file) std::fclose(file);
}

bool InstallLog::Open(const WString& path) {
  std::lock_guard<std::mutex> guard(lock);
  // A second Open ends the previous log. `file` is assigned straight after, so it is null rather
  // than dangling when the new file cannot be made.
  if (file) std::fclose(file);
  // Never through a link: the installer may run with more rights than whoever named the path.
  file = OpenRegularFileForWriting(path);
  if (!file)
    std::fprintf(stderr, "install log %s: not written (no regular file of its own can be made there)\n",
                 Utf16ToUtf8(path).c_str());
  return file != nullptr;
}

void InstallLog::Line(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  if (!file) return;
  // Stamped while the lock is held, so no other thread can slip its line in between the taking of
  // the time and the writing.
  const std::string line = LocalTimeStamp() + " " + OneLine(text) + "\n";
  // fwrite may only fill the stream's buffer; a full disk can show up first in fflush, so both
  // results count.
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
    // A full disk or a vanished volume: the installation goes on without its log.
    std::fclose(file);
    file = nullptr;
  }
}

void InstallLog::Start(const std::string& version, const WString& arguments) {
  Line("start: installer " + version + ", arguments: " + Utf16ToUtf8(arguments));
}

void InstallLog::DownloadAttempt(int attempt, const std::string& nameServers,
                                 const DownloadOutcome& outcome) {
  // Attempts are counted from 0 by the caller and from 1 in the log: attempt 0 reads "download
  // attempt 1".
  std::string text = FormatString("download attempt %d", attempt + 1);
  // Which server resolved the name to which address, or why the system's resolver did.
  if (!nameServers.empty())
    text += " (name server " + nameServers + (outcome.nameServersUsed ? ": " : " not used: ") +
            outcome.nameServerNote + ")";
  if (!outcome.proxy.empty()) text += " via proxy " + outcome.proxy;
  text += FormatString(": status %ld, %lld bytes", outcome.status,
                       static_cast<long long>(outcome.bytesReceived));
  if (outcome.resumedFrom > 0)
    text += FormatString(" after %lld kept", static_cast<long long>(outcome.resumedFrom));
  text += FormatString(", %.2f s, ", outcome.seconds);
  // Without an error text the status is the reason, so a 404 answer reads "failed: status 404".
  text += outcome.stored ? "stored" : "failed: " + (outcome.errorText.empty()
                                                        ? FormatString("status %ld", outcome.status)
                                                        : outcome.errorText);
  Line(text);
}

void InstallLog::Package(uint64_t size, const std::string& digest) {
  Line(FormatString("package: %llu bytes, ", static_cast<unsigned long long>(size)) + digest);
}

void InstallLog::Event(const std::string& node, const std::string& fatherNode, long status) {
  std::string text = "event " + node;
  if (!fatherNode.empty()) text += " (after " + fatherNode + ")";
  // Only a 2xx status counts as delivered: 204 does, while 302 or 0 does not.
  text += status >= 200 && status <= 299 ? FormatString(": delivered, status %ld", status)
                                         : FormatString(": not delivered, status %ld", status);
  Line(text);
}

void InstallLog::Finish(InstallResult result, int exitCode) {
  Line(FormatString("end: %s, exit code %d", ResultName(result), exitCode));
}

void InstallLog::Step(const std::string& text) { Line(text); }
