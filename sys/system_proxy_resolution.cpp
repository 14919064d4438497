// SystemProxyFor: one resolution per origin and run, bounded in time. Automatic detection and
// configuration scripts can take as long as their servers let them (WPAD lookups, a script server
// that never answers); their answer is awaited on a thread of its own, so that no caller waits
// longer than it allows.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "sys/system_proxy.h"
#include "sys/system_proxy_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// One origin's answer. The thread that asks the script owns a reference, so a resolution given
// up on (or forgotten) is still there when its late answer arrives, and nobody reads it.
struct Resolution {
  std::mutex lock;
  std::condition_variable done;
  bool known = false;   // the answer is final
  std::string proxy;    // the answer, once known
  std::string manual;   // the manual settings' answer, while the script is asked
  Clock::time_point deadline;
};

std::mutex tableLock;
std::map<std::string, std::shared_ptr<Resolution>>& Table() {
  static auto* table = new std::map<std::string, std::shared_ptr<Resolution>>();
  return *table;  // never destroyed: a thread may still ask while the process ends
}

// "scheme://host:port", the key of a resolution and the address a script is asked about. A
// script that decides by path cannot be served here; browsers do not pass it one for https either.
std::string Origin(const std::string& url) {
  std::string scheme, host;
  int port = 0;
  if (!SplitUrl(url, scheme, host, port)) return std::string();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return scheme + "://" + host + ":" + std::to_string(port) + "/";
}

void AskScript(std::shared_ptr<Resolution> resolution, std::string origin) {
  std::string proxy;
  const bool answered = ScriptProxyFor(origin, proxy);
  std::lock_guard<std::mutex> guard(resolution->lock);
  if (resolution->known) return;  // given up on already
  resolution->known = true;
  resolution->proxy = answered ? proxy : resolution->manual;
  resolution->done.notify_all();
}

// A new origin's resolution, started: known at once without a script, else asked on a thread.
std::shared_ptr<Resolution> StartResolution(const std::string& origin) {
  auto resolution = std::make_shared<Resolution>();
  resolution->manual = ManualProxyFor(origin);
  resolution->deadline = Clock::now() + kProxyResolveBound;
  resolution->known = true;
  resolution->proxy = resolution->manual;
  if (ProxyScriptConfigured()) {
    try {
      resolution->known = false;
      std::thread(AskScript, resolution, origin).detach();
    } catch (const std::system_error&) {
      resolution->known = true;  // no thread to spare: the manual settings
    }
  }
  return resolution;
}

}  // namespace

std::string SystemProxyFor(const std::string& url, std::chrono::milliseconds wait) {
  const std::string origin = Origin(url);
  if (origin.empty()) return std::string();
  std::shared_ptr<Resolution> resolution;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    std::shared_ptr<Resolution>& entry = Table()[origin];
    if (!entry) entry = StartResolution(origin);
    resolution = entry;
  }
  std::unique_lock<std::mutex> guard(resolution->lock);
  const Clock::time_point until = std::min(Clock::now() + wait, resolution->deadline);
  resolution->done.wait_until(guard, until, [&] { return resolution->known; });
  if (resolution->known) return resolution->proxy;
  if (Clock::now() >= resolution->deadline) {
    // The script had its time: its answer no longer counts in this run.
    resolution->known = true;
    resolution->proxy = resolution->manual;
    resolution->done.notify_all();
  }
  return resolution->manual;
}

void ForgetSystemProxies() {
  std::lock_guard<std::mutex> guard(tableLock);
  Table().clear();
}
