#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/install_context.h"
#include "engine/step_log.h"
#include "sys/text.h"

// What RegisterComponents registers (the product profile's values in the program).
struct ComponentProfile {
  WString assocToolExe;
  WString shellMenuDll;
  WString shellMenuDll64;
  WString extraExe;
  WString extraExeArgs;
  WString registerDlls;
  WString registerDlls64;
  WString registerDllsExtra;
  // Registry values under HKEY_LOCAL_MACHINE (32-bit view) that tell a bundled component where
  // its folders are: each value is the install folder followed by its sub-folder. Code page 936;
  // an empty key writes none.
  std::string sdkRegistryKey;
  std::vector<std::pair<std::string, std::string>> sdkPathValues;  // name, sub-folder
};

// Starts the association tool, the extra program and regsvr32 for each listed DLL (none of them
// waited for), then writes the component's folder values in the 32-bit view of
// HKEY_LOCAL_MACHINE. Returns how many of these could not be started or written. Where the
// system has no COM servers to register, the DLL lists are skipped (and logged so).
int RegisterComponents(const InstallContext& context, const ComponentProfile& profile,
                        const StepLog& log = StepLog());
