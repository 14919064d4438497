#pragma once

namespace ui {

// Keys the kit acts on; every other key arrives as kOther. Shift+Tab is a key of its own.
enum class Key {
  kOther, kEscape, kReturn, kSpace, kTab, kBackTab, kUp, kDown, kPageUp, kPageDown, kHome, kEnd
};

}  // namespace ui
