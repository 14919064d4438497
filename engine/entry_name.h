#pragma once
#include "sys/text.h"

// Archive entry names are untrusted: cleaning makes them relative names that stay inside the
// install folder. Repeatedly, until nothing applies: a leading drive prefix ("x:") is dropped, a
// leading separator is dropped, and everything up to and including a parent-folder segment
// ("..") is dropped. Separators are kept as the archive has them; an empty result means the
// entry names nothing to write.
WString CleanEntryName(const WString& name);

// Longest entry name taken from an archive, in UTF-16 units. Longer names are refused rather than
// cut, since a cut name would write another file.
constexpr size_t kMaxEntryNameLength = 259;
