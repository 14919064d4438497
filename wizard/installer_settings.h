#pragma once
#include <string>

#include "engine/install_settings.h"

// The build's install settings: the product profile's names and components, the package and its
// pin, and the per-user note of a run in progress.
InstallSettings InstallerSettings();

// The package the installer fetches: the build's unless a test program has named another one
// before the program starts (from a static initialiser; nothing else runs yet).
void SetInstallPackageUrl(const std::string& url);
