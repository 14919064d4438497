// Painting into an in-memory bitmap with the platform canvas: pictures, nine-grid, progress
// fill, rounded clip, borders, state pictures and text colours.
#include <gtest/gtest.h>

#include "sys/environment.h"
#include "sys/text.h"
#include "tests/ui/ui_test_support.h"
#include "ui/control/button.h"
#include "ui/control/progress.h"
#include "ui/paint/bitmap_scale.h"
#include "ui/paint/canvas.h"
#include "ui/paint/image_painter.h"
#include "ui/paint/picture_cache.h"
#include "ui/paint/png_codec.h"
#include "ui/resource/file_reader.h"
#include "ui/window/window.h"

namespace ui {
namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// 20 x 20: red 5 x 5 corners, blue edges, green middle.
Bitmap GridPicture() {
  Bitmap b(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool edgeX = x < 5 || x >= 15, edgeY = y < 5 || y >= 15;
      b.pixels[y * 20 + x] = edgeX && edgeY ? kRed : (edgeX || edgeY) ? kBlue : kGreen;
    }
  return b;
}

Bitmap Solid(int w, int h, uint32_t color) {
  Bitmap b(w, h);
  std::fill(b.pixels.begin(), b.pixels.end(), color);
  return b;
}

// Windows painted from fixture layouts whose pictures are real PNG files in a scratch folder.
class Paint : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder of this process's own: ctest runs the cases of this suite as parallel processes,
    // and one rewriting the pictures while another reads them makes pictures vanish.
    std::string guid = NewGuidText();
    root_ = testing::TempDir() + "qh-ui-paint-" + guid.substr(1, guid.size() - 2);
    ASSERT_TRUE(CreateFolder(Utf8ToUtf16(root_ + "\\pdf")));
    WritePicture("grid.png", GridPicture());
    WritePicture("blue.png", Solid(4, 4, kBlue));
    WritePicture("red.png", Solid(4, 4, kRed));
    WritePicture("blue-again.png", Solid(4, 4, kBlue));  // the same bytes as blue.png
    ASSERT_TRUE(WriteFileBytes(root_ + "\\pdf\\broken.png", "\x89PNG\r\n\x1a\nnot really"));
  }
  static void WritePicture(const std::string& name, const Bitmap& bitmap) {
    std::string png;
    ASSERT_TRUE(EncodePng(bitmap, png));
    ASSERT_TRUE(WriteFileBytes(root_ + "\\pdf\\" + name, png));
  }

  void SetUp() override {
    store_.SetRoot(root_);
    resources_.AddColor("red", kRed);
    resources_.AddColor("blue", kBlue);
    resources_.AddColor("white", kWhite);
    resources_.AddFont("big", FontSpec{u"system", 24, true, false, false}, false);
  }

  // Loads the layout (content "size" given) and paints it; pixel coordinates are content ones.
  void Render(const std::string& body, const std::string& size = "100,60") {
    window_ = std::make_unique<Window>(resources_, store_);
    ASSERT_TRUE(window_->LoadFromBytes("pdf", "<Window size=\"" + size + "\">" + body + "</Window>"));
    Repaint();
  }
  void Repaint() {
    Size s = window_->WindowSize();
    bitmap_ = Bitmap(s.width, s.height);
    auto canvas = CreateCanvas(bitmap_);
    window_->Paint(*canvas);
  }
  uint32_t At(int x, int y) const { return bitmap_.Pixel(x + kShadowFrame, y + kShadowFrame); }
  int Count(const Rect& r, uint32_t color) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == color;
    return n;
  }

  static std::string root_;
  ResourceStore store_;
  GlobalResources resources_;
  std::unique_ptr<Window> window_;
  Bitmap bitmap_;
};

std::string Paint::root_;

TEST(NineGrid, CellsKeepCornersAndStretchTheRest) {
  auto cells = NineGridCells({0, 0, 94, 38}, {10, 10, 90, 40}, {5, 5, 5, 5});
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[0].source, (Rect{0, 0, 5, 5}));
  EXPECT_EQ(cells[0].dest, (Rect{10, 10, 15, 15}));
  EXPECT_EQ(cells[4].source, (Rect{5, 5, 89, 33}));
  EXPECT_EQ(cells[4].dest, (Rect{15, 15, 85, 35}));
  EXPECT_EQ(cells[8].source, (Rect{89, 33, 94, 38}));
  EXPECT_EQ(cells[8].dest, (Rect{85, 35, 90, 40}));
  // No corners: one plain stretch. Corners larger than the destination shrink to fit it.
  EXPECT_EQ(NineGridCells({0, 0, 94, 38}, {0, 0, 80, 30}, {}).size(), 1u);
  auto tight = NineGridCells({0, 0, 76, 12}, {0, 0, 4, 10}, {6, 2, 6, 2});
  for (const GridCell& c : tight) {
    EXPECT_GE(c.dest.left, 0);
    EXPECT_LE(c.dest.right, 4);
  }
}

TEST(BitmapScale, ExactAtOneToOneAndNoBleedAcrossThePart) {
  Bitmap grid = GridPicture();
  Bitmap same = ScaleBitmapPart(grid, {0, 0, 20, 20}, 20, 20, {0, 0, 20, 20});
  EXPECT_EQ(same.pixels, grid.pixels);
  // The green middle stretched far: no red or blue from around it gets in.
  Bitmap middle = ScaleBitmapPart(grid, {5, 5, 15, 15}, 70, 30, {0, 0, 70, 30});
  ASSERT_EQ(middle.pixels.size(), 70u * 30u);
  for (uint32_t p : middle.pixels) EXPECT_EQ(p, kGreen);
  // Only the window is computed.
  Bitmap window = ScaleBitmapPart(grid, {0, 0, 20, 20}, 1000000, 1000000, {-5, -5, 3, 2});
  EXPECT_EQ(window.width, 3);
  EXPECT_EQ(window.height, 2);
  EXPECT_EQ(window.Pixel(0, 0), kRed);
}

TEST_F(Paint, NineGridCornersAreCopiedUnscaled) {
  // Inset by 10 so that the window's own rounded corners stay out of the way.
  Render("<VBox padding=\"10,10\"><Button name=\"b\" width=\"80\" height=\"30\" normalimage=\"file='grid.png' corner='5,5,5,5'\"/>"
         "<Button name=\"s\" width=\"80\" height=\"30\" normalimage=\"grid.png\"/></VBox>");
  // Nine-grid: the 5-pixel corners exactly, edges and middle stretched.
  EXPECT_EQ(Count({10, 10, 15, 15}, kRed), 25);
  EXPECT_EQ(Count({85, 35, 90, 40}, kRed), 25);
  EXPECT_EQ(At(15, 12), kBlue);
  EXPECT_EQ(At(84, 12), kBlue);
  EXPECT_EQ(At(12, 25), kBlue);
  EXPECT_EQ(Count({16, 16, 84, 34}, kGreen), 68 * 18);
  // Plain stretch: the red corner grows to 20 x 7.5.
  EXPECT_EQ(At(25, 45), kRed);
  EXPECT_EQ(At(50, 55), kGreen);
}

TEST_F(Paint, SourceDestAndFade) {
  Render("<HBox><Control width=\"30\" height=\"30\" bkimage=\"file='grid.png' source='5,5,15,15' dest='10,10,20,20'\"/>"
         "<Control width=\"20\" height=\"20\" bkimage=\"file='blue.png' fade='128'\"/>"
         "<Control width=\"20\" height=\"20\" bkcolor=\"red\" bkimage=\"broken.png\"/>"
         "<Control width=\"20\" height=\"20\" bkcolor=\"nosuch\"/></HBox>");
  EXPECT_EQ(At(9, 9), 0u);
  EXPECT_EQ(Count({10, 10, 20, 20}, kGreen), 100);
  EXPECT_EQ(At(20, 20), 0u);
  uint32_t faded = At(40, 10);
  EXPECT_NEAR(static_cast<int>(faded >> 24), 128, 2);
  EXPECT_NEAR(static_cast<int>(faded & 0xff), 128, 2);  // premultiplied blue
  // A picture that does not decode draws nothing; the colour still paints.
  EXPECT_EQ(At(60, 10), kRed);
  EXPECT_EQ(At(80, 10), 0u);
}

TEST_F(Paint, ProgressFillWidth) {
  struct Case {
    const char* attributes;
    int filled;
  } cases[] = {
      {"value=\"37\"", 37},
      {"value=\"150\"", 100},
      {"value=\"-5\"", 0},
      {"min=\"0\" max=\"0\" value=\"1\"", 100},
      {"min=\"0\" max=\"0\" value=\"0\"", 0},
      {"min=\"50\" max=\"150\" value=\"75\"", 25},
      {"max=\"3\" value=\"1\"", 33},
  };
  for (const Case& c : cases) {
    Render(std::string("<VBox padding=\"0,10\"><Progress name=\"p\" width=\"100\" height=\"10\" bkimage=\"red.png\" "
                       "progressimage=\"file='blue.png' corner='1,1,1,1' \" ") + c.attributes + "/></VBox>");
    EXPECT_EQ(Count({0, 10, 100, 20}, kBlue), c.filled * 10) << c.attributes;
    EXPECT_EQ(Count({0, 10, 100, 20}, kRed), (100 - c.filled) * 10) << c.attributes;
  }
}

TEST_F(Paint, RoundedClipAndBorder) {
  Render("<VBox bkcolor=\"white\"><Control name=\"r\" width=\"40\" height=\"20\" bkcolor=\"red\" borderround=\"8,8\"/>"
         "<Control width=\"40\" height=\"20\" bkcolor=\"red\" bordersize=\"2\" bordercolor=\"blue\"/>"
         "<Control width=\"40\" height=\"20\" bkcolor=\"red\" bordersize=\"2\"/></VBox>");
  // The window root has 3,3 corners: its outermost corner pixel is not fully painted.
  EXPECT_LT(At(0, 0) >> 24, 0xffu);
  EXPECT_EQ(At(50, 10), kWhite);
  // Corner cut off by the 8,8 radius, middle and edge centres painted.
  EXPECT_EQ(At(1, 1), kWhite);
  EXPECT_EQ(At(20, 10), kRed);
  EXPECT_EQ(At(20, 0), kRed);
  // Border of 2 inside the rectangle; none without a colour.
  EXPECT_EQ(At(0, 30), kBlue);
  EXPECT_EQ(At(1, 30), kBlue);
  EXPECT_EQ(At(2, 30), kRed);
  EXPECT_EQ(At(39, 21), kBlue);
  EXPECT_EQ(At(0, 50), kRed);
  EXPECT_EQ(At(1, 45), kRed);
}

TEST_F(Paint, StatePicturesAndSelectedCheckBox) {
  Render("<VBox><Button name=\"b\" width=\"10\" height=\"10\" normalimage=\"red.png\" hotimage=\"blue.png\"/>"
         "<CheckBox name=\"c\" width=\"10\" height=\"10\" normalimage=\"red.png\" selectednormalimage=\"blue.png\"/>"
         "</VBox>");
  EXPECT_EQ(At(5, 5), kRed);
  EXPECT_EQ(At(5, 15), kRed);
  window_->FindControl("b")->SetState(ControlState::kHot);
  static_cast<CheckBox*>(window_->FindControl("c"))->SetSelected(true);
  Repaint();
  EXPECT_EQ(At(5, 5), kBlue);
  EXPECT_EQ(At(5, 15), kBlue);
  // A state without its own picture shows nothing extra.
  window_->FindControl("b")->SetState(ControlState::kPushed);
  Repaint();
  EXPECT_EQ(At(5, 5), 0u);
}

TEST_F(Paint, TextTakesTheColourOfTheState) {
  Render("<VBox><Button name=\"b\" width=\"100\" height=\"40\" text=\"WW\" font=\"big\" normaltextcolor=\"red\" "
         "hottextcolor=\"blue\"/></VBox>");
  Rect area{0, 0, 100, 40};
  EXPECT_GT(Count(area, kRed), 20);
  EXPECT_EQ(Count(area, kBlue), 0);
  window_->FindControl("b")->SetState(ControlState::kHot);
  Repaint();
  EXPECT_EQ(Count(area, kRed), 0);
  EXPECT_GT(Count(area, kBlue), 20);
  // The text is centred: nothing in the outer columns.
  EXPECT_EQ(Count({0, 0, 20, 40}, kBlue), 0);
  EXPECT_EQ(Count({80, 0, 100, 40}, kBlue), 0);
}

// Pictures decoded ahead on a worker are the ones decoded on demand; what fails stays missing.
TEST_F(Paint, PrefetchedPicturesMatchThoseDecodedOnDemand) {
  PictureCache ahead(store_, "pdf"), onDemand(store_, "pdf");
  ahead.Prefetch({"grid.png", "broken.png", "missing.png", "blue.png", "grid.png"});
  // Asked for first: a picture outside the prefetch, while the worker may still run.
  const Bitmap* red = ahead.Picture("red.png");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->pixels, onDemand.Picture("red.png")->pixels);
  for (const char* name : {"blue.png", "grid.png"}) {
    const Bitmap* a = ahead.Picture(name);
    const Bitmap* b = onDemand.Picture(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(a->width, b->width) << name;
    EXPECT_EQ(a->pixels, b->pixels) << name;
  }
  EXPECT_EQ(ahead.Picture("broken.png"), nullptr);
  EXPECT_EQ(ahead.Picture("missing.png"), nullptr);
}

// Files of the same bytes share one decoded picture, whether decoded ahead or on demand.
TEST_F(Paint, PicturesOfTheSameBytesAreKeptOnce) {
  PictureCache ahead(store_, "pdf"), onDemand(store_, "pdf");
  ahead.Prefetch({"blue.png", "blue-again.png", "red.png"});
  for (PictureCache* cache : {&ahead, &onDemand}) {
    const Bitmap* blue = cache->Picture("blue.png");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(cache->Picture("blue-again.png"), blue);
    EXPECT_NE(cache->Picture("red.png"), blue);
  }
  // The wizard's progress page shows the welcome page's banner again.
  ResourceStore skin;
  skin.SetRoot(test::SkinRoot());
  PictureCache wizard(skin, "pdf");
  ASSERT_NE(wizard.Picture("bg.png"), nullptr);
  EXPECT_EQ(wizard.Picture("bg2.png"), wizard.Picture("bg.png"));
  EXPECT_NE(wizard.Picture("bg4.png"), wizard.Picture("bg.png"));
}

TEST(ShadowFrame, KeepsTheShadowTranslucentAroundOpaqueContent) {
  ResourceStore store;
  store.SetRoot(test::SkinRoot());
  GlobalResources resources;
  ASSERT_TRUE(test::LoadSkinGlobals(store, resources));
  Window window(resources, store);
  ASSERT_TRUE(window.Load("pdf", "popwnd.xml"));
  Bitmap bitmap(388, 208);
  auto canvas = CreateCanvas(bitmap);
  window.Paint(*canvas);
  uint32_t shadow = bitmap.Pixel(8, 100);
  EXPECT_GT(shadow >> 24, 0u);
  EXPECT_LT(shadow >> 24, 0xffu);
  EXPECT_EQ(bitmap.Pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(bitmap.Pixel(30, 100), kWhite);
}

}  // namespace
}  // namespace ui
