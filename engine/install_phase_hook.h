#pragma once

// Named moments of an installation ("downloaded", "unpacking", "swapping", "records"), for tests
// that must stop a real installer process at a known point. Nothing in the program sets a hook;
// only the test build of the installer does (tests/gui/installer_test_hooks.cpp).
using InstallPhaseHook = void (*)(const char* phase);
void SetInstallPhaseHook(InstallPhaseHook hook);
void InstallPhaseReached(const char* phase);
