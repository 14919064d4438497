#pragma once
#include <vector>

#include "sys/text.h"
#include "ui/core/accessible_event.h"
#include "ui/core/geometry.h"

namespace ui {

class Control;

// What a screen reader is told about one control. The platform layer (ATK, MSAA) maps it to its
// own roles and states; nothing here knows a platform.
enum class AccessibleRole { kPushButton, kCheckBox, kLabel, kProgressBar, kText };

enum AccessibleState : unsigned {
  kAccessibleFocusable = 1u << 0,
  kAccessibleFocused = 1u << 1,
  kAccessibleChecked = 1u << 2,
  kAccessibleUnavailable = 1u << 3,  // not enabled
  kAccessibleHidden = 1u << 4,
  kAccessibleReadOnly = 1u << 5,
  kAccessibleMultiLine = 1u << 6,
};

struct AccessibleNode {
  AccessibleRole role = AccessibleRole::kLabel;
  WString name;      // the control's text, else its tooltip
  unsigned states = 0;
  Rect bounds;       // window coordinates
  int value = 0;     // progress bars: value within minimum..maximum
  int minimum = 0;
  int maximum = 0;
};

// The controls a screen reader lists: every button, check box, progress bar, text field and label
// with text whose enclosing boxes are shown, in document order. A control that is itself hidden is
// listed with kAccessibleHidden; the controls of hidden pages are not listed.
std::vector<Control*> AccessibleControls(Control* root);
// The node of one listed control; `focus` is the window's focused control or null.
AccessibleNode DescribeControl(const Control& control, const Control* focus);

}  // namespace ui
