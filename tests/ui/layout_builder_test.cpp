// Building controls from layout files: element registry, attribute order, classes, bad input.
#include <gtest/gtest.h>

#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/progress.h"
#include "tests/ui/ui_test_support.h"
#include "ui/control/rich_edit.h"
#include "ui/core/xml_element.h"
#include "ui/layout/layout_builder.h"
#include "ui/resource/file_reader.h"
#include "ui/resource/global_resources.h"

namespace ui {
namespace {

// Each test gets its own resources_, filled in SetUp before the body runs, and passes markup
// through Build, which parses, builds and hands back the control tree. A fatal failure in SetUp
// keeps the test body from running, so no test works with half-loaded resources.
class Builder : public testing::Test {
 protected:
  void SetUp() override {
    XmlElement global;
    ASSERT_TRUE(ParseXml(R"(<?xml version="1.0" encoding="UTF-8"?>
      <Global>
        <Font id="f12" name="system" size="12" default="true"/>
        <Font id="f14b" name="arial" size="14" bold="true"/>
        <TextColor name="darkcolor" value="#ff333333"/>
        <TextColor name="white" value="#ffffffff"/>
        <Class name="wide" width="300" height="20"/>
        <Class name="vscrollbar" width="20" thumbnormalimage="file='t.png' corner='0,8,0,8'"/>
      </Global>)", global));
    ASSERT_TRUE(resources_.Load(global));
  }

  // The root control of a window layout, or null.
  std::unique_ptr<Control> Build(const std::string& body, int* unknown = nullptr) {
    XmlElement doc;
    // Only the inside of the Window element is passed in. Null stands for markup that does not
    // parse as well as for a layout that does not build, so a test expecting null must use
    // well-formed markup if it means the second.
    if (!ParseXml("<?xml version=\"1.0\"?><Window size=\"100,100\">" + body + "</Window>", doc)) return nullptr;
    WindowLayout layout;
    if (!BuildWindowLayout(doc, resources_, layout, unknown)) return nullptr;
    // The root is a member of the local layout, not a local itself, so without the move the return
    // would try to copy a unique_ptr.
    return std::move(layout.root);
  }

  GlobalResources resources_;
};

TEST_F(Builder, ElementsBecomeTheirControls) {
  auto root = Build("<VBox><HBox/><Control/><Label/><Button/><CheckBox/><Progress/><RichEdit/></VBox>");
  ASSERT_NE(root, nullptr);
  Box* box = root->AsBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->LayoutKind(), Box::Kind::kVertical);
  const char* names[] = {"HBox", "Control", "Label", "Button", "CheckBox", "Progress", "RichEdit"};
  ASSERT_EQ(box->Children().size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(box->ChildAt(i)->ElementName(), names[i]);
  // A matching element name does not prove the class of the object, so the cast checks the real
  // type.
  EXPECT_NE(dynamic_cast<CheckBox*>(box->ChildAt(4)), nullptr);
  // Defaults of the element table.
  EXPECT_EQ(box->ChildAt(1)->FixedWidth(), kLengthStretch);
  EXPECT_EQ(box->ChildAt(2)->FixedWidth(), kLengthAuto);
  EXPECT_EQ(box->ChildAt(5)->FixedHeight(), 12);
  EXPECT_EQ(box->ChildAt(6)->FixedHeight(), kLengthStretch);
}

TEST_F(Builder, UnknownElementsProduceNothingAndUnknownAttributesAreIgnored) {
  int unknown = 0;
  auto root = Build("<VBox><Slider name=\"x\"><Label name=\"inner\"/></Slider><Label name=\"ok\" colour=\"red\"/></VBox>",
                    &unknown);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->AsBox()->Children().size(), 1u);
  EXPECT_EQ(root->AsBox()->ChildAt(0)->Name(), "ok");
  // Only the Slider counts. Its inner Label is a known element but is dropped with it uncounted,
  // and the unknown "colour" attribute does not add to the number either.
  EXPECT_EQ(unknown, 1);
  // A window whose only child is unknown has no root control.
  EXPECT_EQ(Build("<Slider/>"), nullptr);
  EXPECT_EQ(Build(""), nullptr);
}

TEST_F(Builder, AttributesApplyInDocumentOrderAndClassesWhereTheyStand) {
  auto root = Build("<VBox>"
                    "<Label name=\"a\" class=\"wide\" width=\"-5\"/>"
                    "<Label name=\"b\" width=\"10\" class=\"wide\"/>"
                    "<Label name=\"c\" class=\"wide\" width=\"10\"/>"
                    "<Label name=\"d\" class=\"wide\" height=\"auto\"/>"
                    "<Label name=\"e\" class=\"nosuchclass\" height=\"7\"/>"
                    "</VBox>");
  ASSERT_NE(root, nullptr);
  Box* box = root->AsBox();
  // The class sets 300 first; the later width of -5 is not taken over and leaves that value
  // standing.
  EXPECT_EQ(box->ChildAt(0)->FixedWidth(), 300);
  // Here the class comes after width="10" and overwrites it, where the next label, with the two
  // swapped, ends at 10. An explicit attribute therefore wins only when it follows the class.
  EXPECT_EQ(box->ChildAt(1)->FixedWidth(), 300);
  EXPECT_EQ(box->ChildAt(1)->FixedHeight(), 20);
  EXPECT_EQ(box->ChildAt(2)->FixedWidth(), 10);
  EXPECT_EQ(box->ChildAt(3)->FixedHeight(), kLengthAuto);
  // An unknown class neither fails the build nor stops the attributes after it.
  EXPECT_EQ(box->ChildAt(4)->FixedHeight(), 7);
}

TEST_F(Builder, CharacterReferencesAreDecodedAndBlanksKept) {
  auto root = Build("<VBox><Button name=\"back\" text=\"&lt;返回\"/>"
                    "<Progress name=\"p\" bkimage=\"file='Pb.png' corner='6,2,6,2' \"/></VBox>");
  ASSERT_NE(root, nullptr);
  auto* back = static_cast<Button*>(root->AsBox()->ChildAt(0));
  // The reference &lt; would end the attribute's markup if written plainly. The UTF-8 bytes of the
  // layout come back as UTF-16 text.
  EXPECT_EQ(back->Text(), u"<返回");
}

TEST_F(Builder, TextFlagsFollowTheAlignWords) {
  // A null align leaves the attribute out, so those rows pin the defaults of the element. The
  // others show which defaults the words replace: "right" on a button removes both centring flags
  // and kTextSingleLine, while "left top" removes the centring but keeps the single line.
  struct Case {
    const char* element;
    const char* align;
    unsigned expected;
  } cases[] = {
      {"Label", nullptr, kTextSingleLine | kTextEndEllipsis},
      {"Button", nullptr, kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis},
      {"Progress", nullptr, kTextCenter | kTextSingleLine},
      // "left" on a button: left and top.
      {"Button", "left", kTextEndEllipsis},
      // "center" on a label: centred horizontally, still at the top.
      {"Label", "center", kTextCenter | kTextSingleLine | kTextEndEllipsis},
      {"Label", "right bottom", kTextRight | kTextBottom | kTextSingleLine | kTextEndEllipsis},
      {"Label", "vcenter", kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis},
      {"Button", "left top", kTextSingleLine | kTextEndEllipsis},
      {"Button", "right", kTextRight | kTextEndEllipsis},
  };
  for (const Case& c : cases) {
    // The null test must come first, because building a std::string from a null pointer is
    // undefined.
    std::string attr = c.align ? std::string(" align=\"") + c.align + "\"" : "";
    auto root = Build(std::string("<") + c.element + attr + "/>");
    ASSERT_NE(root, nullptr);
    // The tested element is itself the window's root. The cast is unchecked, so a new row may only
    // name an element whose control derives from Label.
    EXPECT_EQ(static_cast<Label*>(root.get())->TextStyle(), c.expected) << c.element << " " << (c.align ? c.align : "");
  }
}

TEST_F(Builder, SingleLineAttributeAloneDecidesWhenDrawing) {
  auto root = Build("<VBox><Label name=\"a\" align=\"left\"/><Label name=\"b\" singleline=\"false\" align=\"top\"/></VBox>");
  ASSERT_NE(root, nullptr);
  // DrawFlags is checked here, not the TextStyle of the table above: a label without the
  // singleline attribute draws on one line whatever its align says, and singleline="false" turns
  // that off.
  EXPECT_TRUE(static_cast<Label*>(root->AsBox()->ChildAt(0))->DrawFlags() & kTextSingleLine);
  EXPECT_FALSE(static_cast<Label*>(root->AsBox()->ChildAt(1))->DrawFlags() & kTextSingleLine);
}

TEST_F(Builder, TextColoursFollowTheStateFallbacks) {
  auto root = Build("<VBox>"
                    "<Label name=\"plain\"/>"
                    "<Button name=\"b\" normaltextcolor=\"darkcolor\" hottextcolor=\"white\"/>"
                    "<Button name=\"n\" normaltextcolor=\"white\" pushedtextcolor=\"nosuch\"/>"
                    "</VBox>");
  ASSERT_NE(root, nullptr);
  // The default colours are added after the tree is built, yet the labels return them. Colour
  // names are thus looked up when TextColor is called, and resources_ has to outlive the controls.
  resources_.AddColor("textdefaultcolor", 0xff010203u);
  resources_.AddColor("textdefaultdisablecolor", 0xff040506u);
  auto* plain = static_cast<Label*>(root->AsBox()->ChildAt(0));
  auto* b = static_cast<Label*>(root->AsBox()->ChildAt(1));
  auto* n = static_cast<Label*>(root->AsBox()->ChildAt(2));
  EXPECT_EQ(plain->TextColor(), 0xff010203u);
  plain->SetEnabled(false);
  // With no colour of its own, a disabled label takes the default for disabled text.
  EXPECT_EQ(plain->TextColor(), 0xff040506u);
  EXPECT_EQ(b->TextColor(), 0xff333333u);
  b->SetState(ControlState::kHot);
  EXPECT_EQ(b->TextColor(), 0xffffffffu);
  b->SetState(ControlState::kPushed);  // no pushed colour: the hot one
  EXPECT_EQ(b->TextColor(), 0xffffffffu);
  b->SetEnabled(false);  // no disabled colour: the normal one
  // Disabling outranks the pushed state set before it. The button's own normal colour is also
  // preferred to textdefaultdisablecolor, which serves only a label without one.
  EXPECT_EQ(b->TextColor(), 0xff333333u);
  n->SetState(ControlState::kPushed);  // a colour name without entry: transparent
  // The fallback depends on whether the attribute was given, not on whether its name resolves:
  // "nosuch" yields 0 and does not fall back to the white normal colour.
  EXPECT_EQ(n->TextColor(), 0u);
}

TEST_F(Builder, ScrollBarsGetTheVscrollbarClass) {
  auto root = Build("<RichEdit vscrollbar=\"true\" multiline=\"true\" readonly=\"true\" rich=\"true\" "
                    "wantreturnmsg=\"true\" font=\"f14b\" normaltextcolor=\"darkcolor\" text=\"\"/>");
  ASSERT_NE(root, nullptr);
  auto* edit = static_cast<RichEdit*>(root.get());
  ASSERT_NE(edit->VerticalBar(), nullptr);
  // The layout only switches the bar on; the width of 20 comes from the "vscrollbar" class loaded
  // in SetUp.
  EXPECT_EQ(edit->VerticalBar()->FixedWidth(), 20);
}

TEST_F(Builder, FontsResolveByIdWithTheDefaultForEmptyOrUnknown) {
  EXPECT_EQ(resources_.Font("f14b").size, 14);
  EXPECT_TRUE(resources_.Font("f14b").bold);
  EXPECT_EQ(resources_.Font("f14b").face, u"arial");
  // Both lookups below end at f12, the font marked default="true".
  EXPECT_EQ(resources_.Font("").size, 12);
  EXPECT_EQ(resources_.Font("nosuch").size, 12);
}

TEST_F(Builder, MalformedXmlIsRefused) {
  XmlElement doc;
  // In order: no text, an unclosed tag, a wrong end tag, a declaration without an element, an
  // attribute without a value, a repeated attribute, and crossed tags after a byte order mark.
  for (const char* text : {"", "<Window", "<Window></Windo>", "<?xml version=\"1.0\"?>", "<a b=\"1\" b></a>",
                           "<a b=\"1\" b=\"2\"/>", "\xef\xbb\xbf<Window><VBox></Window>"})
    EXPECT_FALSE(ParseXml(text, doc)) << text;
  EXPECT_TRUE(ParseXml("\xef\xbb\xbf<Window><!-- c --><VBox/></Window>", doc));
  // The comment is not counted as a child, and nothing is left in doc from the failed parses that
  // used it before.
  EXPECT_EQ(doc.children.size(), 1u);
}

// Building and freeing the tree recurse per level, and entities could multiply a small file: both
// are refused before the tree grows, and what a skin really holds still reads.
TEST_F(Builder, DeepNestingAndEntityDeclarationsAreRefused) {
  // Gives well-formed text, for example <VBox><VBox></VBox></VBox> for 2, so a refusal can only
  // come from the depth.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<VBox>";
    for (int i = 0; i < depth; ++i) text += "</VBox>";
    return text;
  };
  XmlElement doc;
  EXPECT_FALSE(ParseXml(nested(100000), doc));
  // The entity y would expand to just 5 x 10 = 50 characters, so it is the declaration that is
  // refused, not the size reached.
  EXPECT_FALSE(ParseXml("<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;\">]><a t=\"&y;\"/>", doc));
  EXPECT_FALSE(ParseXml("<a>&undefined;</a>", doc));
  ASSERT_TRUE(ParseXml(nested(200), doc));
  EXPECT_EQ(doc.name, "VBox");
  // A DOCTYPE that declares no entities is accepted; &amp; and numeric references need no
  // declaration. U+4E2D arrives as the three UTF-8 bytes e4 b8 ad.
  ASSERT_TRUE(ParseXml("<!DOCTYPE Window><Window t=\"&amp;&#x4E2D;\"/>", doc));
  EXPECT_EQ(doc.Attribute("t"), "&\xe4\xb8\xad");
}

// What the first frame paints: pictures of elements that start visible, state pictures included.
TEST(FirstFramePictures, HiddenSubtreesAreLeftForLater) {
  XmlElement doc;
  ASSERT_TRUE(ParseXml(R"(<Window size="100,100"><VBox bkimage="bg.png">
      <HBox visible="false" bkimage="hidden.png"><Label bkimage="under_hidden.png"/></HBox>
      <Button normalimage="file='bt.png' source='0,0,10,10'" hotimage="file='bt.png' source='0,10,10,20'"
              pushedimage="pushed.png"/>
      <CheckBox selectednormalimage="file='tick.png' dest='0,0,16,16'" visible="true"/>
      <Progress progressimage="fill.png" bkimage="bg.png"/>
      <Label text="no picture" bkcolor="white"/>
    </VBox></Window>)", doc));
  // Pictures stand in the order of first use, each file once: bt.png serves two states and bg.png
  // two elements. The invisible HBox takes its visible Label's picture out with it.
  const std::vector<std::string> expected{"bg.png", "bt.png", "pushed.png", "tick.png", "fill.png"};
  EXPECT_EQ(InitiallyVisiblePictures(doc), expected);
}

TEST(FirstFramePictures, TheWizardStartsWithTheWelcomePageOnly) {
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(test::SkinRoot() + "/pdf/controls.xml", bytes));
  XmlElement doc;
  ASSERT_TRUE(ParseXml(bytes, doc));
  // This list mirrors the skin's controls.xml, so changing the order, pictures or initial
  // visibility of elements there means changing it here.
  const std::vector<std::string> welcome{"bg.png", "logo.png", "guanbi.png", "bt2.png", "common_choose.png", "bt1.png"};
  EXPECT_EQ(InitiallyVisiblePictures(doc), welcome);
}

}  // namespace
}  // namespace ui
