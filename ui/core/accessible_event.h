#pragma once

namespace ui {

// What changed for screen readers; the platform layer turns it into its own notifications.
enum class AccessibleEvent {
  kFocus,      // the keyboard focus moved (to the control, or to none)
  kState,      // checked or enabled changed
  kValue,      // a progress bar's value
  kName,       // the text
  kStructure,  // controls shown, hidden or added: the page changed
};

}  // namespace ui
