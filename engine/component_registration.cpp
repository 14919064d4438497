#include "engine/component_registration.h"

#include "app/product_profile.h"
#include "sys/file_system.h"
#include "sys/machine_registry.h"
#include "sys/process.h"

namespace {

void RegisterDllList(const WString& installDir, const WString& list) {
  for (const WString& dll : Tokenize(list, u"|")) RegisterDllSilently(installDir + dll);
}

}  // namespace

ComponentProfile ComponentProfile::FromProductProfile() {
  return ComponentProfile{kAssocToolExe,  kShellMenuDll,  kShellMenuDll64, kExtraExe,
                          kExtraExeArgs,  kRegisterDlls,  kRegisterDlls64, kRegisterDllsExtra};
}

void RegisterComponents(const InstallContext& context, const ComponentProfile& profile) {
  const WString& dir = context.installDir;
  if (!profile.assocToolExe.empty()) {
    const WString tool = dir + profile.assocToolExe;
    if (PathExists(tool)) {
      ShellOpenHidden(tool, u"relatefile");
      const WString& menuDll = context.osBits == 32 ? profile.shellMenuDll : profile.shellMenuDll64;
      ShellOpenProgram(tool, FormatString(u"regdll=%s%s", dir.c_str(), menuDll.c_str()));
    }
  }
  if (!profile.extraExe.empty()) ShellOpenProgram(dir + profile.extraExe, profile.extraExeArgs);

  if (!profile.registerDlls.empty()) {
    const bool use64 = !profile.registerDlls64.empty() && context.osBits != 32;
    RegisterDllList(dir, use64 ? profile.registerDlls64 : profile.registerDlls);
  }
  if (!profile.registerDllsExtra.empty()) RegisterDllList(dir, profile.registerDllsExtra);

  const std::string folder = WideToAnsi(dir);
  const std::string common = FormatString("%sCommon\\", folder.c_str());
  WriteMachineString32(kSdkRegistryKey, "LoaderPath", common);
  WriteMachineString32(kSdkRegistryKey, "ProgramPath", common);
  WriteMachineString32(kSdkRegistryKey, "RtfPath", FormatString("%sRtf\\", folder.c_str()));
}
