#pragma once
#include <string>
#include <vector>

#include "sys/text.h"

// The record of what a package placed in the install folder, kept there beside main.ini, so that
// the next installation can remove what the new package no longer holds. A UTF-8 text file: the
// line "qhinstall-files 1", then one name per line relative to the install folder, folders ending
// with "/", separators always "/", and "%", control characters and DEL written as "%XX" (two
// upper-case hex digits). Files the product or the person made are never in it.
extern const char16_t kInstalledFilesName[];

std::string SerialiseInstalledFiles(const std::vector<WString>& names);
// False for anything but a whole record of this format.
bool ParseInstalledFiles(const std::string& text, std::vector<WString>& names);

// The names a package places, as the record holds them: every entry's cleaned name and every
// folder on the way to it, each once, in the archive's order (a folder before what it holds).
// False when the archive's directory cannot be read.
bool PackagePlacedNames(const WString& archive, std::vector<WString>& names);

// What to remove of a previous version: the recorded names that `placed` does not hold (names
// compared as the file system compares them), as the install folder has them now. Files (and
// links) first, in the record's order; then each recorded folder that holds nothing else once
// they are gone, deepest first, with its trailing separator. Folders are never entered through
// links, and a name that is now of another kind (a folder where a file was) stays. Names use the
// system's separator, as entry paths do.
std::vector<WString> LeftoverNames(const WString& installDir, const std::vector<WString>& recorded,
                                   const std::vector<WString>& placed);
