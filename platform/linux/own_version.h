#pragma once
#include <string>

// The executable's own file version on Linux. The build places a version record in the ELF
// section ".qh_version" of the executable (own_version_record.cpp); the probe reads it back from
// the file on disk, as Windows reads a version resource.
namespace own_version {

// Version text of the ELF file at `path`, or empty text when it has no record.
std::string ReadFromElf(const std::string& path);

}  // namespace own_version
