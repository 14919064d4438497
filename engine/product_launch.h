#pragma once
#include "engine/step_log.h"
#include "sys/text.h"

// Starts the installed program as the desktop user (LaunchAsDesktopUser) and logs it: "started
// PROGRAM" or "could not start PROGRAM". The install run and the finish page's button both start
// it this way, so that the log shows every start. True when it was started.
bool LaunchProduct(const WString& program, const WString& workingFolder, const StepLog& log);
