#pragma once
#include "sys/text.h"

// Starting other programs. Nothing here waits for the started program.

// CreateProcessW on a copy of `commandLine`, window hidden, handles inherited. `applicationName`
// and `workingFolder` are used only when not empty. True if the process started.
bool RunHiddenCommand(const WString& commandLine, const WString& applicationName,
                      const WString& workingFolder);

// ShellExecuteExW "open" with the window shown, COM initialised around the call. Always true.
bool ShellOpenProgram(const WString& program, const WString& parameters);

// ShellExecuteW "open" with the window hidden; the result is not reported.
void ShellOpenHidden(const WString& program, const WString& parameters);

// Whether this system registers COM servers at all (Linux has none to register).
bool DllRegistrationAvailable();

// Starts "regsvr32.exe /s" with the quoted DLL path, the program taken from the system folder.
// True if it started. Linux has no COM servers: nothing is started and the result is false.
bool RegisterDllSilently(const WString& dllPath);

// Starts `program` (quoted in its command line) in `workingFolder` as the ordinary desktop user
// rather than with the installer's rights. Windows: the desktop shell's token; on XP directly,
// with the installer's current folder. Linux: when running as root for a desktop user
// (SUDO_UID or PKEXEC_UID), with that user's ids, groups and environment; as is only when no
// such user is named; nothing starts when the named user cannot be resolved.
// True if the program started.
bool LaunchAsDesktopUser(const WString& program, const WString& workingFolder);
