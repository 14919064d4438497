#pragma once
#include "engine/install_context.h"
#include "engine/step_log.h"
#include "sys/text.h"

// What RegisterComponents registers: the product profile's values by default.
struct ComponentProfile {
  WString assocToolExe;
  WString shellMenuDll;
  WString shellMenuDll64;
  WString extraExe;
  WString extraExeArgs;
  WString registerDlls;
  WString registerDlls64;
  WString registerDllsExtra;

  static ComponentProfile FromProductProfile();
};

// Starts the association tool, the extra program and regsvr32 for each listed DLL (none of them
// waited for), then writes the document-conversion SDK's three folder values in the 32-bit view
// of HKEY_LOCAL_MACHINE. Nothing is reported.
void RegisterComponents(const InstallContext& context, const ComponentProfile& profile,
                        const StepLog& log = StepLog());

constexpr char kSdkRegistryKey[] = "SOFTWARE\\BCL Technologies\\easyConverter SDK 5";
