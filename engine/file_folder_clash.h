#pragma once
#include <string>

#include "sys/text.h"

// A file entry where another entry needs a folder (the same place, or a place below it), names
// compared as the file system compares them: unpacking one would remove the other, whichever
// order they came in. Decided from the central directory alone, so that the verdict does not
// depend on how far the package was unpacked while it arrived. Two entries of one file are no
// clash (the later one wins, as in a ZIP updated in place), nor two of one folder. True with
// `reason` naming the two entries; false when none clash or the archive cannot be read
// (extraction then says why).
bool FileMeetsFolder(const WString& archive, std::string& reason);
