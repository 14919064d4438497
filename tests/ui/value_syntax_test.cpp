#include <gtest/gtest.h>

#include "ui/core/image_attribute.h"
#include "ui/core/value_parse.h"
#include "ui/resource/global_resources.h"

namespace ui {
namespace {

TEST(ValueSyntax, RectanglesFillMissingTrailingNumbersWithZero) {
  struct Case {
    const char* text;
    Rect expected;
    int count;
  } cases[] = {
      {"0,82", {0, 82, 0, 0}, 2},         {"10", {10, 0, 0, 0}, 1},
      {"18,10,0", {18, 10, 0, 0}, 3},     {"50,25,50,50", {50, 25, 50, 50}, 4},
      {"", {0, 0, 0, 0}, 0},              {"-3,4,5,6,7", {-3, 4, 5, 6}, 4},
      {"1,,3", {1, 0, 0, 0}, 1},          {"0, 10 ,2", {0, 10, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    Rect r{9, 9, 9, 9};
    EXPECT_EQ(ParseRect(c.text, r), c.count) << c.text;
    EXPECT_EQ(r, c.expected) << c.text;
  }
}

TEST(ValueSyntax, LengthsKeepTheOldValueForOtherNegatives) {
  struct Case {
    const char* text;
    int current;
    int expected;
  } cases[] = {
      {"stretch", 5, kLengthStretch}, {"auto", 5, kLengthAuto}, {"-1", 5, kLengthStretch},
      {"-2", 5, kLengthAuto},         {"-3", 5, 5},             {"-100", kLengthAuto, kLengthAuto},
      {"0", 5, 0},                    {"219", 5, 219},          {"Stretch", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLength(c.text, c.current), c.expected) << c.text;
}

TEST(ValueSyntax, OnlyExactTrueIsTrue) {
  EXPECT_TRUE(ParseBool("true"));
  for (const char* text : {"True", "TRUE", "1", "yes", " true", "true ", ""}) EXPECT_FALSE(ParseBool(text)) << text;
}

TEST(ValueSyntax, ColoursAreTableEntriesAndUnknownNamesAreTransparent) {
  EXPECT_EQ(ParseColorValue("#ff333333"), 0xff333333u);
  EXPECT_EQ(ParseColorValue("#FF3083FE"), 0xff3083feu);
  EXPECT_EQ(ParseColorValue("ff333333"), 0u);
  GlobalResources resources;
  resources.AddColor("darkcolor", 0xff333333u);
  EXPECT_EQ(resources.GetColor("darkcolor"), 0xff333333u);
  EXPECT_EQ(resources.GetColor("nosuchcolour"), 0u);
  EXPECT_EQ(resources.GetColor(""), 0u);
}

// The image-string parse as a table: file, source, dest, corner, fade after each string.
TEST(ImageString, StrictLeftToRightParse) {
  struct Case {
    const char* text;
    const char* file;
    bool hasSource;
    Rect source;
    bool hasDest;
    Rect dest;
    Rect corner;
    int fade;
  } cases[] = {
      {"bg.png", "bg.png", false, {}, false, {}, {}, 255},
      {"file='guanbi.png' source='0,10,10,20'", "guanbi.png", true, {0, 10, 10, 20}, false, {}, {}, 255},
      {"res='a.png' dest='57,1,70,14' fade='128'", "a.png", false, {}, true, {57, 1, 70, 14}, {}, 128},
      // Trailing blank inside the quotes of the layout file: the items before stay.
      {"file='Pb_Green.png' corner='6,2,6,2' ", "Pb_Green.png", false, {}, false, {}, {6, 2, 6, 2}, 255},
      // Two blanks between items are fine: blanks before a key are skipped.
      {"file='t.png'  corner='0,8,0,8'", "t.png", false, {}, false, {}, {0, 8, 0, 8}, 255},
      // Incomplete source or dest rectangles are ignored.
      {"file='b.png' source='0,0,94' dest='1,2'", "b.png", false, {}, false, {}, {}, 255},
      // Empty value: the item is skipped, the parse goes on.
      {"file='' source='1,2,3,4'", "file='' source='1,2,3,4'", true, {1, 2, 3, 4}, false, {}, {}, 255},
      // No blank after a closing quote ends the parse.
      {"file='x.png'source='1,2,3,4'", "x.png", false, {}, false, {}, {}, 255},
      // Missing closing quote: the item is lost, the ones before stay.
      {"file='x.png' corner='5,5,5,5", "x.png", false, {}, false, {}, {}, 255},
      // A blank between key and "=" ends the parse.
      {"file ='x.png'", "file ='x.png'", false, {}, false, {}, {}, 255},
      // Blanks after "=" are allowed.
      {"file= 'x.png'", "x.png", false, {}, false, {}, {}, 255},
      // Other keys are accepted and have no effect; unknown keys too.
      {"file='x.png' xtiled='true' ytiled='true' destscale='false' playcount='1' what='1' fade='300'",
       "x.png", false, {}, false, {}, {}, 255},
      {"fade='-5' file='y.png'", "y.png", false, {}, false, {}, {}, 0},
      {"", "", false, {}, false, {}, {}, 255},
  };
  for (const Case& c : cases) {
    ImageAttribute image = ParseImageString(c.text);
    EXPECT_EQ(image.file, c.file) << c.text;
    EXPECT_EQ(image.hasSource, c.hasSource) << c.text;
    if (c.hasSource) EXPECT_EQ(image.source, c.source) << c.text;
    EXPECT_EQ(image.hasDest, c.hasDest) << c.text;
    if (c.hasDest) EXPECT_EQ(image.dest, c.dest) << c.text;
    EXPECT_EQ(image.corner, c.corner) << c.text;
    EXPECT_EQ(image.fade, c.fade) << c.text;
  }
}

}  // namespace
}  // namespace ui
