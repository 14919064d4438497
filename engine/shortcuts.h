#pragma once
#include "engine/install_context.h"
#include "engine/install_settings.h"
#include "engine/step_log.h"
#include "sys/text.h"

// The product's shortcuts: on the user's desktop, in a Start-menu folder of the product's name
// (program and uninstaller), and in the all-users desktop's "常用软件" folder when someone made it.
// Their icon is the program's own where links need it installed (InstallLinkIcon, under the
// product key). Returns how many links could not be written.
int CreateShortcuts(const InstallContext& context, const ProductSettings& product,
                    const StepLog& log = StepLog());

// A link at `linkPath` to `target`, starting in the target's folder (the target cut before its
// last separator), showing the icon theme's `icon` where links name one (empty: the default).
// The log line names the file the platform wrote. True when it was written.
bool CreateShellLink(const WString& target, const WString& linkPath, const WString& icon,
                     const StepLog& log = StepLog());

// The Explorer "Shell Folders" values of the current user, else the shell's known folders
// (Desktop; the Start menu itself for the programs folder). No trailing separator.
WString GetUserDesktopFolder();
WString GetUserProgramsFolder();
