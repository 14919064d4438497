#include "engine/component_registration.h"

#include "app/product_profile.h"
#include "sys/file_system.h"
#include "sys/machine_registry.h"
#include "sys/process.h"

namespace {

void Started(const StepLog& log, const WString& program, const WString& parameters, bool ok) {
  LogStep(log, "registration " + Utf16ToUtf8(program) + " " + Utf16ToUtf8(parameters) + ": " +
                   (ok ? "started" : "could not start"));
}

void RegisterDllList(const WString& installDir, const WString& list, const StepLog& log) {
  for (const WString& dll : Tokenize(list, u"|")) {
    const bool ok = RegisterDllSilently(installDir + dll);
    Started(log, u"regsvr32 /s", installDir + dll, ok);
  }
}

}  // namespace

ComponentProfile ComponentProfile::FromProductProfile() {
  return ComponentProfile{kAssocToolExe,  kShellMenuDll,  kShellMenuDll64, kExtraExe,
                          kExtraExeArgs,  kRegisterDlls,  kRegisterDlls64, kRegisterDllsExtra};
}

void RegisterComponents(const InstallContext& context, const ComponentProfile& profile,
                        const StepLog& log) {
  const WString& dir = context.installDir;
  if (!profile.assocToolExe.empty()) {
    const WString tool = dir + profile.assocToolExe;
    if (PathExists(tool)) {
      ShellOpenHidden(tool, u"relatefile");
      LogStep(log, "registration " + Utf16ToUtf8(tool) + " relatefile: started");
      const WString& menuDll = context.osBits == 32 ? profile.shellMenuDll : profile.shellMenuDll64;
      const WString parameters = FormatString(u"regdll=%s%s", dir.c_str(), menuDll.c_str());
      Started(log, tool, parameters, ShellOpenProgram(tool, parameters));
    }
  }
  if (!profile.extraExe.empty())
    Started(log, dir + profile.extraExe, profile.extraExeArgs,
            ShellOpenProgram(dir + profile.extraExe, profile.extraExeArgs));

  if (!profile.registerDlls.empty()) {
    const bool use64 = !profile.registerDlls64.empty() && context.osBits != 32;
    RegisterDllList(dir, use64 ? profile.registerDlls64 : profile.registerDlls, log);
  }
  if (!profile.registerDllsExtra.empty()) RegisterDllList(dir, profile.registerDllsExtra, log);

  const std::string folder = WideToAnsi(dir);
  const std::string common = FormatString("%sCommon\\", folder.c_str());
  const std::pair<const char*, std::string> values[] = {
      {"LoaderPath", common}, {"ProgramPath", common}, {"RtfPath", FormatString("%sRtf\\", folder.c_str())}};
  for (const auto& [name, text] : values) {
    const bool ok = WriteMachineString32(kSdkRegistryKey, name, text);
    LogStep(log, FormatString("registry HKLM\\%s %s: %s", kSdkRegistryKey, name, Outcome(ok)));
  }
}
