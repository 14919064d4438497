#pragma once
#include "engine/install_context.h"
#include "engine/step_log.h"

// The per-user Uninstall entry: five REG_SZ values (code page 936) under
// kUninstallKeyRoot + kProductKey in HKEY_CURRENT_USER. Results are ignored: a value that cannot
// be written is missing.
void WriteUninstallEntry(const InstallContext& context, const StepLog& log = StepLog());

// main.ini in the install folder: the time stamp and the identity texts, nine keys in two
// sections. Other keys of an existing file stay.
void WriteInstallRecord(const InstallContext& context, const StepLog& log = StepLog());
