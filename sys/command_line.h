#pragma once
#include <vector>

#include "sys/text.h"

// Splits a Windows command line the way the C runtime builds argv: blanks separate arguments,
// double quotes group, 2n backslashes before a quote give n and toggle quoting, 2n+1 give n and a
// literal quote, and "" inside quotes is a literal quote. Used where the platform starts programs
// from an argument list.
std::vector<WString> SplitCommandLine(const WString& commandLine);

// The process's command line as the system passed it, program name first, when the system keeps
// one line (Windows: GetCommandLineW). False where a program gets its arguments as a list (Linux):
// use main's argv there.
bool GetRawCommandLine(WString& line);
