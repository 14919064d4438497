// The keyboard on the real wizard and popup layouts: the focus order of each page, Tab and
// Shift+Tab, Enter and Space, the default buttons, and the focus ring's pixels.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/paint/canvas.h"
#include "ui/window/focus_order.h"
#include "ui/window/focus_ring.h"
#include "ui/window/window.h"

namespace ui {
namespace {

using Names = std::vector<std::string>;

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    store_.SetRoot(test::SkinRoot());
    ASSERT_TRUE(test::LoadSkinGlobals(store_, resources_));
  }

  void Open(const std::string& file) {
    window_ = std::make_unique<Window>(resources_, store_);
    ASSERT_TRUE(window_->Load("pdf", file));
    window_->Root()->AttachEvent(EventType::kClick, [this](const EventArgs& e) {
      clicks_.push_back(e.sender);
      return true;
    });
    window_->AddDefaultButton("installPage");
    window_->AddDefaultButton("openmain");
    Paint();
  }
  // What the wizard's ShowPage does.
  void ShowPage(int page) {
    Box* tab = window_->FindControl("maintab")->AsBox();
    for (size_t i = 0; i < tab->Children().size(); ++i) tab->Children()[i]->SetVisible(static_cast<int>(i) == page);
  }
  Bitmap Paint() {
    Size s = window_->WindowSize();
    Bitmap bitmap(s.width, s.height);
    auto canvas = CreateCanvas(bitmap);
    window_->Paint(*canvas);
    return bitmap;
  }
  std::string FocusName() const { return window_->Focus() ? window_->Focus()->Name() : ""; }
  Names TabThrough(Key key, size_t count) {
    Names seen;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(window_->KeyDown(key));
      seen.push_back(FocusName());
    }
    return seen;
  }

  ResourceStore store_;
  GlobalResources resources_;
  std::unique_ptr<Window> window_;
  std::vector<Control*> clicks_;
};

TEST_F(Keyboard, EveryPageHasItsFocusOrderAndTabCyclesThroughIt) {
  struct Case {
    std::string file;
    int page;
    Names order;
  } cases[] = {
      {"controls.xml", 0, {"closebtn", "installPage", "opt_user", "btn_user", "opt_custom"}},
      {"controls.xml", 1, {"opt_back", "closebtn", "btn_selpath", "installPage"}},
      {"controls.xml", 2, {}},
      {"controls.xml", 3, {"closebtn", "openmain"}},
      {"controls.xml", 4, {"opt_back", "closebtn", "edt_shouquan", "installPage"}},
      {"popwnd.xml", -1, {"closebtn", "btn_ok", "btn_cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " page " + std::to_string(c.page));
    Open(c.file);
    if (c.page >= 0) ShowPage(c.page);
    Names order;
    for (Control* control : FocusOrder(window_->Root())) order.push_back(control->Name());
    EXPECT_EQ(order, c.order);
    if (c.order.empty()) {
      EXPECT_FALSE(window_->KeyDown(Key::kTab));
      EXPECT_EQ(window_->Focus(), nullptr);
      continue;
    }
    // Forwards round once and back to the first; backwards from there.
    Names forwards = c.order;
    forwards.push_back(c.order.front());
    EXPECT_EQ(TabThrough(Key::kTab, forwards.size()), forwards);
    Names backwards(c.order.rbegin(), c.order.rend());
    EXPECT_EQ(TabThrough(Key::kBackTab, backwards.size()), backwards);
  }
}

TEST_F(Keyboard, ShiftTabFromNothingStartsAtTheLastControl) {
  Open("controls.xml");
  EXPECT_TRUE(window_->KeyDown(Key::kBackTab));
  EXPECT_EQ(FocusName(), "opt_custom");
}

TEST_F(Keyboard, SpaceTogglesTheAgreementAndEnterPressesButtonsOrTheDefault) {
  Open("controls.xml");
  auto* agree = static_cast<CheckBox*>(window_->FindControl("opt_user"));
  ASSERT_TRUE(agree->IsSelected());
  TabThrough(Key::kTab, 3);
  ASSERT_EQ(FocusName(), "opt_user");
  EXPECT_TRUE(window_->KeyDown(Key::kSpace));
  EXPECT_FALSE(agree->IsSelected());
  EXPECT_TRUE(window_->KeyDown(Key::kSpace));
  EXPECT_TRUE(agree->IsSelected());
  EXPECT_TRUE(clicks_.empty());  // a check box raises no click
  // Enter on the check box is the page's default button, as in dialogs and forms.
  EXPECT_TRUE(window_->KeyDown(Key::kReturn));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_.back()->Name(), "installPage");
  EXPECT_TRUE(IsShown(clicks_.back()));
  // Enter and Space press the focused button.
  TabThrough(Key::kTab, 2);
  ASSERT_EQ(FocusName(), "opt_custom");
  EXPECT_TRUE(window_->KeyDown(Key::kReturn));
  EXPECT_TRUE(window_->KeyDown(Key::kSpace));
  ASSERT_EQ(clicks_.size(), 3u);
  EXPECT_EQ(clicks_[1]->Name(), "opt_custom");
  EXPECT_EQ(clicks_[2]->Name(), "opt_custom");
}

TEST_F(Keyboard, TheFocusGoesWithItsPageAndEnterThenMeansTheNewPagesDefault) {
  Open("controls.xml");
  TabThrough(Key::kTab, 5);
  ASSERT_EQ(FocusName(), "opt_custom");
  ShowPage(1);
  EXPECT_EQ(window_->Focus(), nullptr);
  EXPECT_TRUE(window_->KeyDown(Key::kReturn));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0]->Name(), "installPage");
  Control* customInstall = clicks_[0];
  EXPECT_TRUE(IsShown(customInstall));
  // Back on the welcome page nothing is focused either: Enter installs from there.
  EXPECT_TRUE(window_->KeyDown(Key::kTab));
  EXPECT_EQ(FocusName(), "opt_back");
  ShowPage(0);
  EXPECT_EQ(window_->Focus(), nullptr);
  EXPECT_TRUE(window_->KeyDown(Key::kReturn));
  ASSERT_EQ(clicks_.size(), 2u);
  EXPECT_NE(clicks_[1], customInstall);
  EXPECT_TRUE(IsShown(clicks_[1]));
  // The finish page's default is "安装完成"; the progress page has none.
  ShowPage(3);
  EXPECT_TRUE(window_->KeyDown(Key::kReturn));
  EXPECT_EQ(clicks_.back()->Name(), "openmain");
  ShowPage(2);
  EXPECT_FALSE(window_->KeyDown(Key::kReturn));
  EXPECT_EQ(clicks_.size(), 3u);
}

TEST_F(Keyboard, DisabledControlsAreSkippedAndADisabledFocusIsDropped) {
  Open("controls.xml");
  Control* welcomeInstall = nullptr;
  for (Control* c : window_->Controls())
    if (c->Name() == "installPage" && IsShown(c)) welcomeInstall = c;
  ASSERT_NE(welcomeInstall, nullptr);
  welcomeInstall->SetEnabled(false);
  EXPECT_EQ(TabThrough(Key::kTab, 2), (Names{"closebtn", "opt_user"}));
  EXPECT_EQ(window_->DefaultButton(), nullptr);
  EXPECT_FALSE(window_->KeyDown(Key::kReturn));
  window_->FindControl("opt_user")->SetEnabled(false);
  EXPECT_EQ(window_->Focus(), nullptr);
  EXPECT_TRUE(clicks_.empty());
}

uint32_t Opaque(Color c) { return c | 0xFF000000u; }

TEST_F(Keyboard, TheRingShowsAfterAKeyOnlyAroundTheFocusAndGoesWithThePointer) {
  Open("controls.xml");
  const Bitmap before = Paint();
  TabThrough(Key::kTab, 2);
  ASSERT_EQ(FocusName(), "installPage");
  const FocusShape shape = FocusShapeOf(*window_->Focus(), window_->Pictures());
  const Bitmap ringed = Paint();
  const Rect ring = FocusRingBounds(shape);
  // The face itself stays as it was: its rounded rectangle less one pixel (antialiasing).
  const Rect& b = shape.bounds;
  const int r = shape.radius;
  const Rect wide{b.left + r, b.top + 1, b.right - r, b.bottom - 1}, tall{b.left + 1, b.top + r, b.right - 1, b.bottom - r};
  int changed = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      if (before.Pixel(x, y) == ringed.Pixel(x, y)) continue;
      ++changed;
      ASSERT_TRUE(ring.Contains({x, y}) && !wide.Contains({x, y}) && !tall.Contains({x, y}))
          << "changed outside the ring at " << x << "," << y;
    }
  EXPECT_GT(changed, 2 * (ring.Width() + ring.Height()));
  // Along the straight part of the left edge: two pixels of the skin's blue, then the white gap.
  const int y = (shape.bounds.top + shape.bounds.bottom) / 2;
  EXPECT_EQ(ringed.Pixel(ring.left, y), Opaque(resources_.GetColor("blue")));
  EXPECT_EQ(ringed.Pixel(ring.left + 1, y), Opaque(resources_.GetColor("blue")));
  EXPECT_EQ(ringed.Pixel(ring.left + 2, y), 0xFFFFFFFFu);
  // A press of the pointer (on an empty part of the page) hides it; the focus stays.
  window_->MouseDown({300, 200});
  window_->MouseUp({300, 200});
  EXPECT_EQ(FocusName(), "installPage");
  EXPECT_EQ(Paint().pixels, before.pixels);
  // The next key shows it again.
  EXPECT_TRUE(window_->KeyDown(Key::kTab));
  EXPECT_TRUE(window_->FocusRingShown());
}

TEST_F(Keyboard, TheRingFitsWhatTheControlShows) {
  Open("controls.xml");
  // The big button's picture has transparent margins round a pill: the ring hugs the pill.
  Control* install = nullptr;
  for (Control* c : FocusOrder(window_->Root()))
    if (c->Name() == "installPage") install = c;
  ASSERT_NE(install, nullptr);
  const Rect control = install->Pos();
  FocusShape pill = FocusShapeOf(*install, window_->Pictures());
  EXPECT_GT(pill.bounds.left, control.left);
  EXPECT_GT(pill.bounds.top, control.top);
  EXPECT_LT(pill.bounds.right, control.right);
  EXPECT_LT(pill.bounds.bottom, control.bottom);
  EXPECT_GE(pill.radius, pill.bounds.Height() / 3);
  // A text link and a check box whose picture covers only its "dest": the control's rectangle.
  for (const char* name : {"btn_user", "opt_custom", "opt_user"}) {
    Control* c = window_->FindControl(name);
    FocusShape shape = FocusShapeOf(*c, window_->Pictures());
    EXPECT_EQ(shape.bounds, c->Pos()) << name;
    EXPECT_LE(shape.radius, 3) << name;
  }
}

TEST_F(Keyboard, APointerPressFocusesAButtonWithoutARing) {
  Open("controls.xml");
  Control* custom = window_->FindControl("opt_custom");
  Point p{(custom->Pos().left + custom->Pos().right) / 2, (custom->Pos().top + custom->Pos().bottom) / 2};
  window_->MouseMove(p);
  window_->MouseDown(p);
  EXPECT_EQ(window_->Focus(), custom);
  EXPECT_FALSE(window_->FocusRingShown());
}

}  // namespace
}  // namespace ui
