/*
 * Draws a picture either stretched whole or as a nine-grid. PaintImage resolves the source and
 * destination from the image attribute, PaintImagePart clips the source to the bitmap, and
 * NineGridCells cuts both rectangles into matching cells, each drawn with one DrawBitmap call.
 */
#include "ui/paint/image_painter.h"

#include <algorithm>

#include "ui/paint/canvas.h"

namespace ui {

namespace {

// Splits `total` between two fixed ends, shrinking both in proportion when they do not fit.
void FitEnds(int total, int& first, int& second) {
  first = std::max(0, first);
  second = std::max(0, second);
  if (first + second > total && first + second > 0) {
    // Ends of 12 and 8 in a total of 10 become 10 * 12 / 20 = 6 and 4. Taking the second by
    // subtraction makes them fill the total exactly despite rounding.
    int scaledFirst = static_cast<int>(static_cast<long long>(total) * first / (first + second));
    second = total - scaledFirst;
    first = scaledFirst;
  }
}

}  // namespace

std::vector<GridCell> NineGridCells(const Rect& source, const Rect& dest, const Rect& corner) {
  std::vector<GridCell> cells;
  if (corner.left <= 0 && corner.top <= 0 && corner.right <= 0 && corner.bottom <= 0) {
    cells.push_back({source, dest});
    return cells;
  }
  int sl = corner.left, sr = corner.right, st = corner.top, sb = corner.bottom;
  FitEnds(source.Width(), sl, sr);
  FitEnds(source.Height(), st, sb);
  // The destination starts from the corner sizes already fitted to the source, so corners keep a
  // 1:1 scale unless the destination is too small.
  int dl = sl, dr = sr, dt = st, db = sb;
  FitEnds(dest.Width(), dl, dr);
  FitEnds(dest.Height(), dt, db);
  // Four cuts per axis; neighbouring cuts bound one column or row.
  const int sx[4] = {source.left, source.left + sl, source.right - sr, source.right};
  const int sy[4] = {source.top, source.top + st, source.bottom - sb, source.bottom};
  const int dx[4] = {dest.left, dest.left + dl, dest.right - dr, dest.right};
  const int dy[4] = {dest.top, dest.top + dt, dest.bottom - db, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      GridCell cell{{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                    {dx[col], dy[row], dx[col + 1], dy[row + 1]}};
      // A corner of size 0, or ends that meet, leaves empty cells, which are dropped.
      if (!cell.source.IsEmpty() && !cell.dest.IsEmpty()) cells.push_back(cell);
    }
  }
  return cells;
}

void PaintImagePart(Canvas& canvas, const Bitmap& bitmap, const Rect& source, const Rect& dest,
                    const Rect& corner, int fade) {
  if (fade <= 0 || dest.IsEmpty()) return;
  Rect whole{0, 0, bitmap.width, bitmap.height};
  // Only the source is clipped; what remains of it is stretched over the whole of `dest`.
  Rect src = source.Intersect(whole);
  if (src.IsEmpty()) return;
  for (const GridCell& cell : NineGridCells(src, dest, corner))
    canvas.DrawBitmap(bitmap, cell.source, cell.dest, fade);
}

void PaintImage(Canvas& canvas, const Bitmap& bitmap, const ImageAttribute& image, const Rect& bounds) {
  Rect dest = image.hasDest ? image.dest.Offset(bounds.left, bounds.top) : bounds;
  Rect source = image.hasSource ? image.source : Rect{0, 0, bitmap.width, bitmap.height};
  PaintImagePart(canvas, bitmap, source, dest, image.corner, image.fade);
}

}  // namespace ui
