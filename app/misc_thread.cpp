/*
 * Keeps the background loop registered for posting from before it runs until it has ended.
 */
#include "app/misc_thread.h"

#include "base/thread_manager.h"

void MiscThread::Init() { nbase::ThreadManager::RegisterThread(nbase::kThreadMisc, loop()); }

void MiscThread::Cleanup() { nbase::ThreadManager::UnregisterThread(nbase::kThreadMisc); }
