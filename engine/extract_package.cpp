#include "engine/extract_package.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/destination_clashes.h"
#include "engine/entry_name.h"
#include "engine/package_reader.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"

namespace {

// Writes entry `index` at `destination`. What stands there (an earlier entry of the same name, a
// folder where a file goes, a read-only file) is this run's own: it is removed and the entry
// written again.
StepError WriteEntry(PackageReader& reader, int index, const WString& destination) {
  DeleteFilePath(destination);
  const StepError first = reader.Extract(index, destination);
  if (first == StepError::kNone || !PathExists(destination)) return first;
  if (!RemoveTree(destination)) return first;
  return reader.Extract(index, destination) == StepError::kNone ? StepError::kNone : first;
}

// How many threads unpack: one per core, at most kMaxThreads, never more than there is work.
constexpr unsigned kMaxThreads = 4;
constexpr std::chrono::milliseconds kRelayInterval(10);
unsigned ThreadCount(size_t work) {
  unsigned cores = std::thread::hardware_concurrency();
  unsigned threads = std::min(cores == 0 ? 1u : cores, kMaxThreads);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(work, 1)));
}

// One entry to write, and what came of it.
struct EntryPlan {
  WString archiveName;  // as the archive gives it; empty when its header could not be read
  WString name;         // EntryPath of the archive's name; empty: nothing to write
  uint64_t size = 0;
  bool folder = false;
  bool write = false;
  StepError error = StepError::kNone;
};

// Workers take entries from one list, biggest first, each with its own reader; the calling thread
// only relays the progress, so that the caller hears everything on its own thread.
class EntryWorkers {
 public:
  EntryWorkers(const WString& archivePath, const WString& staging, std::vector<EntryPlan>& plans,
               std::vector<int> order)
      : archivePath(archivePath), staging(staging), plans(plans), order(std::move(order)) {}

  // Runs `threads` workers (the first one on `reader`) and calls `entryDone` on this thread once
  // for every entry finished.
  void Run(PackageReader& reader, unsigned threads, const std::function<void()>& entryDone) {
    std::vector<std::thread> started;
    auto start = [&](std::function<void()> work) {
      {
        std::lock_guard<std::mutex> guard(lock);
        ++running;
      }
      try {
        started.emplace_back([this, work] {
          try {
            work();
          } catch (...) {  // its reader could not be made: the others take the work
          }
          Leave();
        });
        return true;
      } catch (...) {  // fewer threads: the others take the work
        Leave();
        return false;
      }
    };
    if (!start([this, &reader] { Work(reader); })) {
      Work(reader);  // no thread at all: this one does everything, the progress comes after
    }
    for (unsigned t = 1; t < threads; ++t) {
      if (!start([this] {
            PackageReader own;
            if (own.Open(archivePath) == StepError::kNone) Work(own);
          }))
        break;
    }
    // The caller hears of each entry on this thread; whatever it throws waits for the workers.
    std::exception_ptr thrown;
    size_t relayed = 0;
    for (;;) {
      size_t finished;
      bool ended;
      {
        std::unique_lock<std::mutex> guard(lock);
        // Woken when the workers end, else every few milliseconds: a wake-up per entry would
        // cost the workers more than the relaying does.
        changed.wait_for(guard, kRelayInterval, [&] { return running == 0; });
        finished = done;
        ended = running == 0;
      }
      for (; relayed < finished; ++relayed) {
        try {
          if (!thrown) entryDone();
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      if (ended) break;
    }
    for (std::thread& t : started) t.join();
    if (thrown) std::rethrow_exception(thrown);
  }

 private:
  void Work(PackageReader& reader) {
    for (;;) {
      const size_t next = taken.fetch_add(1);
      if (next >= order.size()) return;
      const int i = order[next];
      EntryPlan& plan = plans[i];
      try {
        plan.error = WriteEntry(reader, i, staging + plan.name);
      } catch (...) {
        plan.error = StepError::kUnexpected;
      }
      std::lock_guard<std::mutex> guard(lock);
      ++done;
    }
  }

  void Leave() {
    std::lock_guard<std::mutex> guard(lock);
    --running;
    changed.notify_one();
  }

  const WString& archivePath;
  const WString& staging;
  std::vector<EntryPlan>& plans;
  const std::vector<int> order;
  std::atomic<size_t> taken{0};
  std::mutex lock;
  std::condition_variable changed;
  size_t done = 0;
  int running = 0;
};

StepResult ExtractEntries(const WString& archivePath, const ExtractOptions& options) {
  const WString& staging = options.staging;
  const WString& finalFolder = options.finalFolder.empty() ? staging : options.finalFolder;
  StepResult result;
  PackageReader reader;
  if (StepError opened = reader.Open(archivePath); opened != StepError::kNone) {
    result.Fail(opened);
    return result;
  }
  const int n = reader.EntryCount();
  result.items = n;
  std::vector<EntryPlan> plans(static_cast<size_t>(n));
  int finished = 0;
  auto entryDone = [&] {
    if (options.progress) options.progress(finished, n);
    ++finished;
  };

  // The headers are read in order on this thread; what needs no writing counts as done at once.
  std::vector<int> order;
  DestinationClashes clashes;
  bool clash = false;
  for (int i = 0; i < n; ++i) {
    EntryPlan& plan = plans[i];
    PackageEntry entry;
    if (!reader.Entry(i, entry)) {
      plan.error = StepError::kEntryNotRead;
    } else if (entry.nameTooLong) {
      plan.error = StepError::kNameTooLong;
    } else {
      plan.archiveName = entry.name;
      plan.name = EntryPath(entry.name);
      plan.size = entry.size;
      plan.folder = entry.folder;
      if (!plan.name.empty() && PathTooLong(finalFolder + plan.name)) {
        plan.error = StepError::kNameTooLong;
        plan.name.clear();
      }
      if (!plan.name.empty() && clashes.Add(plan.name, plan.folder)) clash = true;
      const bool inPlace = static_cast<size_t>(i) < options.unpacked.size() && options.unpacked[i];
      plan.write = !plan.name.empty() && !inPlace &&
                   !(options.unchanged && !entry.folder &&
                     options.unchanged(plan.name, {entry.size, entry.crc, true, entry.attributes,
                                                   entry.unixMode}));
    }
    if (plan.write) order.push_back(i);
    else entryDone();
  }
  // Big entries first, so that no thread is left with a big one at the end.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return plans[a].size > plans[b].size; });
  const unsigned threads = clash ? 1 : ThreadCount(order.size());
  if (threads > 1) {
    // Parents first, each once, so that no two threads make the same folder at once.
    std::set<WString> parents;
    for (int i : order) {
      const WString& name = plans[i].name;
      const size_t cut =
          name.find_last_of(PathSeparator(), plans[i].folder ? name.size() - 2 : WString::npos);
      if (cut != WString::npos && cut > 0 && parents.insert(name.substr(0, cut)).second)
        CreateFolder(staging + name.substr(0, cut));
    }
  } else {
    std::sort(order.begin(), order.end());
  }
  EntryWorkers(archivePath, staging, plans, std::move(order)).Run(reader, threads, entryDone);

  // Failures are told in the archive's order, whichever thread met them first.
  for (int i = 0; i < n; ++i) {
    if (plans[i].error == StepError::kNone) continue;
    result.Fail(plans[i].error);
    if (options.entryFailed)
      options.entryFailed(
          plans[i].archiveName.empty() ? FormatString(u"#%d", i) : plans[i].archiveName,
          plans[i].error);
  }
  return result;
}

}  // namespace

StepResult ExtractPackage(const WString& archivePath, const ExtractOptions& options) {
  // Extraction runs on the background thread, where an escaping exception would end the process.
  try {
    return ExtractEntries(archivePath, options);
  } catch (...) {
    StepResult result;
    result.Fail(StepError::kUnexpected);
    return result;
  }
}
