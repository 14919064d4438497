/*
 * Lists the controls the focus can reach by a parent-first walk of the tree, and steps through
 * that list in a circle.
 */
#include "ui/window/focus_order.h"

#include <algorithm>

#include "ui/control/box.h"

namespace ui {
namespace {

void CollectFocusable(Control* c, std::vector<Control*>& out) {
  // Leaves before the children are visited, so a hidden or disabled box takes everything inside it
  // out of the order.
  if (!c->IsVisible() || !c->IsEnabled()) return;
  if (c->AcceptsFocus()) out.push_back(c);
  if (Box* box = c->AsBox())
    for (const auto& child : box->Children()) CollectFocusable(child.get(), out);
}

}  // namespace

bool IsShown(const Control* control) {
  for (const Control* c = control; c; c = c->Parent())
    if (!c->IsVisible()) return false;
  return control != nullptr;
}

std::vector<Control*> FocusOrder(Control* root) {
  std::vector<Control*> order;
  if (root) CollectFocusable(root, order);
  return order;
}

Control* NextInFocus(const std::vector<Control*>& order, const Control* from, bool backwards) {
  if (order.empty()) return nullptr;
  auto it = std::find(order.begin(), order.end(), from);
  const size_t n = order.size();
  if (it == order.end()) return backwards ? order.back() : order.front();
  size_t index = static_cast<size_t>(it - order.begin());
  // Adding n before subtracting 1 keeps the unsigned index from wrapping: with three controls,
  // backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards from 2 gives 0.
  return order[backwards ? (index + n - 1) % n : (index + 1) % n];
}

}  // namespace ui
