#pragma once
#include "ui/core/geometry.h"

namespace ui {

class Box;
class Control;
class Measurer;

// Gives `control` the rectangle and, for a box, arranges its visible children inside it, depth
// first. The result depends only on the tree and the measurer.
void ArrangeControl(Control& control, const Rect& rect, Measurer& measurer);

// The children of a box inside its current rectangle less its padding:
//  - VBox/HBox: fixed sizes first, then the rest shared among "stretch" children, the remainder
//    handed out one pixel at a time from the first of them;
//  - plain box: each child on its own inside the area less its margins.
// Children that do not fit are placed all the same; painting clips them.
void ArrangeChildren(Box& box, Measurer& measurer);

}  // namespace ui
