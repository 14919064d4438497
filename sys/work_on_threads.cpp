#include "sys/work_on_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void WorkOnThreads(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const size_t helpers = std::min(count, static_cast<size_t>(std::max(threads, 1))) - (count > 0);
  std::vector<std::thread> started;
  started.reserve(helpers);
  try {
    for (size_t i = 0; i < helpers; ++i) started.emplace_back(take);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and the caller's do the rest.
  }
  take();
  for (std::thread& thread : started) thread.join();
}

int DiskWorkThreads() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 4, 8);
}

std::vector<std::pair<size_t, size_t>> RunsByFolder(size_t count, size_t most,
                                                    const std::function<size_t(size_t)>& folderOf) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < count; ++i) {
    if (runs.empty() || folderOf(i) != folderOf(runs.back().first) || i - runs.back().first == most)
      runs.push_back({i, i});
    runs.back().second = i + 1;
  }
  return runs;
}
