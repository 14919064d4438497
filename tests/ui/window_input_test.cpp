// Pointer input driven from the test: hit testing, the caption rule, states, clicks, scrolling.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/control/button.h"
#include "ui/control/rich_edit.h"
#include "ui/paint/canvas.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// Content coordinates to window coordinates.
Point P(int x, int y) { return {x + kShadowFrame, y + kShadowFrame}; }

// Loads a small layout with a control of each kind the pointer rules tell apart, and logs the
// clicks that reach the root. Tests give points in content coordinates, and P adds the shadow
// frame.
class WindowInput : public testing::Test {
 protected:
  void SetUp() override {
    store_.SetRoot(test::SkinRoot());
    ASSERT_TRUE(test::LoadSkinGlobals(store_, resources_));
    window_ = std::make_unique<Window>(resources_, store_);
    // In content coordinates the first row (y 0 to 40) holds label 0-100, button 100-160, check
    // 160-220 and bar 220-280. The second starts at y 40 with "off" at 0-60 and "second" at
    // 60-120, both 30 high. The edit fills the rest from y 80. The tests' points depend on these
    // numbers.
    ASSERT_TRUE(window_->LoadFromBytes("pdf", R"(<Window size="300,200" caption="0,0,0,150">
      <VBox name="root">
        <HBox height="40">
          <Label name="label" width="100" text="title" hottextcolor="white"/>
          <Button name="button" width="60" text="OK"/>
          <CheckBox name="check" width="60" text="agree"/>
          <Progress name="bar" width="60" mouse="false"/>
        </HBox>
        <HBox height="40">
          <Button name="off" width="60" height="30" enabled="false"/>
          <Button name="hidden" width="60" height="30" visible="false"/>
          <Button name="second" width="60" height="30"/>
        </HBox>
        <RichEdit name="edit" multiline="true" vscrollbar="true" readonly="true" font="system_14"/>
      </VBox></Window>)"));
    // The sender is the control that was clicked, not the root the handler hangs on, so one
    // handler logs them all by name.
    window_->Root()->AttachEvent(EventType::kClick, [this](const EventArgs& e) {
      clicks_.push_back(e.sender->Name());
      return true;
    });
    Arrange();
  }
  // Painting also arranges the controls, so this must run before the first hit test and again
  // after a text change, before sizes or offsets are read.
  void Arrange() {
    Size s = window_->WindowSize();
    bitmap_ = Bitmap(s.width, s.height);
    auto canvas = CreateCanvas(bitmap_);
    window_->Paint(*canvas);
  }
  // An unnamed control is reported by its element name, such as "HBox", and a point that hits
  // nothing gives an empty string.
  std::string HitName(int x, int y, bool mouseOnly = true) {
    Control* c = window_->HitTest(P(x, y), mouseOnly);
    return c ? (c->Name().empty() ? c->ElementName() : c->Name()) : "";
  }
  void Click(int x, int y) {
    window_->MouseMove(P(x, y));
    window_->MouseDown(P(x, y));
    window_->MouseUp(P(x, y));
  }

  ResourceStore store_;
  GlobalResources resources_;
  std::unique_ptr<Window> window_;
  Bitmap bitmap_;
  std::vector<std::string> clicks_;
};

TEST_F(WindowInput, HitTestFindsTheTopmostVisibleControl) {
  EXPECT_EQ(HitName(10, 10), "label");
  EXPECT_EQ(HitName(110, 10), "button");
  EXPECT_EQ(HitName(230, 10), "HBox");  // "mouse" "false": its box takes the input
  EXPECT_EQ(HitName(230, 10, false), "bar");
  // With "hidden" taking no room, "second" covers x 60 to 120. Had the room been kept, it would
  // start at 120 and the next point, 130, would hit it instead of the row.
  EXPECT_EQ(HitName(70, 50), "second");  // the hidden button takes no room
  EXPECT_EQ(HitName(130, 50), "HBox");
  EXPECT_EQ(HitName(-5, 10), "Box");  // the shadow frame
  // Twenty to the left is beyond the frame, so the point is outside the window altogether.
  EXPECT_EQ(HitName(-20, 10), "");
}

// A point is caption when it lies within the top 150 of the content and the control there is not a
// button, check box or rich edit. Disabling a button does not turn it into a place to drag the
// window by.
TEST_F(WindowInput, CaptionRuleKeepsButtonsCheckBoxesAndRichEditsAsClientPoints) {
  struct Case {
    int x, y;
    bool caption;
  } cases[] = {
      {10, 10, true},    // label
      {110, 10, false},  // button
      {170, 10, false},  // check box
      {230, 10, true},   // progress bar
      {10, 50, false},   // a disabled button is still a button
      {200, 50, true},   // empty part of a box
      {100, 100, false}, // rich edit
      {100, 160, false}, // below the caption height
      {-5, 10, false},   // shadow frame
  };
  for (const Case& c : cases) EXPECT_EQ(window_->IsCaptionPoint(P(c.x, c.y)), c.caption) << c.x << "," << c.y;
}

// The steps build on each other: each expectation depends on where the pointer was left and
// whether the button is still held.
TEST_F(WindowInput, StatesFollowThePointer) {
  Control* button = window_->FindControl("button");
  Control* label = window_->FindControl("label");
  window_->MouseMove(P(10, 10));
  EXPECT_EQ(label->State(), ControlState::kHot);
  window_->MouseMove(P(110, 10));
  EXPECT_EQ(label->State(), ControlState::kNormal);
  EXPECT_EQ(button->State(), ControlState::kHot);
  window_->MouseDown(P(110, 10));
  EXPECT_EQ(button->State(), ControlState::kPushed);
  window_->MouseMove(P(10, 10));  // still held: stays pushed
  EXPECT_EQ(button->State(), ControlState::kPushed);
  window_->MouseUp(P(10, 10));  // released elsewhere: no click
  EXPECT_EQ(button->State(), ControlState::kNormal);
  // The release updates the hover at once, so the label under the pointer turns hot without
  // another move.
  EXPECT_EQ(label->State(), ControlState::kHot);
  EXPECT_TRUE(clicks_.empty());
  window_->MouseLeave();
  EXPECT_EQ(label->State(), ControlState::kNormal);
  EXPECT_EQ(window_->FindControl("off")->State(), ControlState::kDisabled);
}

TEST_F(WindowInput, ClicksReachTheRootHandlerAndCheckBoxesToggleInstead) {
  Click(110, 10);
  Click(70, 50);
  Click(10, 50);   // disabled: nothing
  Click(10, 10);   // label: nothing
  auto* check = static_cast<CheckBox*>(window_->FindControl("check"));
  int selects = 0, unselects = 0;
  // The comma expression counts the event and then returns true, which lets it go on.
  check->AttachEvent(EventType::kSelect, [&](const EventArgs&) { return ++selects, true; });
  check->AttachEvent(EventType::kUnselect, [&](const EventArgs&) { return ++unselects, true; });
  Click(170, 10);
  EXPECT_TRUE(check->IsSelected());
  Click(170, 10);
  EXPECT_FALSE(check->IsSelected());
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(unselects, 1);
  // The two clicks on the check box are missing here: it raised select and unselect instead of a
  // click.
  EXPECT_EQ(clicks_, (std::vector<std::string>{"button", "second"}));
  EXPECT_EQ(window_->FindControl("button")->State(), ControlState::kNormal);
}

// The control's own handler runs before the root's, and its return value decides whether the root
// hears of the click: true passes it on, false ends it.
TEST_F(WindowInput, HandlerReturningFalseStopsTheClickBeforeTheRoot) {
  window_->FindControl("button")->AttachEvent(EventType::kClick, [](const EventArgs&) { return false; });
  Click(110, 10);
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(WindowInput, RichEditScrollsByWheelAndThumbDrag) {
  auto* edit = static_cast<RichEdit*>(window_->FindControl("edit"));
  WString text;
  for (int i = 0; i < 40; ++i) text += u"第" + Utf8ToUtf16(std::to_string(i)) + u"行 licence text line\r\n";
  edit->SetText(text);
  Arrange();
  // Pos is already in window coordinates, so the points below are not passed through P.
  const Rect r = edit->Pos();
  // Without more text than fits there would be nothing to scroll, and the checks below would say
  // nothing.
  ASSERT_GT(edit->ContentHeight(), r.Height());
  EXPECT_EQ(edit->ScrollOffset(), 0);
  window_->MouseWheel({r.left + 20, r.top + 20}, -120);
  int oneNotch = edit->ScrollOffset();
  EXPECT_GT(oneNotch, 0);
  // Two notches up after one down would overshoot the top; the offset stops at 0.
  window_->MouseWheel({r.left + 20, r.top + 20}, 240);
  EXPECT_EQ(edit->ScrollOffset(), 0);
  // The bar is 14 wide at the right edge; dragging its thumb to the bottom scrolls to the end.
  EXPECT_EQ(edit->VerticalBar()->Pos(), (Rect{r.right - 14, r.top, r.right, r.bottom}));
  // The middle of the 14 wide bar, just below its top, where the thumb sits while the offset is 0.
  Point thumb{r.right - 7, r.top + 3};
  window_->MouseMove(thumb);
  window_->MouseDown(thumb);
  // Far below the window: the drag goes on outside the control, and the offset stops at the
  // content height less the visible height.
  window_->MouseMove({thumb.x, thumb.y + 1000});
  window_->MouseUp({thumb.x, thumb.y + 1000});
  EXPECT_EQ(edit->ScrollOffset(), edit->ContentHeight() - r.Height());
  Arrange();  // repainting keeps the offset within range
  EXPECT_EQ(edit->ScrollOffset(), edit->ContentHeight() - r.Height());
}

TEST_F(WindowInput, KeysScrollTheFocusedRichEditWhileItIsShown) {
  auto* edit = static_cast<RichEdit*>(window_->FindControl("edit"));
  WString text;
  for (int i = 0; i < 40; ++i) text += u"line " + Utf8ToUtf16(std::to_string(i)) + u"\r\n";
  edit->SetText(text);
  Arrange();
  const int end = edit->ContentHeight() - edit->Pos().Height();
  ASSERT_GT(end, 0);
  EXPECT_FALSE(window_->KeyDown(Key::kDown));  // nothing has the focus yet
  Click(10, 100);  // a press on the text gives it the focus
  EXPECT_EQ(window_->Focus(), edit);
  struct Step {
    Key key;
    int offset;  // -1: the end
  };
  ASSERT_EQ(edit->ScrollOffset(), 0);
  // Each key starts from the offset the last one left: End, back Home, one view height down, the
  // same up again. Up at the top moves nothing but still counts as handled.
  for (const Step& step : {Step{Key::kEnd, -1}, Step{Key::kHome, 0}, Step{Key::kPageDown, edit->Pos().Height()},
                           Step{Key::kPageUp, 0}, Step{Key::kUp, 0}}) {
    EXPECT_TRUE(window_->KeyDown(step.key));
    EXPECT_EQ(edit->ScrollOffset(), step.offset < 0 ? end : step.offset);
  }
  EXPECT_TRUE(window_->KeyDown(Key::kDown));
  EXPECT_GT(edit->ScrollOffset(), 0);
  EXPECT_FALSE(window_->KeyDown(Key::kOther));
  // A hidden page's text takes no keys.
  edit->SetVisible(false);
  // The offset is just below the top after the Down key, so an End key that got through to the
  // hidden text would show as a change.
  int before = edit->ScrollOffset();
  EXPECT_FALSE(window_->KeyDown(Key::kEnd));
  EXPECT_EQ(edit->ScrollOffset(), before);
}

TEST_F(WindowInput, RepaintNoticesNameTheChangedControlOrTheWholeWindow) {
  std::vector<Rect> dirty;
  // Attached after the set-up has painted, so the list holds only what the steps below cause.
  window_->SetRepaintListener([&](const Rect& r) { dirty.push_back(r); });
  Control* button = window_->FindControl("button");
  window_->MouseMove(P(110, 10));  // hover: only the button's look changes
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0], button->Pos());
  dirty.clear();
  // Still inside the button, which spans x 100 to 160.
  window_->MouseMove(P(115, 12));  // same state: nothing to paint
  EXPECT_TRUE(dirty.empty());
  // Once shown, the control takes up room and pushes "second" along, so one control's rectangle
  // would not cover the change. Only the last notice is checked, as smaller ones may come before
  // it.
  window_->FindControl("hidden")->SetVisible(true);  // arrangement changes: everything
  ASSERT_FALSE(dirty.empty());
  Size size = window_->WindowSize();
  EXPECT_EQ(dirty.back(), (Rect{0, 0, size.width, size.height}));
}

}  // namespace
}  // namespace ui
