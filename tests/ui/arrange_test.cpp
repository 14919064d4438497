// Arrangement rules on small fixture layouts, with fixed text metrics (7 x 16 per character).
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/rich_edit.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// Checks the rectangles that Window::Arrange gives to controls in small inline XML layouts. Load
// builds a fresh window, parses the XML and runs one arrange pass. At then looks a control up by
// name and subtracts the shadow frame, so expected numbers start at 0,0 for the content's top left
// corner. A test must load successfully before it calls At, and a change made after Load shows
// only once the test arranges again.
class Arrange : public testing::Test {
 protected:
  // Loads the layout and arranges it; rectangles are returned in content coordinates.
  bool Load(const std::string& xml) {
    window_ = std::make_unique<Window>(resources_, store_);
    // The XML declaration is put in front here, so the tests pass only the Window element.
    if (!window_->LoadFromBytes("pdf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml)) return false;
    test::FixedMeasurer measurer;
    window_->Arrange(measurer);
    return true;
  }
  Rect At(const std::string& name) const {
    // EXPECT rather than ASSERT, because ASSERT macros can't be used in a function that returns a
    // value. An unknown name fails the test and yields an empty Rect.
    Control* c = window_->FindControl(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? c->Pos().Offset(-kShadowFrame, -kShadowFrame) : Rect{};
  }

  // window_ is built from resources_ and store_. Declared last, it is destroyed before them, an
  // order to keep when members are added.
  GlobalResources resources_;
  ResourceStore store_;
  std::unique_ptr<Window> window_;
};

TEST_F(Arrange, StretchSharesHandOutTheRemainderFromTheFirst) {
  // Two stretch controls share what the fixed 100 leaves. At height 300 that is 200, so 100 each;
  // at 301 it is 201, so the first gets 101 and the second 100.
  struct Case {
    int height;
    Rect first, second;
  } cases[] = {{300, {0, 100, 50, 200}, {0, 200, 50, 300}}, {301, {0, 100, 50, 201}, {0, 201, 50, 301}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load("<Window size=\"50," + std::to_string(c.height) + "\"><VBox>"
                     "<Control name=\"fixed\" height=\"100\"/><Control name=\"a\"/><Control name=\"b\"/>"
                     "</VBox></Window>"));
    EXPECT_EQ(At("fixed"), (Rect{0, 0, 50, 100}));
    EXPECT_EQ(At("a"), c.first) << c.height;
    EXPECT_EQ(At("b"), c.second) << c.height;
  }
}

TEST_F(Arrange, MarginsChildMarginAndHiddenChildren) {
  ASSERT_TRUE(Load(
      "<Window size=\"200,200\"><VBox padding=\"5,6,7,8\" childmargin=\"4\">"
      "<Control name=\"a\" height=\"10\" margin=\"0,82\"/>"
      "<Control name=\"hidden\" height=\"50\" visible=\"false\"/>"
      "<Control name=\"b\" height=\"10\" width=\"20\" halign=\"right\" margin=\"1,2,3,4\"/>"
      "<Control name=\"c\" height=\"10\" width=\"20\" halign=\"center\"/>"
      "<Control name=\"d\"/>"
      "</VBox></Window>"));
  // "0,82": 82 below the previous edge, no right or bottom margin.
  EXPECT_EQ(At("a"), (Rect{5, 88, 193, 98}));
  // Padding leaves x from 5 to 193. The right margin 3 puts the right edge at 190, and the width
  // 20 puts the left at 170. The top is 98 + gap 4 + margin 2 = 104, so the hidden control between
  // a and b adds neither its height nor a second gap.
  EXPECT_EQ(At("b"), (Rect{170, 104, 190, 114}));
  // Centred on (5 + 193) / 2 = 99, hence 89 to 109. The top is 114 + b's bottom margin 4 + gap 4 =
  // 122.
  EXPECT_EQ(At("c"), (Rect{89, 122, 109, 132}));
  // Stretch takes what is left: 186 - (92 + 16 + 10 + 3 gaps of 4) = 56.
  EXPECT_EQ(At("d"), (Rect{5, 136, 193, 192}));
  // A hidden control is not placed: its position is still all zeros, and At shifts that by -14 on
  // every side.
  EXPECT_EQ(At("hidden"), (Rect{-14, -14, -14, -14}));
}

TEST_F(Arrange, HBoxPlacesAlongTheRowWithVerticalAlignment) {
  ASSERT_TRUE(Load(
      "<Window size=\"300,40\"><HBox>"
      "<Control name=\"a\" width=\"50\" height=\"10\" valign=\"center\" margin=\"0,0,0,4\"/>"
      "<Control name=\"fill\" height=\"stretch\" margin=\"0,5,0,5\"/>"
      "<Control name=\"b\" width=\"60\" height=\"10\" valign=\"bottom\"/>"
      "<Control name=\"c\" width=\"20\" minwidth=\"30\" maxheight=\"12\"/>"
      "</HBox></Window>"));
  // The bottom margin 4 is taken off before centring: (40 - 4 - 10) / 2 = 13.
  EXPECT_EQ(At("a"), (Rect{0, 13, 50, 23}));
  // Without a width it takes the rest of the row: 300 - 50 - 60 - 30 = 160. That sum counts c with
  // its minimum width 30, not the 20 it asks for.
  EXPECT_EQ(At("fill"), (Rect{50, 5, 210, 35}));
  EXPECT_EQ(At("b"), (Rect{210, 30, 270, 40}));
  // The height would stretch to 40 but is capped at 12, and the control stays at the top.
  EXPECT_EQ(At("c"), (Rect{270, 0, 300, 12}));
}

TEST_F(Arrange, OverrunningChildrenArePlacedAsComputed) {
  ASSERT_TRUE(Load("<Window size=\"100,50\"><VBox>"
                   "<Control name=\"a\" height=\"40\"/><Control name=\"b\" height=\"40\"/><Control name=\"s\"/>"
                   "</VBox></Window>"));
  EXPECT_EQ(At("b"), (Rect{0, 40, 100, 80}));
  // The fixed heights add up to 80 in a window of 50. The stretch share is then 0, not -30, and s
  // still starts where b ends.
  EXPECT_EQ(At("s"), (Rect{0, 80, 100, 80}));
}

TEST_F(Arrange, AutoSizesFromSourcePictureAndText) {
  ASSERT_TRUE(Load(
      "<Window size=\"400,300\"><VBox>"
      // A complete source fixes the auto dimensions, whatever the text.
      "<CheckBox name=\"check\" height=\"16\" width=\"auto\" text=\"a long label text\" "
      "normalimage=\"file='c.png' source='0,0,16,16' dest='0,0,16,16'\"/>"
      // A size given in the file stays; only the auto height comes from the source.
      "<Button name=\"browse\" width=\"90\" normalimage=\"file='bt3.png' source='0,0,94,38' corner='5,5,5,5'\"/>"
      // Without source: the picture's pixel size (a picture that cannot be read counts 0 x 0).
      "<Label name=\"icon\" bkimage=\"file='pic40x30.png' dest='0,0,36,36'\"/>"
      "<Label name=\"noicon\" bkimage=\"missing.png\"/>"
      // Text plus padding, at least the picture.
      "<Label name=\"text\" text=\"abcd\" textpadding=\"10,2,3,4\"/>"
      "<Label name=\"wide\" text=\"ab\" bkimage=\"pic40x30.png\"/>"
      "<Progress name=\"bar\"/>"
      "</VBox></Window>"));
  EXPECT_EQ(At("check").Width(), 16);
  // The text would need 17 x 7 = 119 in width, yet the 16 x 16 source decides both dimensions.
  EXPECT_EQ(At("check").Height(), 16);
  EXPECT_EQ(At("browse").Width(), 90);
  EXPECT_EQ(At("browse").Height(), 38);
  // The picture's own 40 x 30 counts, not the 36 x 36 of its dest.
  EXPECT_EQ(At("icon").Width(), 40);
  EXPECT_EQ(At("icon").Height(), 30);
  EXPECT_TRUE(At("noicon").IsEmpty());
  // Four characters of 7 make 28, plus left and right padding 10 + 3. The height is one line of 16
  // plus 2 + 4.
  EXPECT_EQ(At("text").Width(), 28 + 13);
  EXPECT_EQ(At("text").Height(), 16 + 6);
  // The text needs only 14, so the picture's 40 wins.
  EXPECT_EQ(At("wide").Width(), 40);
  // With no size, text or picture given, a Progress is 12 high.
  EXPECT_EQ(At("bar").Height(), 12);
}

TEST_F(Arrange, EstimateFollowsTextChanges) {
  ASSERT_TRUE(Load("<Window size=\"400,100\"><HBox><Label name=\"t\" text=\"ab\"/></HBox></Window>"));
  EXPECT_EQ(At("t").Width(), 14);
  static_cast<Label*>(window_->FindControl("t"))->SetText(u"abcdef");
  // SetText only marks the layout as out of date. The new width, 6 x 7 = 42, appears after the
  // next Arrange.
  EXPECT_TRUE(window_->NeedsArrange());
  test::FixedMeasurer measurer;
  window_->Arrange(measurer);
  EXPECT_EQ(At("t").Width(), 42);
}

TEST_F(Arrange, WindowIsContentPlusShadowFrame) {
  ASSERT_TRUE(Load("<Window size=\"360,180\" caption=\"0,0,0,120\"><VBox name=\"root\"/></Window>"));
  // The frame adds 14 on each side: 360 + 28 = 388 and 180 + 28 = 208.
  EXPECT_EQ(window_->WindowSize(), (Size{388, 208}));
  // Read directly instead of through At, which would take the frame offset away again.
  EXPECT_EQ(window_->FindControl("root")->Pos(), (Rect{14, 14, 374, 194}));
  // The caption keeps the numbers from the file; the frame is not added to it.
  EXPECT_EQ(window_->Caption(), (Rect{0, 0, 0, 120}));
}

}  // namespace
}  // namespace ui
