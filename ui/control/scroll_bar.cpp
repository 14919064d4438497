/*
 * Converts between a scroll position and the place of a thumb on a track, and paints both.
 * ThumbRect maps an offset to a rectangle and OffsetForDrag does the reverse for a pointer
 * movement. PaintBar draws the thumb where ThumbRect puts it, so an owner that hit-tests with the
 * same numbers hits what is on screen. Content, view and offset come in with every call and need
 * to share one unit, pixels.
 */
#include "ui/control/scroll_bar.h"

#include <algorithm>

namespace ui {

namespace {

// The index in both name tables is the index into thumbImages_ and trackImages_; PaintBar relies
// on 0 being normal and 1 hot.
const char* const kThumbNames[3] = {"thumbnormalimage", "thumbhotimage", "thumbpushedimage"};
const char* const kTrackNames[3] = {"bknormalimage", "bkhotimage", "bkpushedimage"};
// Keeps the thumb large enough to grab when the content is very long.
constexpr int kMinThumb = 20;

}  // namespace

ScrollBar::ScrollBar(const GlobalResources& resources) : Control(resources) {
  SetFixedWidth(14);
}

bool ScrollBar::SetAttribute(const std::string& name, const std::string& value) {
  for (int i = 0; i < 3; ++i) {
    if (name == kThumbNames[i]) {
      thumbImages_[i] = ParseImageString(value);
      return true;
    }
    if (name == kTrackNames[i]) {
      trackImages_[i] = ParseImageString(value);
      return true;
    }
  }
  // Arrow buttons are never drawn by this kit; the switches are accepted.
  if (name == "fadealpha") fadeAlpha_ = ParseBool(value);
  else if (name == "showbutton1") showButton1_ = ParseBool(value);
  else if (name == "showbutton2") showButton2_ = ParseBool(value);
  else return Control::SetAttribute(name, value);
  return true;
}

// The thumb is to the track what the view is to the content. With a track of 200, a view of 200
// and content of 1000, the thumb is 40 high; at offset 400 of a range of 800 its top is 160 * 400
// / 800 = 80 below the track's.
Rect ScrollBar::ThumbRect(int content, int view, int offset) const {
  const Rect& r = Pos();
  int track = r.Height();
  // Without overflow the thumb fills the track; returning here also keeps the divisions below away
  // from a zero content or range.
  if (content <= view || view <= 0 || track <= 0) return {r.left, r.top, r.right, r.bottom};
  // On a track shorter than the minimum, the track height itself is the lower bound, so the thumb
  // does not stick out.
  int thumb = std::max(std::min(kMinThumb, track),
                       static_cast<int>(static_cast<long long>(track) * view / content));
  int range = content - view;
  int top = r.top + static_cast<int>(static_cast<long long>(track - thumb) * std::clamp(offset, 0, range) / range);
  return {r.left, top, r.right, top + thumb};
}

// Scales pointer pixels by range over travel. With a thumb of 40 on a track of 200 and a range of
// 800, dragging 16 pixels scrolls by 16 * 800 / 160 = 80.
int ScrollBar::OffsetForDrag(int content, int view, int startOffset, int dy) const {
  int range = content - view;
  if (range <= 0) return 0;
  Rect thumb = ThumbRect(content, view, startOffset);
  int travel = Pos().Height() - thumb.Height();
  // The thumb fills the track, so it has no room to move; the offset stays and the division by
  // zero is avoided.
  if (travel <= 0) return startOffset;
  long long offset = startOffset + static_cast<long long>(dy) * range / travel;
  return static_cast<int>(std::clamp<long long>(offset, 0, range));
}

void ScrollBar::PaintBar(PaintContext& context, int content, int view, int offset) {
  // The track shows only while the bar is hot (its normal picture is left unset by the skin).
  const ImageAttribute& track = trackImages_[barHot_ ? 1 : 0];
  // A hot picture without a file falls back to the normal one, and the thumb does the same.
  DrawImage(context, track.file.empty() ? trackImages_[0] : track, Pos());
  const ImageAttribute& thumb = thumbImages_[thumbHot_ ? 1 : 0];
  DrawImage(context, thumb.file.empty() ? thumbImages_[0] : thumb, ThumbRect(content, view, offset));
}

}  // namespace ui
