#pragma once
#include <chrono>

#include "base/callback.h"

namespace nbase {

class MessageLoop;

// Well-known thread identifiers of the program.
enum ThreadId : int { kThreadUi = 0, kThreadMisc = 1 };

// Process-wide table from thread identifier to the loop running on that thread.
// - Posting to an identifier that has no registered thread does nothing and returns false.
// - Tasks posted to one identifier run on its thread in posting order (delayed ones by deadline).
// - Safe to call from any thread; a thread unregisters itself before its loop is destroyed.
class ThreadManager {
 public:
  static bool RegisterThread(int id, MessageLoop* loop);
  static void UnregisterThread(int id);

  static bool PostTask(int id, Closure task);
  static bool PostDelayedTask(int id, Closure task, std::chrono::milliseconds delay);
  // Ends that thread's loop once the tasks posted before have run (a posted quit message).
  static bool PostQuit(int id);
};

}  // namespace nbase
