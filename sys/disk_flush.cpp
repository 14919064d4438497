#include "sys/disk_flush.h"

#include <atomic>

namespace {

std::atomic<bool> g_flushing{true};

}  // namespace

void SetDiskFlushing(bool on) { g_flushing.store(on); }

bool DiskFlushing() { return g_flushing.load(); }
