#pragma once
#include "ui/control/label.h"

namespace ui {

// A label over a bar filled in proportion to its value.
class Progress : public Label {
 public:
  explicit Progress(const GlobalResources& resources);

  bool SetAttribute(const std::string& name, const std::string& value) override;
  void SetValue(int value);
  int Value() const { return value_; }
  // The range as painted: min >= max counts as max = min + 1.
  int Minimum() const { return min_; }
  int Maximum() const { return max_ > min_ ? max_ : min_ + 1; }
  // The filled part for the current rectangle: min >= max counts as max = min + 1, the value is
  // held within the range, the width truncated.
  Rect FilledRect() const;

 protected:
  void PaintStatusImage(PaintContext& context) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool horizontal_ = true;
  bool stretchFore_ = true;
  std::string progressColor_;
  ImageAttribute progressImage_;
};

}  // namespace ui
