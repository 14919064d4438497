#pragma once
#include <string>

namespace ui {

// Whole content of a file named by a UTF-8 path ("\\" accepted as a separator everywhere); a
// relative path is taken from the current folder. False when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);

// Writes the bytes to the file, replacing it. False on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace ui
