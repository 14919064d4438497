#pragma once
#include "engine/install_context.h"
#include "engine/install_settings.h"
#include "engine/step_log.h"

// The per-user Uninstall entry: five REG_SZ values (code page 936) under the product's key in
// HKEY_CURRENT_USER. A package signed by the vendor (`signedVersion` not empty) shows its signed
// version as "DisplayVersion" instead of the profile's, and records it (kSignedVersionValue) as
// the version later packages may not go below; an unsigned one removes that value, since the
// signed version is no longer what is installed. True when every value was written.
bool WriteUninstallEntry(const InstallContext& context, const ProductSettings& product,
                         const StepLog& log = StepLog(),
                         const std::string& signedVersion = std::string());

// main.ini in the install folder: the time stamp and the identity texts, nine keys in two
// sections. Other keys of an existing file stay. True when every key was written.
bool WriteInstallRecord(const InstallContext& context, const StepLog& log = StepLog());
