#pragma once
#include "sys/text.h"

// Archive entry names are untrusted: cleaning makes them relative names that stay inside the
// install folder. Repeatedly, until nothing applies: a leading drive prefix ("x:") is dropped, a
// leading separator is dropped, and everything up to and including a parent-folder segment
// ("..") is dropped. Separators are kept as the archive has them; an empty result means the
// entry names nothing to write.
WString CleanEntryName(const WString& name);

// The one way from an entry name to a path of the system, relative to the folder the package is
// unpacked into: the name cleaned, with each separator ("/" or "\\", archives hold both) the
// system's own, so that every step that joins it to a folder names the same file the same way.
// Empty when the entry names nothing to write.
WString EntryPath(const WString& name);

// Longest entry name taken from an archive, in UTF-16 units. Longer names are refused rather than
// cut, since a cut name would write another file.
constexpr size_t kMaxEntryNameLength = 259;
