#pragma once
#include <memory>
#include <vector>

#include "ui/control/control.h"

namespace ui {

// A control holding children. A plain box places each child on its own; VBox and HBox stack them.
class Box : public Control {
 public:
  enum class Kind { kPlain, kVertical, kHorizontal };

  Box(const GlobalResources& resources, Kind kind);

  bool SetAttribute(const std::string& name, const std::string& value) override;
  Box* AsBox() override { return this; }

  Kind LayoutKind() const { return kind_; }
  const Rect& Padding() const { return padding_; }
  void SetPadding(const Rect& padding);
  int ChildMargin() const { return childMargin_; }

  // Appends a child after the existing ones; the box owns it.
  Control* Add(std::unique_ptr<Control> child);
  // Places a child before the one at `index` (after the last when past it); the box owns it.
  Control* Insert(size_t index, std::unique_ptr<Control> child);
  const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }
  Control* ChildAt(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

 protected:
  void PaintChildren(PaintContext& context) override;
  bool EstimateFromChildren(Size available, Measurer& measurer, Size& size) override;

 private:
  Kind kind_;
  Rect padding_;
  int childMargin_ = 0;
  std::vector<std::unique_ptr<Control>> children_;
};

}  // namespace ui
