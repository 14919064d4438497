#pragma once

namespace ui {

// Keys the kit acts on; every other key arrives as kOther.
enum class Key { kOther, kEscape, kReturn, kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

}  // namespace ui
