#pragma once
#include <vector>

namespace ui {

class Control;

// True when the control and every box around it are visible.
bool IsShown(const Control* control);
// What Tab moves through: the shown, enabled controls under `root` that accept the focus, in
// document order (the order of the layout file).
std::vector<Control*> FocusOrder(Control* root);
// The control after `from` in `order` (before it, with `backwards`), cycling round; the first (the
// last) when `from` is not in the order. Null for an empty order.
Control* NextInFocus(const std::vector<Control*>& order, const Control* from, bool backwards);

}  // namespace ui
