// The wizard and popup layouts of the real skin, arranged by the kit: the coordinates the pages
// are designed around, read from the skin folder and from the zipped skin.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/control/box.h"
#include "ui/paint/canvas.h"
#include "ui/resource/file_reader.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// Visibility is a flag on each control, so a child of a hidden page still reports itself visible;
// the walk to the root finds the hidden ancestor. A null control gives true.
bool EffectivelyVisible(const Control* c) {
  for (; c; c = c->Parent())
    if (!c->IsVisible()) return false;
  return true;
}

// Pages reuse names: "installPage" and "closebtn" are looked up on more than one of them, so only
// a match on the shown page counts, and the last one wins if several are visible. The result is
// null without a match, and Content dereferences it, so callers must name a control of the page
// they opened.
Control* VisibleNamed(const Window& window, const std::string& name) {
  Control* found = nullptr;
  for (Control* c : window.Controls())
    if (c->Name() == name && EffectivelyVisible(c)) found = c;
  return found;
}

// Content coordinates: window coordinates less the shadow frame.
Rect Content(const Control* c) { return c->Pos().Offset(-kShadowFrame, -kShadowFrame); }

// Each test runs twice with the same expected numbers: parameter false reads the skin from its
// folder, true from the zip held in memory.
class SkinLayout : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      std::string bytes;
      ASSERT_TRUE(ReadFileBytes(test::SkinZip(), bytes));
      ASSERT_TRUE(store_.OpenArchive(bytes));
    } else {
      store_.SetRoot(test::SkinRoot());
    }
    // The globals come first because every window is built on resources_. A fatal failure here
    // makes gtest skip the test body.
    ASSERT_TRUE(test::LoadSkinGlobals(store_, resources_));
  }

  // Loads a layout, shows page `page` of "maintab" when given, and arranges it.
  std::unique_ptr<Window> Open(const std::string& file, int page = -1) {
    auto window = std::make_unique<Window>(resources_, store_);
    // EXPECT rather than ASSERT, since gtest's fatal macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(window->Load("pdf", file));
    EXPECT_EQ(window->UnknownAttributes(), 0);
    // With the default of -1 the pages keep the visibility that the layout file gives them.
    // Otherwise one child of the tab stays visible, chosen before Arrange so that the positions
    // are those of that page.
    if (page >= 0) {
      Box* tab = window->FindControl("maintab")->AsBox();
      for (size_t i = 0; i < tab->Children().size(); ++i)
        tab->Children()[i]->SetVisible(static_cast<int>(i) == page);
    }
    Size size = window->WindowSize();
    bitmap_ = Bitmap(size.width, size.height);
    auto canvas = CreateCanvas(bitmap_);
    window->Arrange(*canvas);
    return window;
  }

  ResourceStore store_;
  GlobalResources resources_;
  Bitmap bitmap_;
};

TEST_P(SkinLayout, WelcomePage) {
  auto w = Open("controls.xml");
  EXPECT_EQ(w->WindowSize(), (Size{628, 428}));
  // 219 wide and centred in the 600 of content: 190.5 is left on each side, which lands on 191 and
  // 410.
  EXPECT_EQ(Content(VisibleNamed(*w, "installPage")), (Rect{191, 283, 410, 347}));
  EXPECT_EQ(Content(VisibleNamed(*w, "closebtn")), (Rect{580, 10, 590, 20}));
  Control* box = VisibleNamed(*w, "opt_user");
  // The box is 16 high at the top of a row of 28, and the row ends at 400, the bottom of the
  // content.
  EXPECT_EQ(Content(box), (Rect{20, 372, 36, 388}));
  EXPECT_EQ(Content(box->Parent()).top, 372);
  EXPECT_EQ(Content(box->Parent()).bottom, 400);
}

TEST_P(SkinLayout, CustomInstallPage) {
  auto w = Open("controls.xml", 1);
  // The field's own rectangle is 36 high (its frame picture's source); its row is 38 high.
  EXPECT_EQ(Content(VisibleNamed(*w, "savepath")), (Rect{50, 145, 450, 181}));
  // The row's 500 is shared out as 400 for the field, a gap of 10 and 90 for the button.
  EXPECT_EQ(Content(VisibleNamed(*w, "savepath")->Parent()), (Rect{50, 145, 550, 183}));
  EXPECT_EQ(Content(VisibleNamed(*w, "btn_selpath")), (Rect{460, 145, 550, 183}));
  // Three pixels lower than the control of the same name on the welcome page, so a lookup that
  // picked the wrong page would fail here.
  EXPECT_EQ(Content(VisibleNamed(*w, "installPage")), (Rect{191, 286, 410, 350}));
}

TEST_P(SkinLayout, LicencePage) {
  auto w = Open("controls.xml", 4);
  Control* field = VisibleNamed(*w, "edt_shouquan");
  EXPECT_EQ(Content(field), (Rect{45, 45, 555, 259}));
  // The separator follows the field's row.
  Box* page = field->Parent()->Parent()->AsBox();
  Control* separator = page->ChildAt(2);
  EXPECT_EQ(Content(separator), (Rect{0, 259, 600, 260}));
}

TEST_P(SkinLayout, ProgressAndFinishPages) {
  auto w = Open("controls.xml", 2);
  EXPECT_EQ(Content(VisibleNamed(*w, "progress")), (Rect{55, 280, 545, 290}));
  EXPECT_EQ(Content(VisibleNamed(*w, "progress_msg")), (Rect{55, 300, 545, 320}));
  // A fresh window replaces the first one, so control pointers taken from page 2 must not be used
  // after this.
  w = Open("controls.xml", 3);
  EXPECT_EQ(Content(VisibleNamed(*w, "openmain")), (Rect{191, 265, 410, 329}));
  EXPECT_EQ(Content(VisibleNamed(*w, "closebtn")), (Rect{580, 10, 590, 20}));
}

TEST_P(SkinLayout, Popup) {
  auto w = Open("popwnd.xml");
  EXPECT_EQ(w->WindowSize(), (Size{388, 208}));
  EXPECT_EQ(Content(w->FindControl("msg_text")), (Rect{40, 60, 76, 96}));
  EXPECT_EQ(Content(w->FindControl("btn_ok")), (Rect{135, 135, 215, 165}));
  EXPECT_EQ(Content(w->FindControl("btn_cancel")), (Rect{230, 135, 310, 165}));
  EXPECT_EQ(Content(w->FindControl("closebtn")), (Rect{340, 10, 350, 20}));
}

TEST_P(SkinLayout, MissingLayoutFailsWithTheLoadMessage) {
  Window w(resources_, store_);
  EXPECT_FALSE(w.Load("pdf", "nosuch.xml"));
  EXPECT_EQ(w.Root(), nullptr);
  // The text is built from the two names alone, joined by a backslash whether the skin is a folder
  // or a zip.
  EXPECT_EQ(Window::LoadFailureText("pdf", "controls.xml"), "Failed to load xml file pdf\\controls.xml");
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, SkinLayout, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Folder"; });

}  // namespace
}  // namespace ui
