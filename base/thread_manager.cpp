/*
 * Maps thread identifiers to running loops behind one process-wide lock. Threads register in Init
 * and unregister in Cleanup, and posts in between are forwarded to the loop.
 */
#include "base/thread_manager.h"

#include <map>
#include <mutex>

#include "base/message_loop.h"

namespace nbase {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, MessageLoop*> loops;
};

Registry& Threads() {
  static Registry registry;
  return registry;
}

}  // namespace

bool ThreadManager::RegisterThread(int id, MessageLoop* loop) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> lock(r.mutex);
  // An identifier already taken keeps its first loop, and the result is false.
  return r.loops.emplace(id, loop).second;
}

void ThreadManager::UnregisterThread(int id) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.loops.erase(id);
}

bool ThreadManager::PostTask(int id, Closure task) {
  return PostDelayedTask(id, std::move(task), std::chrono::milliseconds(0));
}

bool ThreadManager::PostDelayedTask(int id, Closure task, std::chrono::milliseconds delay) {
  Registry& r = Threads();
  // Posting under the lock keeps the loop alive: its thread unregisters before destroying it.
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.loops.find(id);
  if (it == r.loops.end()) return false;
  // Only queues the task, so it never runs under the registry lock and may itself post through
  // this class.
  it->second->PostDelayedTask(std::move(task), delay);
  return true;
}

bool ThreadManager::PostQuit(int id) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.loops.find(id);
  if (it == r.loops.end()) return false;
  MessageLoop* loop = it->second;
  // Quitting directly would drop tasks still queued; as a task, it lets those already due run
  // first.
  loop->PostTask([loop] { loop->Quit(); });  // runs on that loop, so the loop is alive
  return true;
}

}  // namespace nbase
