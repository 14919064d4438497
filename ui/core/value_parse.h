#pragma once
#include <string>

#include "ui/core/geometry.h"

namespace ui {

// Size markers of a length: "stretch" fills what the parent box leaves, "auto" fits the content.
constexpr int kLengthStretch = -1;
constexpr int kLengthAuto = -2;

// Leading blanks, optional sign, decimal digits; what follows is ignored. No digits gives 0.
int ParseInt(const std::string& text);

// Up to four comma-separated integers; missing trailing ones stay 0. Returns how many were read.
int ParseRect(const std::string& text, Rect& out);

// "x,y"; missing numbers are 0.
Point ParsePair(const std::string& text);

// Only the exact text "true" is true.
bool ParseBool(const std::string& text);

// "stretch", "auto" or a number; -1 and -2 are the markers. Any other negative number leaves
// `current` as it was, which is what the function then returns.
int ParseLength(const std::string& text, int current);

}  // namespace ui
