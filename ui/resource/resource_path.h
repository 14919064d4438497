#pragma once
#include <string>

namespace ui {

// Folder path with a trailing backslash, unless it is empty or already ends in "\\" or "/".
std::string WithTrailingBackslash(const std::string& folder);

// Archive form of a path: backslashes become slashes, doubled slashes collapse, and at the start
// of each component a further slash or "./" is dropped and "../" is dropped together with the
// component before it ("themes\\default\\pdf\\..\\public\\x.png" -> "themes/default/public/x.png").
std::string NormaliseResourcePath(const std::string& path);

// A-Z to a-z; other bytes (UTF-8 included) unchanged.
std::string LowerAsciiBytes(std::string text);

}  // namespace ui
