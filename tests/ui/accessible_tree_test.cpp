// What screen readers are given of the real wizard and popup layouts: each page's controls with
// their roles, names and states, and the notices of changes.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/progress.h"
#include "ui/paint/canvas.h"
#include "ui/window/accessible_tree.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// The part of a node that the page listings compare; states, bounds and values have tests of their
// own.
struct Expected {
  AccessibleRole role;
  std::string name;
};

bool operator==(const Expected& a, const Expected& b) { return a.role == b.role && a.name == b.name; }
// Lets a failed comparison print readable entries, with the role as its number.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << static_cast<int>(e.role) << ":" << e.name;
}

// Loads the real layouts into a window and reads back what its controls tell. Nodes describes the
// controls afresh on each call, so a node fetched earlier does not follow later changes and has to
// be fetched again. Notices of changes gather in events_ in the order they come.
class AccessibleTree : public testing::Test {
 protected:
  void SetUp() override {
    store_.SetRoot(test::SkinRoot());
    ASSERT_TRUE(test::LoadSkinGlobals(store_, resources_));
  }
  // Opening again replaces the window: control pointers taken before, those in events_ included,
  // must not be used afterwards.
  void Open(const std::string& file) {
    window_ = std::make_unique<Window>(resources_, store_);
    ASSERT_TRUE(window_->Load("pdf", file));
    // Set after Load, so that loading the layout itself leaves nothing in events_.
    window_->SetAccessibleListener([this](Control* c, AccessibleEvent e) { events_.push_back({c, e}); });
    Size s = window_->WindowSize();
    Bitmap bitmap(s.width, s.height);
    window_->Arrange(*CreateCanvas(bitmap));
  }
  void ShowPage(int page) {
    Box* tab = window_->FindControl("maintab")->AsBox();
    // Visits every page, but a page whose visibility stays the same sends no structure notice; the
    // count in the last test relies on this.
    for (size_t i = 0; i < tab->Children().size(); ++i) tab->Children()[i]->SetVisible(static_cast<int>(i) == page);
  }
  std::vector<AccessibleNode> Nodes() const {
    std::vector<AccessibleNode> nodes;
    for (Control* c : AccessibleControls(window_->Root())) nodes.push_back(DescribeControl(*c, window_->Focus()));
    return nodes;
  }
  std::vector<Expected> Listed() const {
    std::vector<Expected> out;
    for (const AccessibleNode& n : Nodes()) out.push_back({n.role, Utf16ToUtf8(n.name)});
    return out;
  }
  // Gives the first node of that name. A missing name fails the test but does not stop it, and the
  // caller goes on with an empty node.
  const AccessibleNode Node(const std::string& name) const {
    for (const AccessibleNode& n : Nodes())
      if (Utf16ToUtf8(n.name) == name) return n;
    ADD_FAILURE() << "no node " << name;
    return {};
  }

  ResourceStore store_;
  GlobalResources resources_;
  // Declared after the store and the globals it is built with, so that it is destroyed before
  // them.
  std::unique_ptr<Window> window_;
  std::vector<std::pair<Control*, AccessibleEvent>> events_;
};

constexpr auto kButton = AccessibleRole::kPushButton;
constexpr auto kLabel = AccessibleRole::kLabel;

TEST_F(AccessibleTree, EachPageListsItsControlsInLayoutOrderWithRolesAndNames) {
  struct Case {
    int page;
    std::vector<Expected> listed;
  } cases[] = {
      // The close cross has no text: its tooltip names it. Empty labels (fillers, the logo) are
      // not listed; the page's own text labels are.
      {0, {{kButton, "关闭"}, {kButton, "立即安装"}, {AccessibleRole::kCheckBox, "我已阅读并同意"},
           {kButton, "《用户使用许可协议》"}, {kButton, "自定义"}}},
      {1, {{kButton, "<返回"}, {kButton, "关闭"}, {kLabel, "自定义安装"}, {kLabel, "安装路径："},
           {kButton, "浏览"}, {kLabel, "所需空间：136.12MB 可用空间：100.00G"}, {kButton, "立即安装"}}},
      {2, {{AccessibleRole::kProgressBar, ""}, {kLabel, "正在安装，请不要关闭：1%"}}},
      {3, {{kButton, "关闭"}, {kButton, "安装完成"}}},
      {4, {{kButton, "<返回"}, {kButton, "关闭"}, {AccessibleRole::kText, ""}, {kButton, "立即安装"}}},
  };
  Open("controls.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    ShowPage(c.page);
    EXPECT_EQ(Listed(), c.listed);
  }
  Open("popwnd.xml");
  EXPECT_EQ(Listed(), (std::vector<Expected>{{kLabel, "提示"}, {kButton, "关闭"}, {kButton, "确定"}, {kButton, "取消"}}));
}

TEST_F(AccessibleTree, StatesFollowTheControls) {
  Open("controls.xml");
  AccessibleNode agree = Node("我已阅读并同意");
  // The layout has this box ticked from the start.
  EXPECT_EQ(agree.states, kAccessibleFocusable | kAccessibleChecked);
  EXPECT_EQ(agree.bounds, window_->FindControl("opt_user")->Pos());
  static_cast<CheckBox*>(window_->FindControl("opt_user"))->SetSelected(false);
  EXPECT_EQ(Node("我已阅读并同意").states, kAccessibleFocusable);
  window_->KeyDown(Key::kTab);
  // The first Tab lands on the close cross, the first control in layout order.
  EXPECT_EQ(Node("关闭").states, kAccessibleFocusable | kAccessibleFocused);
  Control* custom = window_->FindControl("opt_custom");
  custom->SetEnabled(false);
  // Disabling adds a state and takes none away: the control still counts as focusable.
  EXPECT_EQ(Node("自定义").states, kAccessibleFocusable | kAccessibleUnavailable);
  custom->SetVisible(false);  // hidden on a shown page: listed as hidden
  EXPECT_EQ(Node("自定义").states, kAccessibleFocusable | kAccessibleUnavailable | kAccessibleHidden);
  ShowPage(4);
  // The text box has no name to look it up by, so it is taken by its place in the page's list, the
  // third.
  EXPECT_EQ(Nodes()[2].states, kAccessibleFocusable | kAccessibleReadOnly | kAccessibleMultiLine);
  EXPECT_EQ(Nodes()[0].states, kAccessibleFocusable);  // the focus went with the welcome page
}

TEST_F(AccessibleTree, TheProgressBarGivesItsValueWithinItsRange) {
  Open("controls.xml");
  ShowPage(2);
  auto* bar = static_cast<Progress*>(window_->FindControl("progress"));
  // Each pair is the value set and the value told: 150 is given as 100 and -5 as 0.
  for (auto [value, shown] : {std::pair{1, 1}, {50, 50}, {150, 100}, {-5, 0}}) {
    bar->SetValue(value);
    AccessibleNode node = Nodes()[0];
    EXPECT_EQ(node.value, shown) << value;
    EXPECT_EQ(node.minimum, 0);
    EXPECT_EQ(node.maximum, 100);
  }
}

TEST_F(AccessibleTree, ChangesAreToldWithTheirControl) {
  Open("controls.xml");
  Control* agree = window_->FindControl("opt_user");
  // The bar and its message are on a page that is not shown at this point; their changes are told
  // all the same.
  Control* bar = window_->FindControl("progress");
  window_->KeyDown(Key::kTab);
  Control* close = window_->Focus();
  static_cast<CheckBox*>(agree)->SetSelected(false);
  static_cast<Progress*>(bar)->SetValue(7);
  static_cast<Label*>(window_->FindControl("progress_msg"))->SetText(u"正在安装，请不要关闭：7%");
  using E = AccessibleEvent;
  // One notice for each change, in the order the changes were made above, starting with the focus
  // moved by Tab.
  const std::vector<std::pair<Control*, AccessibleEvent>> expected = {
      {close, E::kFocus}, {agree, E::kState}, {bar, E::kValue}, {window_->FindControl("progress_msg"), E::kName}};
  EXPECT_EQ(events_, expected);
  // Leaves only the notices of the page switch for the checks below.
  events_.clear();
  ShowPage(1);  // the focused cross goes with its page
  ASSERT_FALSE(events_.empty());
  // Losing the focus is told with no control at all, and before the notices about the pages.
  EXPECT_EQ(events_[0], (std::pair<Control*, AccessibleEvent>{nullptr, E::kFocus}));
  int structure = 0;
  // The comparison adds 1 for each structure notice and 0 for others.
  for (const auto& e : events_) structure += e.second == E::kStructure;
  EXPECT_EQ(structure, 2);  // page 0 hidden, page 1 shown
}

}  // namespace
}  // namespace ui
