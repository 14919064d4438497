/*
 * Turns a control tree into the flat list and the descriptions a screen reader gets.
 * AccessibleControls walks the tree and keeps the controls RoleOf gives a role; DescribeControl
 * then reads one control's present state into a node. Neither keeps anything between calls.
 */
#include "ui/window/accessible_tree.h"

#include <algorithm>

#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/progress.h"
#include "ui/control/rich_edit.h"

namespace ui {
namespace {

// The role of a control a screen reader lists, or false for the others (boxes, empty labels).
bool RoleOf(const Control& c, AccessibleRole& role) {
  // A dynamic_cast also matches derived classes, so the order decides: a control that fits several
  // tests takes the first role. Label is last, so its empty-text rule cannot drop a control
  // matched earlier.
  if (dynamic_cast<const CheckBox*>(&c)) role = AccessibleRole::kCheckBox;
  else if (dynamic_cast<const Button*>(&c)) role = AccessibleRole::kPushButton;
  else if (dynamic_cast<const Progress*>(&c)) role = AccessibleRole::kProgressBar;
  else if (dynamic_cast<const RichEdit*>(&c)) role = AccessibleRole::kText;
  else if (auto* label = dynamic_cast<const Label*>(&c)) {
    if (label->Text().empty()) return false;  // fillers, icons and frames
    role = AccessibleRole::kLabel;
  } else {
    return false;
  }
  return true;
}

void Collect(Control* c, std::vector<Control*>& out) {
  AccessibleRole role;
  // Added before the visibility test below, so a hidden control is still listed while the children
  // of a hidden box are not.
  if (RoleOf(*c, role)) out.push_back(c);
  Box* box = c->AsBox();
  if (!box || !c->IsVisible()) return;
  for (const auto& child : box->Children()) Collect(child.get(), out);
}

}  // namespace

std::vector<Control*> AccessibleControls(Control* root) {
  std::vector<Control*> out;
  if (root) Collect(root, out);
  return out;
}

AccessibleNode DescribeControl(const Control& c, const Control* focus) {
  AccessibleNode node;
  RoleOf(c, node.role);
  if (auto* label = dynamic_cast<const Label*>(&c)) node.name = label->Text();
  else if (auto* edit = dynamic_cast<const RichEdit*>(&c)) node.name = edit->Text();
  // Covers an empty text field as well as controls that have no text at all.
  if (node.name.empty()) node.name = c.ToolTipText();
  node.bounds = c.Pos();
  if (c.AcceptsFocus()) node.states |= kAccessibleFocusable;
  if (&c == focus) node.states |= kAccessibleFocused;
  if (!c.IsEnabled()) node.states |= kAccessibleUnavailable;
  if (!c.IsVisible()) node.states |= kAccessibleHidden;
  if (auto* box = dynamic_cast<const CheckBox*>(&c); box && box->IsSelected()) node.states |= kAccessibleChecked;
  if (auto* edit = dynamic_cast<const RichEdit*>(&c)) {
    if (edit->IsReadOnly()) node.states |= kAccessibleReadOnly;
    if (edit->IsMultiLine()) node.states |= kAccessibleMultiLine;
  }
  if (auto* bar = dynamic_cast<const Progress*>(&c)) {
    node.minimum = bar->Minimum();
    node.maximum = bar->Maximum();
    // Keeps the value in range: 150 on a bar of 0 to 100 is reported as 100. std::clamp needs
    // minimum to be no greater than maximum.
    node.value = std::clamp(bar->Value(), node.minimum, node.maximum);
  }
  return node;
}

}  // namespace ui
