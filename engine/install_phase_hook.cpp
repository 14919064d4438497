/*
 * Keeps one process-wide callback in an atomic pointer; while it is null, InstallPhaseReached does
 * nothing.
 */
#include "engine/install_phase_hook.h"

#include <atomic>

namespace {

std::atomic<InstallPhaseHook> g_hook{nullptr};

}  // namespace

void SetInstallPhaseHook(InstallPhaseHook hook) { g_hook.store(hook); }

void InstallPhaseReached(const char* phase) {
  if (InstallPhaseHook hook = g_hook.load()) hook(phase);
}
