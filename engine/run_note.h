#pragma once
#include <vector>

#include "sys/text.h"

// The note in the user's data folder that names the run folders the next start must look at: a
// run that may be cut off, or a committed one whose clean-up is left. One path a line (a note of
// one path without a line end is read the same). Rewritten durably; gone when it names nothing.
// Changes take turns under a lock file beside it (NOTE.lock), since starts of one user with
// other runtime folders may run at once on other install folders.
std::vector<WString> ReadRunNote(const WString& noteFile);
// Adds the run folder, keeping the runs named before that still exist.
bool AddToRunNote(const WString& noteFile, const WString& runFolder);
bool RemoveFromRunNote(const WString& noteFile, const WString& runFolder);
