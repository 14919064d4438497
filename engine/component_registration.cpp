#include "engine/component_registration.h"

#include "sys/file_system.h"
#include "sys/machine_registry.h"
#include "sys/process.h"

namespace {

// Logs one started program; returns 1 when it could not start, for the count of failures.
int Started(const StepLog& log, const WString& program, const WString& parameters, bool ok) {
  LogStep(log, "registration " + Utf16ToUtf8(program) + " " + Utf16ToUtf8(parameters) + ": " +
                   (ok ? "started" : "could not start"));
  return ok ? 0 : 1;
}

// Names in the list are separated by "|" and joined directly to installDir, which must therefore
// end in a separator. A skipped DLL does not count as a failure.
int RegisterDllList(const WString& installDir, const WString& list, const StepLog& log) {
  int failed = 0;
  for (const WString& dll : Tokenize(list, u"|")) {
    if (!DllRegistrationAvailable()) {
      LogStep(log, "registration of " + Utf16ToUtf8(installDir + dll) + ": not needed on this system");
      continue;
    }
    failed += Started(log, u"regsvr32 /s", installDir + dll, RegisterDllSilently(installDir + dll));
  }
  return failed;
}

}  // namespace

int RegisterComponents(const InstallContext& context, const ComponentProfile& profile,
                       const StepLog& log) {
  const WString& dir = context.installDir;
  int failed = 0;
  if (!profile.assocToolExe.empty()) {
    const WString tool = dir + profile.assocToolExe;
    if (PathExists(tool)) {
      ShellOpenHidden(tool, u"relatefile");
      LogStep(log, "registration " + Utf16ToUtf8(tool) + " relatefile: started");
      const WString& menuDll = context.osBits == 32 ? profile.shellMenuDll : profile.shellMenuDll64;
      const WString parameters = FormatString(u"regdll=%s%s", dir.c_str(), menuDll.c_str());
      failed += Started(log, tool, parameters, ShellOpenProgram(tool, parameters));
    }
  }
  if (!profile.extraExe.empty())
    failed += Started(log, dir + profile.extraExe, profile.extraExeArgs,
                      ShellOpenProgram(dir + profile.extraExe, profile.extraExeArgs));

  if (!profile.registerDlls.empty()) {
    const bool use64 = !profile.registerDlls64.empty() && context.osBits != 32;
    failed += RegisterDllList(dir, use64 ? profile.registerDlls64 : profile.registerDlls, log);
  }
  if (!profile.registerDllsExtra.empty())
    failed += RegisterDllList(dir, profile.registerDllsExtra, log);

  if (profile.sdkRegistryKey.empty()) return failed;
  const std::string folder = WideToAnsi(dir);
  const char* key = profile.sdkRegistryKey.c_str();
  for (const auto& [name, subFolder] : profile.sdkPathValues) {
    const bool ok = WriteMachineString32(key, name, folder + subFolder);
    LogStep(log, FormatString("registry HKLM\\%s %s: %s", key, name.c_str(), Outcome(ok)));
    if (!ok) ++failed;
  }
  return failed;
}
