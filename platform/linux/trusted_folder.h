#pragma once
#include <string>

// The real path (no links, no "." or "..") of the folder `path` when no other user can change what
// it names: every folder on it, from "/" down, is owned by the effective user or by root, and
// others (group or world) cannot write to it unless it is sticky. Empty otherwise, or when it does
// not exist.
std::string TrustedFolder(const std::string& path);

// Where temporary folders are made: $TMPDIR (its real path) when it is absolute and trusted as
// above, else /tmp. No trailing separator.
std::string TemporaryRoot();
